#pragma once
// The disk kept busy while a benchmark runs: a program of its own writes a
// large file over and over (as a backup, a copy or another program's build
// does beside this one), so the system holds back every process's writes
// and a read the file cache cannot answer waits behind them. And the data
// files' pages dropped from the file cache, so the benchmark reads them
// from the disk.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "platform/base/child_process.h"
#include "platform/data/connection.h"

namespace bench {

class BusyDisk {
 public:
  // Writes its file in `folder` (on the disk the benchmark reads). The
  // program ends with the benchmark however that ends (a time limit or
  // Ctrl+C, where no destructor runs): told by SIGTERM, it ends dd and
  // removes the file. dd runs in the background so that the shell, waiting
  // for it, takes the signal at once.
  explicit BusyDisk(const std::filesystem::path& folder) : file_(folder / "busy-disk.bin") {
    // The file is the shell's $1.
    rt::ChildProgram shell;
    shell.arguments = {"/bin/sh", "-c",
                       "trap 'kill -KILL $! 2>/dev/null; rm -f \"$1\"; exit 0' TERM; "
                       "while :; do dd if=/dev/zero of=\"$1\" bs=1M count=2048 status=none & "
                       "wait $!; rm -f \"$1\"; done",
                       "sh", file_.string()};
    shell.environment = std::vector<std::string>{"PATH=/usr/bin:/bin"};
    shell.newSession = true;
    shell.endSignal = SIGTERM;
    pid_ = rt::startEndingWithThisProcess(shell).pid;
    if (pid_ < 0) pid_ = 0;
  }
  ~BusyDisk() {
    if (pid_ > 0) {
      kill(-pid_, SIGKILL);  // the shell's session: its dd too
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  BusyDisk(const BusyDisk&) = delete;
  BusyDisk& operator=(const BusyDisk&) = delete;

 private:
  std::filesystem::path file_;
  pid_t pid_ = 0;
};

// Drops the pages of the files in `folder` whose names end in `.dat` from
// the file cache (written out first), and the program's connection's own
// cache of pages, so the next reads go to the disk.
inline void dropFromFileCache(const std::filesystem::path& folder) {
  if (sqlite3* db = rt::sql::Connection::get().db()) sqlite3_db_release_memory(db);
  // Closing a descriptor of a data file would drop the locks the program's
  // own connection holds on it: one is opened per file and kept.
  static std::map<std::string, int> opened;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().extension() != ".dat") continue;
    auto [at, added] = opened.emplace(entry.path().string(), -1);
    if (added) at->second = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (at->second < 0) continue;
    ::fdatasync(at->second);
    ::posix_fadvise(at->second, 0, 0, POSIX_FADV_DONTNEED);
  }
}

}  // namespace bench
