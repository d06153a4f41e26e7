#pragma once
// A second process, another workstation of the program, that saves into a
// data file in a loop, as a busy practice's do, until stopped. The program
// that runs it is given to the including test program as
// VARNETA_COMMITTING_WORKSTATION.
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/tables/data_files.h"
#include "platform/base/child_process.h"
#include "platform/ui/testing/window_test_kit.h"

namespace core::testing {

class CommittingProcess {
 public:
  // Saves `statement` into `dataFile` (in `folder`), one transaction each,
  // with a rest between two saves of a number of milliseconds drawn afresh
  // each time between `leastRestMs` and `mostRestMs`.
  CommittingProcess(const std::filesystem::path& folder, const std::filesystem::path& dataFile,
                    const std::string& statement, int leastRestMs = 2, int mostRestMs = 2)
      : stop_(folder / "stop-writer"), started_(folder / "writer-started") {
    std::filesystem::remove(stop_);
    std::filesystem::remove(started_);
    std::string password;
    for (const rt::DataFile* file : practiceDataFiles()) {
      if (dataFile.filename() == file->fileName) password = file->ownerPassword;
    }
    // It ends with the test however that ends (killed by a time limit).
    rt::ChildProgram workstation;
    workstation.arguments = {VARNETA_COMMITTING_WORKSTATION,
                             dataFile.string(),
                             password,
                             stop_.string(),
                             started_.string(),
                             statement,
                             std::to_string(leastRestMs),
                             std::to_string(mostRestMs),
                             "/dev/null"};
    pid_ = rt::startEndingWithThisProcess(workstation).pid;
    if (pid_ > 0) {
      rt::testing::waitUntil([this] { return std::filesystem::exists(started_); },
                             "the writer's first commits");
    }
  }
  ~CommittingProcess() { stop(); }
  CommittingProcess(const CommittingProcess&) = delete;
  CommittingProcess& operator=(const CommittingProcess&) = delete;

  bool started() const { return pid_ > 0 && std::filesystem::exists(started_); }
  // Stops the process: its wait status (0 when it exited with 0).
  int stop() {
    if (pid_ <= 0) return -1;
    std::ofstream(stop_).close();
    int status = -1;
    if (::waitpid(pid_, &status, 0) != pid_) status = -1;
    pid_ = -1;
    return status;
  }

 private:
  std::filesystem::path stop_, started_;
  pid_t pid_ = -1;
};

}  // namespace core::testing
