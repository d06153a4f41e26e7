#!/usr/bin/env bash
# Installs what is missing, checks that the includes follow the libraries'
# links and layers and that the sources follow .clang-format, builds and
# runs every test: the g++ build with
# ctest (one process per test), then every
# test program whole in its declared order and in a shuffled order with a
# printed seed, every test program under AddressSanitizer and
# UndefinedBehaviorSanitizer and the network tests under ThreadSanitizer,
# the tests that need a
# real X server with a window manager (windows placed whole on the screen,
# stacked and activated, text pasted) on X servers of its own (every screen
# size and font the step knows, several starts each), random input to the
# program there (fixed seeds, a bounded time), a smoke run of every
# benchmark (built in that step), and last the fuzz corpora replayed by the
# g++ build's replay programs (built in that step) and a clang build of the
# fuzz targets, each run for a bounded time with a fixed seed. Each step
# prints how long it took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VARNETA_BUILD_DIR:-$root/build}"
# The tests' deadlines are scaled for a machine busy beside them; every step
# inherits the factor.
source "$root/scripts/test-time-scale.sh"

# The whole command is to end within 45 minutes on a machine of 2 cores
# whose compiler cache holds an earlier build. Each step has a budget of
# seconds on such a machine (the sum is 2,640 s); there, a step over its
# budget says so without failing, since a busy machine is slower, but the
# overrun shows which step to look at. On fewer than 6 cores the X step makes fewer fresh
# starts and the fuzz targets run for less time; VARNETA_X_STARTS and
# FUZZ_SECONDS still choose them by hand.
cores=$(nproc)
if [ "$cores" -lt 6 ]; then
  export VARNETA_X_STARTS="${VARNETA_X_STARTS:-2}" FUZZ_SECONDS="${FUZZ_SECONDS:-10}"
fi

step() {
  local name=$1 budget=$2 start=$SECONDS took
  shift 2
  echo "== $name"
  "$@"
  took=$((SECONDS - start))
  echo "== $name: $took s (budget on 2 cores: $budget s)"
  # More cores make more starts and longer fuzz runs, so only a machine
  # of 2 cores or fewer is held to the budgets.
  if [ "$cores" -le 2 ] && [ "$took" -gt "$budget" ]; then
    echo "== $name took longer than its budget ($cores cores, load $(cut -d ' ' -f 1 /proc/loadavg))"
  fi
}

step "install" 60 bash "$root/scripts/install-deps.sh"
step "layers" 5 python3 "$root/scripts/check-layers.py" "$root"
step "format" 15 bash "$root/scripts/check-format.sh"
# Warnings fail the build, so that it stays free of them. Line tables only
# (-g1): stack traces keep their files and lines, and the build takes about a
# third less time than with full debug information.
step "build" 330 bash "$root/scripts/build.sh" -DVARNETA_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
# The fuzz corpus replays are built and run by the fuzz step.
step "ctest" 330 ctest --test-dir "$build" -j "$(nproc)" --output-on-failure -LE fuzz_replay \
  --timeout "$(scaled_seconds 300)"
# A random shuffle each run, its seed printed; VARNETA_TEST_SEED repeats one.
step "whole test programs" 240 bash "$root/scripts/whole-tests.sh"
step "sanitized tests" 600 bash "$root/scripts/sanitized-tests.sh"
# The tests that need a real X server, on X servers of its own with a window
# manager; ctest above stays offscreen. It runs the first-start tour of every
# window, the placement and stacking of forms, the frame's activation, the
# controls at a large font and the paste tests, on every screen size and font
# the step knows, several fresh starts each.
step "x server tests" 420 bash "$root/scripts/x-tests.sh"
# Beside them, random keys, typing and clicks to the program itself on a
# practice of 300 patients, from fixed seeds for a bounded time: a crash
# fails the step and prints the steps that led to it, with its backtrace.
step "random input under X" 270 bash "$root/scripts/random-input.sh"
step "benchmark smoke" 180 bash "$root/scripts/bench-smoke.sh"
step "fuzz" 190 bash "$root/scripts/fuzz.sh"
