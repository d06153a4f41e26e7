#!/usr/bin/env bash
# Runs every test program whole (all its tests in one process, as the
# program runs its windows one after another) twice: once in the order the
# tests are declared, and once in an order shuffled by a seed that is
# printed, so that state one test leaves behind for the next shows, and the
# declared order cannot pass or fail by the seed's luck.
# VARNETA_TEST_SEED repeats an order (1-99999); VARNETA_JOBS programs run at
# once (default: the number of cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/parallel.sh"
source "$root/scripts/test-time-scale.sh"
build="${VARNETA_BUILD_DIR:-$root/build}"
seed="${VARNETA_TEST_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))}"
limit="${VARNETA_WHOLE_TIMEOUT:-1200}"
source "$root/scripts/test-programs.sh"
listed=$(test_programs "$build")
mapfile -t programs <<<"$listed"
echo "whole tests: ${#programs[@]} programs, shuffle seed $seed (VARNETA_TEST_SEED=$seed repeats the order)"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# An item is "<order>:<program>", the order "declared" or "shuffled".
run() {
  local order=${1%%:*} program=${1#*:} name status=0 start=$SECONDS log
  local flags=()
  name=$(basename "$program")
  log="$logs/$name.$order.log"
  [ "$order" = shuffled ] && flags=(--gtest_shuffle --gtest_random_seed="$seed")
  QT_QPA_PLATFORM=offscreen timeout --kill-after=10 "$limit" "$program" "${flags[@]}" \
    >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    echo "whole tests: $name passed in $order order ($((SECONDS - start)) s)"
    return 0
  fi
  echo "whole tests: $name FAILED in $order order with status $status ($((SECONDS - start)) s)$([ "$order" = shuffled ] && echo ", seed $seed")"
  print_failures "$log"
  return 1
}

items=()
for program in "${programs[@]}"; do items+=("declared:$program" "shuffled:$program"); done
if ! parallel_each run "${items[@]}"; then
  echo "whole tests: failures with shuffle seed $seed"
  exit 1
fi
echo "whole tests: all passed with shuffle seed $seed"
