/*
 * Reads the time factor once and scales every bound by it. A Deadline fixes its end on the steady
 * clock when it is built, and the read helpers poll against that end.
 */
#include "platform/base/testing/test_deadline.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rt::testing {
namespace {

double readTimeScale() {
  const char* text = std::getenv("VARNETA_TEST_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  const double factor = std::strtod(text, &end);
  // A factor below 1 would cut the bounds the tests were written with, and a
  // misspelt one would be taken silently as some other number.
  if (end == text || *end != '\0' || !std::isfinite(factor) || factor < 1.0) {
    std::fprintf(stderr, "VARNETA_TEST_TIME_SCALE=%s: not a number of at least 1\n", text);
    std::exit(2);
  }
  return factor;
}

}  // namespace

double timeScale() {
  // A function-local static reads the environment on the first call only, so a later change to the
  // variable has no effect.
  static const double factor = readTimeScale();
  return factor;
}

std::chrono::milliseconds scaled(std::chrono::milliseconds bound) {
  // The product is rounded to the nearest millisecond: 3 ms at 1.5 gives 4.5, which rounds to 5.
  return std::chrono::milliseconds(std::llround(static_cast<double>(bound.count()) * timeScale()));
}

int scaledMs(std::chrono::milliseconds bound) { return static_cast<int>(scaled(bound).count()); }

// bound_ is declared before at_, so at_ is built from the bound that has already been scaled.
Deadline::Deadline(std::chrono::milliseconds bound)
    : bound_(scaled(bound)), at_(std::chrono::steady_clock::now() + bound_) {}

std::chrono::milliseconds Deadline::left() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
  // The clamp matters because poll() takes a negative timeout as a wait with no end.
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

bool readableBefore(int fd, const Deadline& deadline) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int n = ::poll(&p, 1, deadline.leftMs());
    if (n > 0) return true;
    // An interrupted poll is retried with the time left. A timeout or any other error gives false.
    if (n == 0 || errno != EINTR || deadline.passed()) return false;
  }
}

std::string readBefore(int fd, const Deadline& deadline, std::string_view enough) {
  std::string text;
  while (enough.empty() || text.find(enough) == std::string::npos) {
    if (!readableBefore(fd, deadline)) break;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // Zero means end of file; a read error stops as well, and the text read so far is returned.
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace rt::testing
