#!/usr/bin/env bash
# Random keys, typing and clicks to the program under an X server with a
# window manager (openbox), as a hurried person would give them, on a
# practice of 300 patients: one session per seed, side by side, each on an
# X server of its own (Xvfb at 1366x768) with a copy of the practice, for
# VARNETA_RANDOM_SECONDS (default 240) each. Each step is written to the
# session's log; the program is started again when it ends by itself; when
# it ends by a signal, the backtrace of its core is kept beside the log and
# the steps that led to it are printed, and the step fails.
#
# VARNETA_RANDOM_SEEDS names the seeds (default "1 2 3 4 5 6"): a seed gives
# the same steps every run, though not the same timing. The logs are in
# $build/random-input (scripts/random-input.py makes the steps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/x-server.sh"
build="${VARNETA_BUILD_DIR:-$root/build}"
seconds="${VARNETA_RANDOM_SECONDS:-240}"
read -r -a seeds <<<"${VARNETA_RANDOM_SEEDS:-1 2 3 4 5 6}"
program="$build/app/varneta"

for tool in Xvfb xauth openbox xdotool xprop mcookie gdb python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "random input: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done
[ -x "$program" ] || {
  echo "random input: no program at $program (scripts/build.sh builds it)" >&2
  exit 1
}

out="$build/random-input"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
started=()
finish() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Ends the X server and window manager of a session, in its subshell.
stopX() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait "$pid" 2>/dev/null || true; done
}

# An X server with openbox on it, for the session named $1, ended with the
# subshell it runs in; sets DISPLAY and XAUTHORITY there.
startX() {
  local dir="$work/$1"
  started=()
  trap stopX EXIT
  trap 'exit 143' TERM INT
  mkdir -p "$dir"
  x_server_start "$dir" 1366x768 "random input $1" &&
    x_window_manager_start "$dir" openbox "random input $1"
}

# The practice every session starts from, made once.
(
  startX practice
  HOME="$work/practice" TMPDIR="$work/practice" \
    python3 "$root/scripts/random-input.py" --program "$program" --folder "$work/practice/datos" \
    --practice 300
)

runners=()
for seed in "${seeds[@]}"; do
  (
    startX "seed-$seed"
    session="$work/seed-$seed"
    cp -a "$work/practice/datos" "$session/datos"
    mkdir -p "$session/tmp"
    # What the program writes outside its folder stays in the session's.
    HOME="$session" TMPDIR="$session/tmp" XDG_RUNTIME_DIR="$session/tmp" \
      python3 "$root/scripts/random-input.py" --program "$program" --folder "$session/datos" \
      --seed "$seed" --seconds "$seconds" --log "$out/seed-$seed.log"
  ) &
  runners+=($!)
done
failed=0
for pid in "${runners[@]}"; do wait "$pid" || failed=1; done
runners=()
if [ "$failed" -ne 0 ]; then
  echo "random input: the program crashed, or a session could not run; logs in $out"
  exit 1
fi
echo "random input: ${#seeds[@]} sessions of $seconds s without a crash; logs in $out"
