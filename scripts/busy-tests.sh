#!/usr/bin/env bash
# Runs ctest several times at once on the same build (two by default), so
# that the tests run on a busy machine, and prints which tests failed in
# which run: a test that fails here and passes alone waits a fixed time, or
# shares a file or a port with another process, or leans on the order of
# the tests, or meets a real race. Each run has a folder of its own for
# ctest's records and a TMPDIR of its own (the test programs make their
# folders in it), so the runs share nothing but the built programs and the
# machine. The tests run with the time scale the test command sets
# (scripts/test-time-scale.sh).
#
#   VARNETA_BUSY_RUNS  ctest runs at once (default 2)
#   VARNETA_BUSY_JOBS  tests at once in each run (default 4)
# Any arguments go to every ctest (for example -R netlib to run fewer
# tests). The whole output of each run stays in build/busy-tests/run-N.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VARNETA_BUILD_DIR:-$root/build}"
runs="${VARNETA_BUSY_RUNS:-2}"
jobs="${VARNETA_BUSY_JOBS:-4}"
source "$root/scripts/test-time-scale.sh"
out="$build/busy-tests"
rm -rf "$out"
mkdir -p "$out"

# The test programs list their tests on ctest's first look after a build
# (PRE_TEST discovery) and write the list into the build folder: one look
# before the runs, so that they do not write those files at once.
ctest --test-dir "$build" -N >/dev/null

echo "busy tests: $runs runs of ctest -j $jobs at once, time scale $VARNETA_TEST_TIME_SCALE," \
  "load $(cut -d ' ' -f 1-3 /proc/loadavg)"
start=$SECONDS
pids=()
for n in $(seq 1 "$runs"); do
  folder="$out/run-$n"
  mkdir -p "$folder/tmp"
  # ctest keeps its records (Testing/) in the folder it is given; this one
  # holds only the way to the build's tests.
  echo "subdirs(\"$build\")" >"$folder/CTestTestfile.cmake"
  TMPDIR="$folder/tmp" ctest --test-dir "$folder" -j "$jobs" --output-on-failure \
    --timeout "$(scaled_seconds 300)" -LE fuzz_replay "$@" >"$out/run-$n.log" 2>&1 &
  pids+=($!)
done
status=0
for n in $(seq 1 "$runs"); do
  wait "${pids[$((n - 1))]}" || status=1
done
echo "busy tests: $((SECONDS - start)) s, load $(cut -d ' ' -f 1-3 /proc/loadavg)"

for n in $(seq 1 "$runs"); do
  log="$out/run-$n.log"
  summary=$(grep -E '^[0-9]+% tests passed' "$log" || echo "no summary (see $log)")
  echo "run $n: $summary"
  # ctest's closing list: "  123 - Suite.Name (Failed)" or "(Timeout)".
  sed -n '/^The following tests FAILED:/,$p' "$log" | grep -E '^\s+[0-9]+ - ' |
    sed -E "s/^\s+[0-9]+ - /run $n: FAILED /" || true
done
if [ "$status" -ne 0 ]; then
  echo "busy tests: failures; the output of each failed test is in $out/run-N.log"
  exit 1
fi
echo "busy tests: every run passed"
