#pragma once
// The machine kept busy while a benchmark runs: one process per core, each
// spinning until it is ended, as on a receptionist's computer running other
// programs beside this one. They are programs of their own (a shell's
// endless loop), each in a session of its own, not copies of the benchmark:
// a copy would share the benchmark's memory until written, and the
// benchmark would pay for copying its own pages at every write.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace bench {

class BusyMachine {
 public:
  BusyMachine() {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    static char shell[] = "/bin/sh", option[] = "-c", loop[] = "while :; do :; done";
    char* const arguments[] = {shell, option, loop, nullptr};
    char* const environment[] = {nullptr};
    for (unsigned i = 0; i < cores; ++i) {
      pid_t pid = 0;
      if (posix_spawn(&pid, shell, nullptr, &attributes, arguments, environment) == 0)
        children_.push_back(pid);
    }
    posix_spawnattr_destroy(&attributes);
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
