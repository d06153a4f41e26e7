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
