#pragma once
// A second process, another workstation of the program, that saves into a
// data file in a loop, as a busy practice's do, until stopped. The program
// that runs it is given to the including test program as
// VARNETA_COMMITTING_WORKSTATION.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/tables/data_files.h"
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
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    process_ = popen((quoted(VARNETA_COMMITTING_WORKSTATION) + " " + quoted(dataFile.string()) +
                      " " + quoted(password) + " " + quoted(stop_.string()) + " " +
                      quoted(started_.string()) + " \"" + statement + "\" " +
                      std::to_string(leastRestMs) + " " + std::to_string(mostRestMs) + " /dev/null")
                         .c_str(),
                     "r");
    if (process_ != nullptr) {
      rt::testing::waitUntil([this] { return std::filesystem::exists(started_); },
                             "the writer's first commits");
    }
  }
  ~CommittingProcess() { stop(); }
  CommittingProcess(const CommittingProcess&) = delete;
  CommittingProcess& operator=(const CommittingProcess&) = delete;

  bool started() const { return process_ != nullptr && std::filesystem::exists(started_); }
  // Stops the process: its exit status.
  int stop() {
    if (process_ == nullptr) return -1;
    std::ofstream(stop_).close();
    const int status = pclose(process_);
    process_ = nullptr;
    return status;
  }

 private:
  std::filesystem::path stop_, started_;
  FILE* process_ = nullptr;
};

}  // namespace core::testing
