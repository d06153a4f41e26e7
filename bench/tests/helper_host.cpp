// benchmark_helper_host <helper> <folder>: starts one of the helpers a
// benchmark runs beside it (busy-disk, busy-machine or
// committing-workstation) on <folder> as a benchmark does, prints "ready"
// once it is at work, and waits to be killed, as a benchmark ended from
// outside (a time limit) is: for the test that no helper outlives it.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "bench/busy_disk.h"
#include "bench/busy_machine.h"
#include "bench/committing_workstation.h"
#include "core/tables/clinical_tables.h"
#include "platform/base/testing/test_deadline.h"

namespace {

// A practice file with the consultations' table alone, enough for the
// other workstation's saves.
bool makePractice(const std::filesystem::path& folder) {
  sqlite3* db = nullptr;
  const std::string table = core::Consultas::def().storage().storageName;
  const std::string sql = "CREATE TABLE \"" + table +
                          "\" (_id INTEGER PRIMARY KEY, _rv INTEGER NOT NULL DEFAULT 1);"
                          "INSERT INTO \"" +
                          table + "\" (_id) VALUES (1), (2), (3);";
  const bool made = sqlite3_open((folder / "Varneta.dat").c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s busy-disk|busy-machine|committing-workstation <folder>\n",
                 argv[0]);
    return 2;
  }
  const std::string helper = argv[1];
  const std::filesystem::path folder = argv[2];
  // The benchmarks' scratch folders in <folder> too.
  setenv("TMPDIR", folder.c_str(), 1);
  std::optional<bench::BusyDisk> disk;
  std::optional<bench::BusyMachine> machine;
  std::optional<bench::CommittingWorkstation> workstation;
  if (helper == "busy-disk") {
    disk.emplace(folder);
    // At work once its file is there.
    const rt::testing::Deadline deadline(std::chrono::seconds(30));
    while (!std::filesystem::exists(folder / "busy-disk.bin")) {
      if (deadline.passed()) return 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else if (helper == "busy-machine") {
    machine.emplace();
  } else if (helper == "committing-workstation") {
    if (!makePractice(folder)) return 1;
    workstation.emplace(folder);  // returns once it has saved
  } else {
    std::fprintf(stderr, "no helper \"%s\"\n", helper.c_str());
    return 2;
  }
  std::puts("ready");
  std::fflush(stdout);
  for (;;) pause();
}
