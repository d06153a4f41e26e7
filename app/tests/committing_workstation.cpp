// committing_workstation <data file> <owner password> <stop file> <started
// file> <statement> [<least rest> <most rest> <saves file>]: another
// workstation of a busy practice, a process of its own beside the program's
// readers. It opens the data file as the program does (a sealed file with
// the keys of its owner password; an empty password for the plain file) and,
// until <stop file> exists or for a minute at most, saves in a loop: BEGIN
// IMMEDIATE, <statement>, COMMIT, then a rest of 2 ms (or of a number of
// milliseconds drawn between <least rest> and <most rest>), each save
// retrying every millisecond for up to 5 s while the file is held. It
// creates <started file> once its second save has committed. With <saves
// file>, it writes there a line for each save: when it began (on the
// system's steady clock, which every process reads alike), how long it took
// and how long of that it waited for the file, in microseconds. Exits 0, or
// 1 with the reason on stderr.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "platform/data/crypt_vfs.h"
#include "platform/data/testing/other_workstation.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostTries = 5000;

// SQLite's answer to a held file: another try after a millisecond, the time
// slept added to `waited`.
int retryHeld(void* waited, int tries) {
  if (tries >= kMostTries) return 0;
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  *static_cast<Clock::duration*>(waited) += Clock::now() - start;
  return 1;
}

long long microseconds(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 9) {
    std::fprintf(stderr,
                 "usage: %s <data file> <owner password> <stop> <started> <statement> "
                 "[<least rest ms> <most rest ms> <saves file>]\n",
                 argv[0]);
    return 1;
  }
  const std::filesystem::path dataFile = argv[1], stop = argv[3], started = argv[4];
  const std::string password = argv[2], statement = argv[5];
  const int leastRest = argc == 9 ? std::atoi(argv[6]) : 2;
  const int mostRest = argc == 9 ? std::atoi(argv[7]) : 2;
  if (leastRest < 0 || mostRest < leastRest) {
    std::fprintf(stderr, "the rest is a range of milliseconds: %s %s\n", argv[6], argv[7]);
    return 1;
  }
  std::ofstream saves;
  if (argc == 9) {
    saves.open(argv[8]);
    if (!saves) {
      std::fprintf(stderr, "cannot write %s\n", argv[8]);
      return 1;
    }
  }
  if (!password.empty()) rt::setCryptPassword(dataFile.filename().string(), password);
  rt::testing::OtherWorkstation other(dataFile);
  Clock::duration waited{};
  sqlite3_busy_handler(other.connection(), retryHeld, &waited);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> rest(leastRest, mostRest);
  const auto end = Clock::now() + std::chrono::minutes(1);
  for (int count = 0; !std::filesystem::exists(stop) && Clock::now() < end;) {
    waited = {};
    const auto start = Clock::now();
    if (!other.run("BEGIN IMMEDIATE") || !other.run(statement) || !other.run("COMMIT")) {
      std::fprintf(stderr, "save %d: %s\n", count + 1, other.error().c_str());
      return 1;
    }
    if (saves) {
      saves << microseconds(start.time_since_epoch()) << ' ' << microseconds(Clock::now() - start)
            << ' ' << microseconds(waited) << '\n';
    }
    if (++count == 2) std::ofstream(started).close();
    std::this_thread::sleep_for(std::chrono::milliseconds(rest(random)));
  }
  return 0;
}
