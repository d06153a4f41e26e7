#pragma once
// What must not outlive the program when a signal ends it (SIGTERM, SIGINT,
// SIGHUP): a program it started and waits for (the archiver), and the files
// such a program writes under a temporary name. The signal's handler ends
// those programs, removes those files, and then lets the signal end the
// program as it would have. A program ended by SIGKILL cannot be handled:
// the programs it waits for still end with it (the kernel ends them), and
// what they left under a temporary name is for the next run to remove.
#include <sys/types.h>

#include <filesystem>
#include <vector>

namespace rt {

// Installs the handler; once, at start.
void installEndingCleanup();

// While alive, the programs that runProgram starts on this thread end with
// this program, and `files` are removed should a signal end it.
class EndsWithProgram {
 public:
  explicit EndsWithProgram(const std::vector<std::filesystem::path>& files);
  ~EndsWithProgram();
  EndsWithProgram(const EndsWithProgram&) = delete;
  EndsWithProgram& operator=(const EndsWithProgram&) = delete;

  // Whether the programs this thread starts now end with this program.
  static bool onThisThread();
  // A program started under it, from its start to its end (after waitpid).
  static void started(pid_t child);
  static void ended(pid_t child);

 private:
  std::vector<int> slots_;
  EndsWithProgram* outer_;
};

}  // namespace rt
