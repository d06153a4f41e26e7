# Sourced by the scripts that run test programs whole: test_programs BUILD
# prints the path of every test program the tree defines (the list the
# configure step writes), and fails when the build folder has none.
test_programs() {
  local list="$1/test-programs.txt"
  if [ ! -s "$list" ]; then
    echo "no test-programs.txt in $1: configure and build it first" >&2
    return 1
  fi
  sort "$list"
}

# print_failures LOG: what a failed run of a test program says of its
# failures: each failed test, each failed assertion with the lines that
# follow it (the values and the trace), then the log's end, where a crash
# or a time-out shows.
print_failures() {
  local log=$1
  grep -E '^\[  FAILED  \]' "$log" | sort -u | head -n 20 || true
  grep -A 10 -E ': Failure$' "$log" | head -n 150 || true
  echo "-- the end of the log:"
  tail -n 25 "$log"
}
