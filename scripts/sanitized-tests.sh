#!/usr/bin/env bash
# Builds every test program (and what its tests run: the program itself,
# datfix, the crash writer, the committing workstation) with
# AddressSanitizer and UndefinedBehaviorSanitizer into ./build-sanitize, and
# with ThreadSanitizer into ./build-tsan the tests of the libraries that run
# threads of their own beside the callers' (the network library's I/O
# thread; the fibers, the worker threads and the background writer of
# platform/base; the data files' listing and readers; the export's spilled
# rows), then runs each program whole, the window tests on Qt's offscreen
# platform. Any report of a sanitizer fails the step.
#
# The libraries are compiled at -O1 with line tables only, the tests' own
# sources at -O0 (cmake/VarnetaTargets.cmake), which keeps the build short.
# Qt, fontconfig, glib and the other system libraries are not instrumented;
# scripts/sanitizers/ holds the few suppressions for faults inside them, each
# with its reason.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/parallel.sh"
source "$root/scripts/test-time-scale.sh"
asan_build="${VARNETA_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
tsan_build="${VARNETA_TSAN_BUILD_DIR:-$root/build-tsan}"
tsan_programs=(base_tests data_tests export_tests net_tests)
suppressions="$root/scripts/sanitizers"

# build DIR TARGET SANITIZER-OPTION: configures DIR once, then builds TARGET.
build() {
  local dir=$1 target=$2 option=$3 configure=()
  if [ ! -f "$dir/build.ninja" ]; then
    configure=("-D$option=ON" -DVARNETA_BENCH=OFF -DVARNETA_WERROR=ON
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG"
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
  fi
  VARNETA_BUILD_DIR="$dir" VARNETA_BUILD_TARGETS="$target" \
    bash "$root/scripts/build.sh" "${configure[@]}" >"$logs/build.log" 2>&1 || {
    tail -n 80 "$logs/build.log"
    return 1
  }
}

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
start=$SECONDS
build "$asan_build" test_programs VARNETA_SANITIZE
build "$tsan_build" "${tsan_programs[*]}" VARNETA_SANITIZE_THREAD
echo "sanitized tests: built in $((SECONDS - start)) s"

# intercept_tls_get_addr=0: g++ 12's runtime mistakes a thread-local block
# that ld.so allocated for a library loaded late (Qt's image plugins load
# libjpeg) for one of a glibc older than 2.25 whenever the block happens to
# start 16 bytes past a page; it then reads a start and a size from the 16
# bytes before the block, and the leak check at exit scans that made-up range
# and dies ("Tracer caught signal 11"). Where the allocator puts the block
# decides it, so any program and any build can meet it now and then. glibc
# allocates those blocks with malloc, so the leak check still reaches them
# without the interceptor.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:suppressions=$suppressions/tsan.supp"
export QT_QPA_PLATFORM=offscreen
reports='ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|WARNING: ThreadSanitizer'

# An item is a test program's path.
run() {
  local program=$1 status=0 start=$SECONDS dir=$tsan_build name log
  name=$(basename "$program")
  [[ "$program" == "$asan_build/"* ]] && dir=$asan_build
  log="$logs/$(basename "$dir").$name.log"
  if [ ! -x "$program" ]; then
    echo "sanitized tests: $name was not built in $dir"
    return 1
  fi
  timeout --kill-after=10 1200 "$program" >"$log" 2>&1 || status=$?
  echo "$((SECONDS - start)) $1" >>"$logs/times"
  if [ "$status" -eq 0 ] && ! grep -qE "$reports" "$log"; then
    echo "sanitized tests: $name ($(basename "$dir")) passed ($((SECONDS - start)) s)"
    return 0
  fi
  echo "sanitized tests: $name ($(basename "$dir")) FAILED with status $status ($((SECONDS - start)) s)"
  # The first report whole (the lines that follow it name the places), or
  # the failed assertions.
  if grep -qE "$reports" "$log"; then
    grep -E '^\[  FAILED  \]' "$log" | head -n 20 || true
    grep -m 1 -A 60 -E "$reports" "$log"
  else
    print_failures "$log"
  fi
  return 1
}

source "$root/scripts/test-programs.sh"
listed=$(test_programs "$asan_build")
mapfile -t programs <<<"$listed"
tsan_listed=$(test_programs "$tsan_build")
items=("${programs[@]}")
for name in "${tsan_programs[@]}"; do items+=("$(grep "/$name\$" <<<"$tsan_listed")"); done
# The longest programs of the last run start first, so that none of them is
# left running alone at the end; a program not timed yet counts as long.
times="$asan_build/sanitized-times.txt"
mapfile -t items < <(for item in "${items[@]}"; do
  seconds=$(awk -v item="$item" '$2 == item { print $1 }' "$times" 2>/dev/null || true)
  echo "${seconds:-100000} $item"
done | sort -rn | cut -d ' ' -f 2-)
echo "sanitized tests: ${#programs[@]} programs with AddressSanitizer and UndefinedBehaviorSanitizer, ${tsan_programs[*]} with ThreadSanitizer"
status=0
parallel_each run "${items[@]}" || status=1
cp "$logs/times" "$times"
if [ "$status" -ne 0 ]; then
  echo "sanitized tests: failures"
  exit 1
fi
echo "sanitized tests: every program passed"
