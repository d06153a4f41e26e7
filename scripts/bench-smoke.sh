#!/usr/bin/env bash
# Runs every benchmark program for the least time it allows, to show that
# each one still runs to its end and does its work: a benchmark that hangs,
# fails or reports an error shows here rather than when someone measures.
# The figures are not compared.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/parallel.sh"
build="${VARNETA_BUILD_DIR:-$root/build}"
limit="${VARNETA_BENCH_TIMEOUT:-600}"
# The practice at full size is built smaller here: its figures are not read.
export VARNETA_BENCH_ROWS="${VARNETA_BENCH_ROWS:-20000}"
# The benchmarks are outside the default target: built here.
VARNETA_BUILD_DIR="$build" VARNETA_BUILD_TARGETS=benchmarks bash "$root/scripts/build.sh"
shopt -s nullglob
programs=()
for program in "$build"/bench/bench_*; do
  [ -f "$program" ] && [ -x "$program" ] && programs+=("$program")
done
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench smoke: no benchmark programs in $build/bench"
  exit 0
fi
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Lists the benchmarks of a JSON report that ended in an error; fails when
# there is one, or when the report is missing or unreadable.
errors_of() {
  /usr/bin/python3 - "$1" <<'PY'
import json, sys
try:
    with open(sys.argv[1], encoding="utf-8") as f:
        report = json.load(f)
except (OSError, ValueError) as e:
    print(f"no readable report: {e}")
    sys.exit(1)
failed = [b for b in report.get("benchmarks", []) if b.get("error_occurred")]
for b in failed:
    print(f"  {b.get('name')}: {b.get('error_message', '')}")
sys.exit(1 if failed else 0)
PY
}

run() {
  local program=$1 name status=0 start=$SECONDS work
  name=$(basename "$program")
  work=$(mktemp -d)
  (cd "$work" && QT_QPA_PLATFORM=offscreen timeout --kill-after=10 "$limit" "$program" \
    --benchmark_min_time=0.001 --benchmark_out="$logs/$name.json" \
    --benchmark_out_format=json) >"$logs/$name.log" 2>&1 || status=$?
  rm -rf "$work"
  # A benchmark whose work did not happen says so with an error of its own
  # (SkipWithError) and the program still ends well: that fails here too.
  if [ "$status" -eq 0 ] && ! errors_of "$logs/$name.json" >"$logs/$name.errors"; then
    echo "bench smoke: $name FAILED: a benchmark reported an error ($((SECONDS - start)) s)"
    cat "$logs/$name.errors"
    tail -n 20 "$logs/$name.log"
    return 1
  fi
  if [ "$status" -eq 0 ]; then
    echo "bench smoke: $name ended ($((SECONDS - start)) s)"
    return 0
  fi
  echo "bench smoke: $name FAILED with status $status ($((SECONDS - start)) s)"
  tail -n 40 "$logs/$name.log"
  return 1
}

if ! parallel_each run "${programs[@]}"; then
  echo "bench smoke: failures"
  exit 1
fi
echo "bench smoke: every benchmark ended"
