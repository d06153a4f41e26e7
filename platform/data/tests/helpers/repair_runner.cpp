// repair_runner <file> <structure> [kill <n>]: repairs one of the crash
// tests' three files (known by its name, a sealed one with its key) as
// datfix does, printing "write <n> <what>" before each write it makes on
// the disk, then its line; it ends with the repair's code. With "kill" it
// kills itself with SIGKILL just before its n-th write.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/data/tests/helpers/crash_tables.h"
#include "platform/repair/disk_writes.h"
#include "platform/repair/repair.h"

namespace {

int writes = 0;
int killAt = 0;

void beforeWrite(const char* what) {
  if (++writes == killAt) raise(SIGKILL);
  std::printf("write %d %s\n", writes, what);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "kill") == 0)) return 1;
  if (argc == 5) killAt = std::atoi(argv[4]);
  rt::RepairRequest request{argv[1], argv[2]};
  for (const rt::DataFile* file : rt::crash::files()) {
    if (!file->ownerPassword.empty() && std::filesystem::path(argv[1]).filename() == file->fileName)
      request.sealedAs = file;
  }
  rt::testing::setDiskWriteHook(beforeWrite);
  const rt::RepairOutcome outcome = rt::repairDataFile(request);
  std::printf("%s\n", outcome.text.utf8().c_str());
  return outcome.code;
}
