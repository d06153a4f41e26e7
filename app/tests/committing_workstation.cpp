// committing_workstation <data file> <owner password> <stop file> <started
// file> <statement>: another workstation of a busy practice, a process of its
// own beside the program's readers. It opens the data file as the program
// does (a sealed file with the keys of its owner password; an empty password
// for the plain file) and, until <stop file> exists or for a minute at most,
// saves in a loop: BEGIN IMMEDIATE, <statement>, COMMIT, then 2 ms of rest,
// each waiting up to 5 s for the file. It creates <started file> once its
// second save has committed. Exits 0, or 1 with the reason on stderr.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/data/crypt_vfs.h"
#include "platform/data/testing/other_workstation.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s <data file> <owner password> <stop> <started> <statement>\n",
                 argv[0]);
    return 1;
  }
  const std::filesystem::path dataFile = argv[1], stop = argv[3], started = argv[4];
  const std::string password = argv[2], statement = argv[5];
  if (!password.empty()) rt::setCryptPassword(dataFile.filename().string(), password);
  rt::testing::OtherWorkstation other(dataFile);
  sqlite3_busy_timeout(other.connection(), 5000);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (int saves = 0; !std::filesystem::exists(stop) && std::chrono::steady_clock::now() < end;) {
    if (!other.run("BEGIN IMMEDIATE") || !other.run(statement) || !other.run("COMMIT")) {
      std::fprintf(stderr, "save %d: %s\n", saves + 1, other.error().c_str());
      return 1;
    }
    if (++saves == 2) std::ofstream(started).close();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}
