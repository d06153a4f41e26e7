#pragma once
// The machine kept busy while a benchmark runs: one process per core, each
// spinning until it is ended, as on a receptionist's computer running other
// programs beside this one. They are programs of their own (a shell's
// endless loop), each in a session of its own, not copies of the benchmark:
// a copy would share the benchmark's memory until written, and the
// benchmark would pay for copying its own pages at every write. They end
// with the benchmark however that ends (killed, where no destructor runs).
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/child_process.h"

namespace bench {

class BusyMachine {
 public:
  BusyMachine() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    rt::ChildProgram shell;
    shell.arguments = {"/bin/sh", "-c", "while :; do :; done"};
    shell.environment = std::vector<std::string>{};
    shell.newSession = true;
    for (unsigned i = 0; i < cores; ++i) {
      const pid_t pid = rt::startEndingWithThisProcess(shell).pid;
      if (pid > 0) children_.push_back(pid);
    }
  }
  ~BusyMachine() {
    for (const pid_t pid : children_) kill(pid, SIGKILL);
    for (const pid_t pid : children_) waitpid(pid, nullptr, 0);
  }
  BusyMachine(const BusyMachine&) = delete;
  BusyMachine& operator=(const BusyMachine&) = delete;

 private:
  std::vector<pid_t> children_;
};

}  // namespace bench
