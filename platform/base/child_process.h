#pragma once
// Children that end with the process that started them, however it ends: a
// SIGKILL, a time limit or a crash too, where no destructor or handler of
// the starter runs. The kernel sends the child a signal when its parent
// ends; a child that finds its parent gone already, before it asked for
// that, ends at once.
//
// The kernel sends it when the thread that started the child ends, not only
// the process: start such a child from a thread that lives as long as the
// child should (the main thread, or the thread that waits for the child).
#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rt {

// In a child just forked from the process `parent` (its getpid(), taken
// before the fork), first of all: asks for `signal` when the parent's thread
// ends. A signal other than SIGKILL is unblocked and put back to its default
// action first (the child inherits what its starter blocked or ignored).
// False when the parent is gone already: the child must end at once.
// Async-signal-safe.
bool endWithParent(pid_t parent, int signal = SIGKILL) noexcept;

// fork(), the child ending with this process (by `signal`). Answers as fork
// does: 0 in the child, its id in this process, -1 when it failed.
pid_t forkEndingWithThisProcess(int signal = SIGKILL);

// What a child another fork starts (QProcess::setChildProcessModifier) calls
// first, to end with this process.
std::function<void()> endingWithThisProcess(int signal = SIGKILL);

// A program run as a child that ends with this process.
struct ChildProgram {
  std::vector<std::string> arguments;  // the first one is the program's path
  // Its environment ("NAME=value" each); this process's when absent.
  std::optional<std::vector<std::string>> environment;
  bool newSession = false;  // in a session and process group of its own
  // Its standard output (and error) into a pipe that this process reads.
  enum class Output { kInherited, kPipe, kPipeWithErrors } output = Output::kInherited;
  int endSignal = SIGKILL;  // what ends it when this process ends
};
struct StartedChild {
  pid_t pid = -1;   // -1: it could not be started
  int output = -1;  // the pipe's reading end, with Output::kPipe...
};
// Starts the program without copying this process, through /usr/bin/setpriv
// and /bin/sh (a program that cannot be run exits 127).
StartedChild startEndingWithThisProcess(const ChildProgram& program);

}  // namespace rt
