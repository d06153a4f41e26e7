#!/usr/bin/env bash
# Runs the tests that need a real X server with a window manager, where
# windows are framed, placed and stacked as on a person's desktop, in every
# configuration a practice meets: screens of 1366x768 and of 1024x768, each
# at the default font and at font size 16, the smaller one also at font size
# 20; and one under a second window manager (icewm), whose frame and
# placement differ from openbox's; and one with no window manager at all
# ("none"), for the tests of what windows do there. Each configuration gets an X server of its
# own (Xvfb, a fixed screen and resolution, an authority file of its own)
# with its window manager on it (openbox with scripts/x/openbox-rc.xml unless
# the configuration names another), side by side with the others; its
# programs get their own TMPDIR and VARNETA_WINDIR. No test runs before the
# window manager has announced itself on the root window.
#
# Which tests: every test of every test program whose source file calls
# rt::testing::windowManagedX() or rt::testing::xServerForTest()
# (platform/ui/testing/x_server_probe.h): the
# suites named in those files, found in whatever program holds them. Such a
# test skips where no window manager answers; this step sets
# VARNETA_X_TESTS=required, which turns that skip into a failure. The
# configuration without a window manager runs instead the suites of the test
# files that call rt::testing::xServerWithoutWindowManager(), with
# VARNETA_X_TESTS=unmanaged.
#
# Faults of placement come and go between first starts, so every test
# program runs VARNETA_X_STARTS times (default 5) in each configuration, one
# fresh process each time. VARNETA_X_FONT_SIZE tells the tests the
# configuration's font size (empty: the default font); the tests that open
# the program's windows from a first start set it up so.
#
# VARNETA_X_FILTER narrows the tests to a gtest filter of its own, and
# VARNETA_X_CONFIGURATIONS to some of the configurations (for example
# "1024x768:16 1366x768 1366x768/icewm": screen, then font size after a
# colon, then the window manager after a slash), to chase a fault by hand;
# a configuration named twice runs twice side by side, on X
# servers of its own (the second named with "-1" after it).
#
# The places the windows ended at are gathered in $build/x-tests/places.txt
# (scripts/x-places.py sums them up by window and configuration).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/x-server.sh"
source "$root/scripts/test-time-scale.sh"
build="${VARNETA_BUILD_DIR:-$root/build}"
starts="${VARNETA_X_STARTS:-5}"
limit="${VARNETA_X_TIMEOUT:-900}"
configurations=("1366x768" "1366x768:16" "1024x768" "1024x768:16" "1024x768:20" "1366x768/icewm"
  "1366x768/none")
if [ -n "${VARNETA_X_CONFIGURATIONS:-}" ]; then
  read -r -a configurations <<<"$VARNETA_X_CONFIGURATIONS"
fi

for tool in Xvfb xauth openbox icewm xprop mcookie; do
  if ! command -v "$tool" >/dev/null; then
    echo "x tests: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
done

# The gtest filter of the suites in the test files that call one of the
# functions named by the pattern.
suitesCalling() {
  local sources=() suites=() filter
  mapfile -t sources < <(grep -rlE --include='*.cpp' "$1" "$root" \
    --exclude-dir=build --exclude-dir='build-*' --exclude-dir=.git | grep '/tests/' | sort)
  [ ${#sources[@]} -eq 0 ] && return 0
  mapfile -t suites < <(grep -ohP '^\s*TEST(_F|_P)?\(\s*\K\w+' "${sources[@]}" | sort -u)
  [ ${#suites[@]} -eq 0 ] && return 0
  filter=$(printf '%s.*:' "${suites[@]}")
  echo "${filter%:}"
}
filter=$(suitesCalling 'windowManagedX\(\)|xServerForTest\(')
unmanagedFilter=$(suitesCalling 'xServerWithoutWindowManager\(\)')
if [ -z "$filter" ] || [ -z "$unmanagedFilter" ]; then
  echo "x tests: no test calls windowManagedX() or xServerForTest()," \
    "or none calls xServerWithoutWindowManager()" >&2
  exit 1
fi
if [ -n "${VARNETA_X_FILTER:-}" ]; then
  filter=$VARNETA_X_FILTER
  unmanagedFilter=$VARNETA_X_FILTER
fi

source "$root/scripts/test-programs.sh"
listed=$(test_programs "$build")
mapfile -t all <<<"$listed"
# The test programs that hold a test of the filter.
programsHolding() {
  local program
  for program in "${all[@]}"; do
    if QT_QPA_PLATFORM=offscreen "$program" --gtest_list_tests --gtest_filter="$1" 2>/dev/null |
      grep -q '^  '; then
      echo "$program"
    fi
  done
}
mapfile -t programs < <(programsHolding "$filter")
mapfile -t unmanagedPrograms < <(programsHolding "$unmanagedFilter")
if [ ${#programs[@]} -eq 0 ]; then
  echo "x tests: no test program in $build holds the suites of $filter" >&2
  exit 1
fi
echo "x tests: ${#programs[@]} programs (${programs[*]##*/}), suites $filter;" \
  "without a window manager ${unmanagedPrograms[*]##*/}, suites $unmanagedFilter;" \
  "$starts starts in each of ${#configurations[@]} configurations"

out="$build/x-tests"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
runners=()
finish() {
  local pid
  for pid in "${runners[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${runners[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# One configuration: its X server and window manager, then every program
# $starts times. Runs in a subshell of its own, which ends what it started.
run_configuration() {
  local configuration=$1 screen font manager name dir pid
  manager=${configuration#*/}
  [ "$manager" = "$configuration" ] && manager=openbox
  configuration=${configuration%%/*}
  screen=${configuration%%:*}
  font=${configuration#"$screen"}
  font=${font#:}
  name="${screen}${font:+-font$font}"
  [ "$manager" != openbox ] && name="$name-$manager"
  [ "${2:-0}" -gt 0 ] && name="$name-$2"
  dir="$work/$name"
  mkdir -p "$dir/tmp" "$dir/windows"
  # Not local: the exit trap that ends them runs after the function returned.
  started=()
  stop() {
    local p
    for p in "${started[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${started[@]}"; do wait "$p" 2>/dev/null || true; done
  }
  trap stop EXIT
  trap 'exit 143' TERM INT

  x_server_start "$dir" "$screen" "x tests $name" || return 1
  local runs=("${programs[@]}") tests=$filter required=required
  if [ "$manager" = none ]; then
    # Nothing framing, placing or activating the windows.
    runs=("${unmanagedPrograms[@]}")
    tests=$unmanagedFilter
    required=unmanaged
  else
    x_window_manager_start "$dir" "$manager" "x tests $name" || return 1
  fi

  local failed=0 start program log status
  for start in $(seq 1 "$starts"); do
    for program in "${runs[@]}"; do
      log="$out/$name-$(basename "$program")-$start.log"
      status=0
      QT_QPA_PLATFORM=xcb VARNETA_X_TESTS="$required" VARNETA_X_FONT_SIZE="$font" \
        VARNETA_X_CONFIGURATION="$name" TMPDIR="$dir/tmp" VARNETA_WINDIR="$dir/windows" \
        timeout --kill-after=10 "$limit" "$program" --gtest_filter="$tests" >"$log" 2>&1 &
      pid=$!
      started+=("$pid")
      wait "$pid" || status=$?
      unset 'started[-1]'
      grep -ah '^\[ *place *\]' "$log" | sed "s/^/start $start /" >>"$out/places-$name.txt" || true
      if [ "$status" -ne 0 ]; then
        failed=1
        echo "x tests [$name]: $(basename "$program") FAILED (start $start, status $status)"
        grep -aE -A3 '^\[  FAILED  \]|Failure$' "$log" | head -n 40 || true
      fi
    done
  done
  [ "$failed" -eq 0 ] && echo "x tests [$name]: passed $starts starts"
  return "$failed"
}

declare -A seen=()
for configuration in "${configurations[@]}"; do
  (run_configuration "$configuration" "${seen[$configuration]:-0}") &
  runners+=($!)
  seen[$configuration]=$((${seen[$configuration]:-0} + 1))
done
failed=0
for pid in "${runners[@]}"; do wait "$pid" || failed=1; done
runners=()
cat "$out"/places-*.txt >"$out/places.txt" 2>/dev/null || true
if [ "$failed" -ne 0 ]; then
  echo "x tests: failures; logs in $out"
  exit 1
fi
echo "x tests: all passed; places in $out/places.txt"
