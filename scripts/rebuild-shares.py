#!/usr/bin/env python3
"""What touching one header costs: the share of a build's summed compile time
spent on the objects that include it, and the programs relinked after it.

Reads a build folder: the headers of each object from `ninja -t deps`, the
compile time of each object from `.ninja_log` (its last entry, so the log
should be that of a clean build compiled without cache hits, e.g. with
CCACHE_DISABLE=1), and which objects and static libraries each program links
from `build.ninja`.

    python3 scripts/rebuild-shares.py [--build DIR] [--top N] [header...]

Headers are named from the source root (`platform/ui/windows/window.h`); without any,
the N headers of the largest shares are listed. With `--times CLEAN`, the
compile times are read from another build folder's log (a clean build of an
earlier tree), each object matched by its path or, for a file moved since,
by its name: the shares of a changed tree without building it clean again.
"""
import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def source_path(build, path, root):
    """A dependency's path relative to the source root, or None when it lies
    outside it (system and Qt headers) or in the build folder (moc output)."""
    full = Path(os.path.normpath(build / path))
    for base in (root, ):
        try:
            rel = full.relative_to(base)
        except ValueError:
            continue
        if rel.parts and rel.parts[0].startswith("build"):
            return None
        return str(rel)
    return None


def read_deps(build, root):
    """Each object's headers (source-relative), from `ninja -t deps`."""
    text = subprocess.run(["ninja", "-C", str(build), "-t", "deps"], check=True,
                          capture_output=True, text=True).stdout
    deps, current = {}, None
    for line in text.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            current = line.split(": #deps")[0]
            deps[current] = set()
        elif current is not None:
            rel = source_path(build, line.strip(), root)
            if rel is not None:
                deps[current].add(rel)
    return deps


def read_times(build):
    """Each output's build time in seconds, from the last entry of the log."""
    times = {}
    with open(build / ".ninja_log") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) >= 4:
                times[fields[3]] = (int(fields[1]) - int(fields[0])) / 1000.0
    return times


def matched_times(objects, times):
    """The times of `objects` out of another build's log: by path, else by the
    object's file name when one object of the log has it."""
    by_name = {}
    for out in times:
        by_name.setdefault(os.path.basename(out), []).append(out)
    found = {}
    for obj in objects:
        if obj in times:
            found[obj] = times[obj]
        elif len(by_name.get(os.path.basename(obj), [])) == 1:
            found[obj] = times[by_name[os.path.basename(obj)][0]]
    return found


def read_programs(build):
    """Each linked program's objects, through the static libraries it links."""
    edges = {}
    programs = []
    with open(build / "build.ninja") as ninja:
        for line in ninja:
            m = re.match(r"build (\S+): (CXX|C)_(EXECUTABLE|STATIC_LIBRARY)_LINKER\S* (.*)", line)
            if not m:
                continue
            out, kind, rest = m.group(1), m.group(3), m.group(4)
            inputs = [w for w in rest.replace("||", "|").split() if w != "|"]
            edges[out] = inputs
            if kind == "EXECUTABLE":
                programs.append(out)

    def objects(target, seen):
        found = set()
        for item in edges.get(target, []):
            if item.endswith(".o"):
                found.add(item)
            elif item.endswith(".a") and item in edges and item not in seen:
                seen.add(item)
                found |= objects(item, seen)
        return found

    return {p: objects(p, set()) for p in programs}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"))
    parser.add_argument("--root", default=str(ROOT), help="the source root the build was configured from")
    parser.add_argument("--times", help="a clean build folder whose log gives the compile times")
    parser.add_argument("--top", type=int, default=15)
    parser.add_argument("headers", nargs="*")
    args = parser.parse_args()
    build, root = Path(args.build).resolve(), Path(args.root).resolve()

    deps = read_deps(build, root)
    if args.times:
        compiled = matched_times(deps, read_times(Path(args.times).resolve()))
    else:
        times = read_times(build)
        compiled = {o: times[o] for o in deps if o in times}
    missing = [o for o in deps if o not in compiled]
    total = sum(compiled.values())
    if not total:
        sys.exit("rebuild-shares: no compile times in %s/.ninja_log" % build)
    programs = read_programs(build)

    users = {}
    for obj, headers in deps.items():
        for h in headers:
            users.setdefault(h, set()).add(obj)

    headers = args.headers or sorted(
        (h for h in users if not h.endswith((".cpp", ".c"))),
        key=lambda h: -sum(compiled.get(o, 0) for o in users[h]))[:args.top]
    print("summed compile time %.0f s over %d objects%s" %
          (total, len(compiled), " (%d objects without a time left out)" % len(missing) if missing else ""))
    print("%-52s %7s %8s %9s" % ("header", "share", "objects", "relinked"))
    for h in headers:
        objs = users.get(h, set())
        share = sum(compiled.get(o, 0) for o in objs) / total
        relinked = sum(1 for objects in programs.values() if objects & objs)
        print("%-52s %6.1f%% %8d %9d" % (h, 100 * share, len(objs), relinked))
    return 0


if __name__ == "__main__":
    sys.exit(main())
