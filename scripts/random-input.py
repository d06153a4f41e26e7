#!/usr/bin/env python3
"""One session of random input to the program on an X server that runs a
window manager (scripts/random-input.sh starts both): from a fixed seed,
until the time is up, one step every 10 to 90 ms, each one of

  * a key: Tab, Shift+Tab, Enter, Esc, the arrows, F2 to F12,
    Ctrl+B/C/V/X/Z, Alt with a letter, Delete, Insert;
  * a typed word ("José Pérez", "31/02/2026", "%s%n", "ü€º", ...);
  * a click (now and then a double or a right one) anywhere in the active
    window, its frame included.

Every step is written to the log before it is made. The program is started
again when it ends by itself; when it ends by a signal, the backtrace of its
core (gdb) is kept beside the log, with the steps that led to it, and the
session counts a crash. Answers 1 when the program crashed, else 0.

    random-input.py --program build/app/varneta --folder DIR --seed 1 \\
        --seconds 240 --log DIR/actions.log

With --practice N instead of a seed, it makes the practice the sessions
start from in the folder: the program's own first start there (without a
display) makes the data files, then N patients are added to them.
"""
import argparse
import os
import random
import resource
import shutil
import signal
import sqlite3
import subprocess
import sys
import time

KEYS = (["Tab"] * 6 + ["shift+Tab"] * 2 + ["Return"] * 5 + ["Escape"] * 4 +
        ["Up", "Down", "Left", "Right"] * 2 + ["F%d" % n for n in range(2, 13)] +
        ["ctrl+b", "ctrl+c", "ctrl+v", "ctrl+x", "ctrl+z", "Delete", "Insert"])
WORDS = ["José Pérez", "31/02/2026", "%s%n", "ü€º", "Peña", "12345", "0", "a", "ÑANDÚ",
         "29/02/2025", "99:99", "-1", "  ", "María José Ibáñez", "1e308", "'; --",
         "García", "07/10/2026", "\\", "?*"]
LETTERS = "abcdefghijklmnopqrstuvwxyz"

# The steps a person makes, and how often.
WEIGHTS = {"key": 55, "alt": 12, "type": 15, "click": 18}


def run(args, timeout=5):
    """An X client's command; its output, or None when it failed."""
    try:
        done = subprocess.run(args, capture_output=True, text=True, timeout=timeout)
    except (subprocess.TimeoutExpired, OSError):
        return None
    return done.stdout if done.returncode == 0 else None


def active_window():
    """Where the active window and its frame lie: (x, y, width, height)."""
    out = run(["xdotool", "getactivewindow", "getwindowgeometry", "--shell"])
    if not out:
        return None
    values = dict(line.split("=", 1) for line in out.split() if "=" in line)
    try:
        x, y = int(values["X"]), int(values["Y"])
        w, h = int(values["WIDTH"]), int(values["HEIGHT"])
        window = values["WINDOW"]
    except (KeyError, ValueError):
        return None
    # The frame the window manager drew: left, right, top, bottom.
    extents = run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"])
    left = right = top = bottom = 0
    if extents and "=" in extents:
        try:
            left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
        except ValueError:
            pass
    return x - left, y - top, w + left + right, h + top + bottom


def next_step(rng):
    kind = rng.choices(list(WEIGHTS), weights=list(WEIGHTS.values()))[0]
    if kind == "key":
        return ("key", rng.choice(KEYS))
    if kind == "alt":
        return ("key", "alt+" + rng.choice(LETTERS))
    if kind == "type":
        return ("type", rng.choice(WORDS))
    # The point is drawn as a fraction of the active window, so that a seed
    # gives the same steps whatever size the window has.
    button = 3 if rng.random() < 0.1 else 1
    clicks = 2 if button == 1 and rng.random() < 0.15 else 1
    return ("click", (rng.random(), rng.random(), button, clicks))


def make(step, log):
    kind, what = step
    if kind == "key":
        log.write("key %s\n" % what)
        log.flush()
        run(["xdotool", "key", "--clearmodifiers", what])
    elif kind == "type":
        log.write("type %r\n" % what)
        log.flush()
        run(["xdotool", "type", "--delay", "8", what])
    else:
        fx, fy, button, clicks = what
        place = active_window()
        if place is None:
            log.write("click: no active window\n")
            log.flush()
            return
        x = place[0] + int(fx * max(place[2] - 1, 0))
        y = place[1] + int(fy * max(place[3] - 1, 0))
        log.write("click %s%s at %d,%d\n" % ("double " if clicks == 2 else "",
                                             "right" if button == 3 else "left", x, y))
        log.flush()
        run(["xdotool", "mousemove", str(x), str(y), "click", "--repeat", str(clicks),
             "--delay", "60", str(button)])


def keep_backtrace(program, folder, pid, into):
    """The backtrace of the core the program left, by gdb, in `into`."""
    core = None
    for name in ("core.%d" % pid, "core"):
        if os.path.exists(os.path.join(folder, name)):
            core = os.path.join(folder, name)
    if core is None:
        with open(into, "w") as out:
            out.write("no core was written (ulimit -c, /proc/sys/kernel/core_pattern)\n")
        return
    kept = into + ".core"
    shutil.move(core, kept)
    with open(into, "w") as out:
        if shutil.which("gdb") is None:
            out.write("gdb is missing: the core is kept in %s\n" % kept)
            return
        subprocess.run(["gdb", "-q", "-batch", "-ex", "bt 40", "-ex", "info threads",
                        "-ex", "thread apply all bt 20", program, kept],
                       stdout=out, stderr=subprocess.STDOUT, timeout=180)


SURNAMES = ["Acosta", "Benitez", "Cabrera", "Dominguez", "Escobar", "Figueroa", "Giménez",
            "Herrera", "Ibarra", "Juarez", "Ledesma", "Molina", "Navarro", "Ortiz", "Paz"]
NAMES = ["Ana", "Bruno", "Carla", "Diego", "Elena", "Facundo", "Gloria", "Hugo", "Irene",
         "Julio"]


def make_practice(program, folder, patients):
    """The program's first start in the folder makes its data files, and its
    list of patients (opened from the menu) the patients' table; then the
    patients are added to them, as the program stores them."""
    os.makedirs(folder, exist_ok=True)
    # A practice past its first start: no notice, no settings window.
    with open(os.path.join(folder, "Dezedu.ini"), "w") as ini:
        ini.write("[Usuario]\nUsuario=Consultorio de Prueba\n\n[Login]\nLogin=0\n")
    process = subprocess.Popen([program], cwd=folder, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)], timeout=30)
    data = os.path.join(folder, "Varneta.dat")
    deadline = time.monotonic() + 60
    made = False
    while not made and time.monotonic() < deadline and process.poll() is None:
        # Operaciones > Pacientes.
        run(["xdotool", "key", "--clearmodifiers", "alt+o"])
        time.sleep(0.3)
        run(["xdotool", "key", "p"])
        time.sleep(1)
        try:
            with sqlite3.connect("file:%s?mode=ro" % data, uri=True, timeout=1) as c:
                made = c.execute("SELECT count(*) FROM sqlite_master WHERE name = 'PACIENTE'"
                                 ).fetchone()[0] == 1
        except sqlite3.Error:
            pass
    process.terminate()
    process.wait()
    if not made:
        sys.exit("random input: the program's first start made no data files in %s" % folder)
    with sqlite3.connect(data) as c:
        # The program's orders of text, for the indexes: the names below
        # are plain letters, digits and spaces in one case pattern, which
        # any case order sorts alike.
        c.create_collation("rt_nocase", lambda a, b: (a.lower() > b.lower()) -
                           (a.lower() < b.lower()))
        c.create_collation("rt_case", lambda a, b: (a > b) - (a < b))
        c.execute("INSERT INTO COBERTUR (Cod_Cobertura, Descripcion) VALUES (1, 'OSDE 210'), "
                  "(2, 'Swiss Medical'), (3, 'PAMI')")
        for p in range(1, patients + 1):
            name = "%s %s %03d" % (SURNAMES[p % len(SURNAMES)], NAMES[p % len(NAMES)], p)
            c.execute("INSERT INTO PACIENTE (Cod_Paciente, Nombre, TipoDoc, NroDoc, Fecha_Nacim, "
                      "Direccion, Telefono, Cod_Cobertura) VALUES (?, ?, 'DNI', ?, ?, ?, ?, ?)",
                      (p, name, 20000000 + p, 60000 + 37 * p, "Calle %d" % p,
                       "4555-%04d" % p, p % 4))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--practice", type=int)
    parser.add_argument("--seed", type=int)
    parser.add_argument("--seconds", type=float)
    parser.add_argument("--log")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    if args.practice is not None:
        make_practice(program, args.folder, args.practice)
        return 0
    rng = random.Random(args.seed)
    end = time.monotonic() + args.seconds
    steps = starts = crashes = 0
    recent = []

    def allow_core():
        resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))

    with open(args.log, "w") as log:
        while time.monotonic() < end:
            starts += 1
            log.write("== start %d (seed %d)\n" % (starts, args.seed))
            log.flush()
            output = open(args.log + ".program-%d.txt" % starts, "w")
            process = subprocess.Popen([program], cwd=args.folder, stdout=output,
                                       stderr=subprocess.STDOUT, preexec_fn=allow_core)
            # Its first window, before the first step.
            run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(process.pid)],
                timeout=20)
            while time.monotonic() < end and process.poll() is None:
                step = next_step(rng)
                steps += 1
                log.write("%8.3f #%d " % (args.seconds - (end - time.monotonic()), steps))
                make(step, log)
                recent.append("%s %s" % step)
                del recent[:-40]
                time.sleep(rng.uniform(0.010, 0.090))
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
                output.close()
                break
            output.close()
            status = process.returncode
            if status >= 0:
                log.write("== the program ended by itself (status %d)\n" % status)
                continue
            crashes += 1
            trace = "%s.crash-%d.txt" % (args.log, crashes)
            log.write("== CRASH: the program ended by signal %d; backtrace in %s\n" %
                      (-status, trace))
            log.flush()
            keep_backtrace(program, args.folder, process.pid, trace)
            sys.stdout.write("random input [seed %d]: the program ended by signal %d after "
                             "these steps (log %s, backtrace %s):\n" %
                             (args.seed, -status, args.log, trace))
            for line in recent:
                sys.stdout.write("  %s\n" % line)
            with open(trace) as t:
                lines = t.read().splitlines()
            sys.stdout.write("".join("  | %s\n" % line for line in lines[:40]))
            sys.stdout.flush()
        log.write("== %d steps, %d starts, %d crashes\n" % (steps, starts, crashes))
    print("random input [seed %d]: %d steps, %d starts, %d crashes" %
          (args.seed, steps, starts, crashes))
    return 1 if crashes else 0


if __name__ == "__main__":
    sys.exit(main())
