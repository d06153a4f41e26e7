// The factor every test deadline is scaled by, taken from the environment
// by a fresh test process, and the reads that wait to a deadline.
#include "platform/base/testing/test_deadline.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/testing/test_environment.h"

namespace rt::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFactor = "VARNETA_TEST_TIME_SCALE";

// Prints the bound a deadline of 10 s gets in this process, and ends it.
[[noreturn]] void printTenSecondsScaled() {
  std::fprintf(stderr, "scaled %lld deadline %lld\n", static_cast<long long>(scaled(10s).count()),
               static_cast<long long>(Deadline(10s).bound().count()));
  std::exit(0);
}

// Each case runs in a fresh test process (a death test started anew), which
// reads the factor as the tests' processes do.
TEST(TestDeadline, AFreshTestProcessScalesEveryBoundByTheEnvironmentsFactor) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* factor;  // null: unset
    const char* tenSeconds;
  } cases[] = {{nullptr, "10000"}, {"", "10000"}, {"1", "10000"}, {"2.5", "25000"}, {"4", "40000"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor ? c.factor : "(unset)");
    const ScopedEnv scale(kFactor, c.factor);
    const std::string said = std::string("scaled ") + c.tenSeconds + " deadline " + c.tenSeconds;
    EXPECT_EXIT(printTenSecondsScaled(), ::testing::ExitedWithCode(0), said);
  }
}

// A factor the process cannot take ends it before any test runs, naming the
// value, rather than being taken as some other number.
TEST(TestDeadline, AFactorThatIsNotANumberOfAtLeastOneEndsTheTestProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* factor : {"0.5", "0", "-2", "dos", "2s", "inf", "nan"}) {
    SCOPED_TRACE(factor);
    const ScopedEnv scale(kFactor, factor);
    EXPECT_EXIT(printTenSecondsScaled(), ::testing::ExitedWithCode(2),
                std::string("VARNETA_TEST_TIME_SCALE=") + factor + ": not a number of at least 1");
  }
}

// A read to a deadline returns what came: at the text it waits for, at the
// end of the stream, or when the deadline passes with the writer still
// there (a read that ignored the deadline would hang the test here).
TEST(TestDeadline, AReadReturnsAtTheTextItWaitsForTheEndOrTheDeadline) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "listo\nmas", 9), 9);
  EXPECT_EQ(readBefore(ends[0], Deadline(10s), "\n"), "listo\nmas");
  ASSERT_EQ(::write(ends[1], "par", 3), 3);
  EXPECT_EQ(readBefore(ends[0], Deadline(50ms), "\n"), "par") << "the deadline passed";
  EXPECT_FALSE(readableBefore(ends[0], Deadline(0ms)));
  ASSERT_EQ(::write(ends[1], "fin", 3), 3);
  ::close(ends[1]);
  EXPECT_EQ(readBefore(ends[0], Deadline(10s)), "fin") << "the end of the stream";
  EXPECT_TRUE(readableBefore(ends[0], Deadline(0ms))) << "an ended stream has its end to read";
  ::close(ends[0]);
}

}  // namespace
}  // namespace rt::testing
