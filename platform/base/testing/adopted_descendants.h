#pragma once
// The test process made the one that its orphaned descendants are handed to
// (instead of the system's first process): a program the test starts and
// kills leaves whatever it started to the test, which can tell whether any
// of it outlived the program, and end it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/testing/test_deadline.h"

namespace rt::testing {

class AdoptedDescendants {
 public:
  AdoptedDescendants()
      : adopting_(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0), before_(childrenOfThisProcess()) {}
  ~AdoptedDescendants() {
    for (int round = 0; round < 100 && !sinceAdopting().empty(); ++round) {
      for (const pid_t pid : sinceAdopting()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (adopting_) ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  AdoptedDescendants(const AdoptedDescendants&) = delete;
  AdoptedDescendants& operator=(const AdoptedDescendants&) = delete;

  // False where the system refuses to hand orphans to this process.
  bool adopting() const { return adopting_; }

  // Waits up to `bound` until none of the processes that came to this one
  // since it began adopting is left (each reaped as it ends): empty as soon
  // as so. Else the command lines of those still running, which are then
  // killed (and what they leave, in turn).
  std::vector<std::string> leftAfter(std::chrono::milliseconds bound) {
    const Deadline deadline(bound);
    for (;;) {
      std::vector<std::string> running;
      for (const pid_t pid : sinceAdopting()) {
        if (::waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(commandLine(pid));
      }
      if (running.empty() || deadline.passed()) return running;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  // The children this process did not have before it began adopting,
  // running or ended and not reaped yet.
  std::vector<pid_t> sinceAdopting() const {
    std::vector<pid_t> children = childrenOfThisProcess();
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [this](pid_t pid) {
                                    return std::find(before_.begin(), before_.end(), pid) !=
                                           before_.end();
                                  }),
                   children.end());
    return children;
  }

  static std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    const std::string self = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return children;
    while (const dirent* entry = ::readdir(proc)) {
      const std::string name = entry->d_name;
      if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
      const std::string stat = procFile("/proc/" + name + "/stat");
      // "pid (name) state parent ...": the name may hold blanks and brackets.
      const std::size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      std::string state, parent;
      std::istringstream rest(stat.substr(close + 1));
      if (rest >> state >> parent && parent == self) children.push_back(std::stoi(name));
    }
    ::closedir(proc);
    return children;
  }

  static std::string commandLine(pid_t pid) {
    std::string line = procFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(line.begin(), line.end(), '\0', ' ');
    return std::to_string(pid) + ": " + line;
  }

  // A file of /proc; what was read before its process went (empty when gone).
  static std::string procFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char chunk[512];
    for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;)
      text.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
  }

  bool adopting_;
  std::vector<pid_t> before_;
};

}  // namespace rt::testing
