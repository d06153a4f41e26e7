#include "platform/base/child_process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace rt {

bool endWithParent(pid_t parent, int signal) noexcept {
  if (signal != SIGKILL) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  }
  // Asked first, checked after: a parent that ends in between is seen gone.
  return ::prctl(PR_SET_PDEATHSIG, signal) == 0 && ::getppid() == parent;
}

pid_t forkEndingWithThisProcess(int signal) {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0 && !endWithParent(parent, signal)) ::_exit(127);
  return child;
}

std::function<void()> endingWithThisProcess(int signal) {
  const pid_t parent = ::getpid();
  return [parent, signal] {
    if (!endWithParent(parent, signal)) ::_exit(127);
  };
}

StartedChild startEndingWithThisProcess(const ChildProgram& program) {
  StartedChild started;
  if (program.arguments.empty()) return started;
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls happen (the caller may run threads).
  std::vector<std::string> words = program.arguments;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = program.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);
  char** const environment = program.environment ? envp.data() : environ;
  const bool piped = program.output != ChildProgram::Output::kInherited;
  const bool errorsToo = program.output == ChildProgram::Output::kPipeWithErrors;
  int ends[2] = {-1, -1};
  if (piped && ::pipe2(ends, O_CLOEXEC) != 0) return started;
  started.pid = forkEndingWithThisProcess(program.endSignal);
  if (started.pid == 0) {
    if (program.newSession) ::setsid();
    if (piped) {
      ::dup2(ends[1], STDOUT_FILENO);
      if (errorsToo) ::dup2(ends[1], STDERR_FILENO);
    }
    ::execve(argv[0], argv.data(), environment);
    ::_exit(127);
  }
  if (piped) {
    ::close(ends[1]);
    if (started.pid > 0) {
      started.output = ends[0];
    } else {
      ::close(ends[0]);
    }
  }
  return started;
}

}  // namespace rt
