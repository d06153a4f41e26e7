#pragma once
// A program run to its end by a test, its standard output kept (its errors
// go where the test's go, so a sanitizer's report in it fails the test's
// run), killed when it runs past its time. Started as it is, without a copy
// of the test's process (a fork beside threads that read files stalls
// them) nor startEndingWithThisProcess's shell (a tenth of a second each,
// for thousands of runs): a program that must end with the test asks for
// that itself. Run in `folder` when one is given.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace rt::testing {

struct ProgramRun {
  // Its exit code; minus the signal that ended it; kTimedOut when killed
  // for running past its time.
  static constexpr int kTimedOut = -1000;
  int status = -1;
  std::string output;
};

inline ProgramRun runProgram(const std::vector<std::string>& arguments,
                             const std::string& folder = {},
                             std::chrono::seconds limit = std::chrono::seconds(120)) {
  ProgramRun run;
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2];
  if (words.empty() || ::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return run;
  }
  const struct {
    pid_t pid;
    int output;
  } child{pid, out[0]};
  const auto until = std::chrono::steady_clock::now() + limit;
  bool timedOut = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{child.output, POLLIN, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      timedOut = true;
      ::kill(child.pid, SIGKILL);
      break;
    }
    char chunk[65536];
    const ssize_t n = ::read(child.output, chunk, sizeof chunk);
    if (n <= 0) break;
    run.output.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(child.output);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  run.status = timedOut              ? ProgramRun::kTimedOut
               : WIFSIGNALED(status) ? -WTERMSIG(status)
                                     : WEXITSTATUS(status);
  return run;
}

}  // namespace rt::testing
