#include "platform/base/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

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
  const char* const signalName = ::sigabbrev_np(program.endSignal);
  if (program.arguments.empty() || signalName == nullptr) return started;
  // Started without a copy of this process (posix_spawn, not fork): after a
  // fork, even one whose child runs another program at once, every page of
  // this process faults at its next write, which costs a large process (a
  // benchmark at full size) seconds. So the child asks for the signal
  // through setpriv, and a shell runs the program only while its parent is
  // still this process.
  std::vector<std::string> words = {"/usr/bin/setpriv",
                                    "--pdeathsig",
                                    signalName,
                                    "--",
                                    "/bin/sh",
                                    "-c",
                                    "[ \"$PPID\" = \"$0\" ] && exec \"$@\"",
                                    std::to_string(::getpid())};
  words.insert(words.end(), program.arguments.begin(), program.arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> settings = program.environment.value_or(std::vector<std::string>{});
  std::vector<char*> envp;
  for (std::string& setting : settings) envp.push_back(setting.data());
  envp.push_back(nullptr);

  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  // The signal unblocked and at its default action, whatever this process
  // (which the child copies in that) blocked or ignored.
  sigset_t none, ending;
  sigemptyset(&none);
  sigemptyset(&ending);
  sigaddset(&ending, program.endSignal);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &ending);
  ::posix_spawnattr_setflags(&attributes,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                (program.newSession ? POSIX_SPAWN_SETSID : 0)));
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  int ends[2] = {-1, -1};
  const bool piped = program.output != ChildProgram::Output::kInherited;
  if (piped) {
    if (::pipe2(ends, O_CLOEXEC) == 0) {
      ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
      if (program.output == ChildProgram::Output::kPipeWithErrors)
        ::posix_spawn_file_actions_adddup2(&actions, ends[1], STDERR_FILENO);
    }
  }
  pid_t pid = -1;
  if ((!piped || ends[0] >= 0) && ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(),
                                                program.environment ? envp.data() : environ) == 0) {
    started.pid = pid;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (ends[1] >= 0) ::close(ends[1]);
  if (started.pid > 0) {
    started.output = ends[0];
  } else if (ends[0] >= 0) {
    ::close(ends[0]);
  }
  return started;
}

}  // namespace rt
