#!/usr/bin/env bash
# Builds the test programs of the code that works on bytes (platform/base,
# platform/data, platform/export and textlib: text codecs, pictures, page
# and journal sealing, the office files) with AddressSanitizer and
# UndefinedBehaviorSanitizer into ./build-sanitize, and runs each whole.
# Only those programs and what they link are built, so the step stays short;
# any report of either sanitizer fails it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/parallel.sh"
build="${VARNETA_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
programs=(base_tests data_tests export_tests textlib_tests)
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc \
    -DVARNETA_SANITIZE=ON -DVARNETA_BENCH=OFF -DVARNETA_WERROR=ON \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" >/dev/null
fi
cmake --build "$build" -j "${VARNETA_JOBS:-$(nproc)}" --target "${programs[@]}"

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

run() {
  local name=$1 status=0 start=$SECONDS program
  program=$(find "$build" -path '*/CMakeFiles' -prune -o -type f -name "$name" -perm -u+x -print | head -n 1)
  if [ -z "$program" ]; then
    echo "sanitized tests: $name was not built"
    return 1
  fi
  timeout --kill-after=10 1200 "$program" >"$logs/$name.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$logs/$name.log"; then
    echo "sanitized tests: $name passed ($((SECONDS - start)) s)"
    return 0
  fi
  echo "sanitized tests: $name FAILED with status $status ($((SECONDS - start)) s)"
  grep -E '^\[  FAILED  \]|ERROR: |runtime error:' "$logs/$name.log" | head -n 20 || true
  tail -n 60 "$logs/$name.log"
  return 1
}

if ! parallel_each run "${programs[@]}"; then
  echo "sanitized tests: failures"
  exit 1
fi
echo "sanitized tests: every program passed"
