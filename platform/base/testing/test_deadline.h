#pragma once
// The bounds the tests wait to. A test waits for its event; a bound only
// turns a wait that would never end into a failure. A busy machine (other
// builds beside the tests, two test runs at once, a sanitizer) stretches
// every wait alike, so every bound is multiplied by one factor, the
// environment's VARNETA_TEST_TIME_SCALE (a number of at least 1; 1 when
// unset). The scripts that run the tests set it (scripts/test-time-scale.sh).
#include <chrono>
#include <string>
#include <string_view>

namespace rt::testing {

// The factor, read once per process; a value that is not a number of at
// least 1 ends the process with a message, before any test runs.
double timeScale();
// `bound` multiplied by the factor.
std::chrono::milliseconds scaled(std::chrono::milliseconds bound);
// The same in the whole milliseconds that Qt's waits take.
int scaledMs(std::chrono::milliseconds bound);

// The moment a wait that begins now gives up: `bound`, scaled, from now.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds bound);
  bool passed() const { return std::chrono::steady_clock::now() >= at_; }
  // The time left, never below zero.
  std::chrono::milliseconds left() const;
  // The time left, in the whole milliseconds that poll() and Qt's waits take.
  int leftMs() const { return static_cast<int>(left().count()); }
  std::chrono::steady_clock::time_point at() const { return at_; }
  // The scaled bound, for the message of a wait that gave up.
  std::chrono::milliseconds bound() const { return bound_; }

 private:
  std::chrono::milliseconds bound_;
  std::chrono::steady_clock::time_point at_;
};

// Whether `fd` has something to read (data, or its end) before the deadline.
bool readableBefore(int fd, const Deadline& deadline);
// What `fd` gives until its end, or until the text holds `enough` (when not
// empty), or the deadline passes, whichever comes first.
std::string readBefore(int fd, const Deadline& deadline, std::string_view enough = {});

}  // namespace rt::testing
