# Sourced by the scripts that run the tests. Every deadline a test waits to
# (platform/base/testing/test_deadline.h), and ctest's limit on each test,
# is multiplied by VARNETA_TEST_TIME_SCALE; a caller's own value stands.
#
# A deadline only ends a test that would otherwise hang: a passing test
# waits for its event, never for the deadline, so a larger factor costs a
# passing run nothing, and a hanging test only a longer wait before it
# fails. The deadlines were chosen with room to spare on a machine alone;
# 4 keeps that room with four runnable processes to a core, more than the
# load of 30 on 8 cores that other builds beside the tests were seen to make.
export VARNETA_TEST_TIME_SCALE="${VARNETA_TEST_TIME_SCALE:-4}"
if ! awk -v f="$VARNETA_TEST_TIME_SCALE" \
  'BEGIN { exit !(f ~ /^[0-9]+([.][0-9]+)?$/ && f >= 1) }'; then
  echo "VARNETA_TEST_TIME_SCALE=$VARNETA_TEST_TIME_SCALE: not a number of at least 1" >&2
  exit 2
fi

# scaled_seconds N: N seconds times the factor, in whole seconds.
scaled_seconds() {
  awk -v n="$1" -v f="$VARNETA_TEST_TIME_SCALE" 'BEGIN { printf "%d\n", n * f + 0.5 }'
}
