// A child started to end with its starter ends with it however the starter
// ends, even where the starter blocked and ignored the signal that ends it;
// a program started so gets the environment, session and pipe asked for.
#include "platform/base/child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/base/testing/adopted_descendants.h"
#include "platform/base/testing/test_deadline.h"

namespace rt {
namespace {

using namespace std::chrono_literals;

TEST(ChildEndingWithThisProcess, EndsWhenItsStarterEndsHoweverItEnds) {
  struct Case {
    const char* name;
    bool program;           // a program started so; else a fork
    int signal;             // what ends the child
    bool starterKilled;     // by SIGKILL once the child runs; else it exits at once
    bool starterIgnoresIt;  // the starter blocked and ignored `signal` first
  };
  const Case cases[] = {
      {"fork, starter killed", false, SIGKILL, true, false},
      {"fork, starter ending at once, before or after the child asked", false, SIGKILL, false,
       false},
      {"fork, ended by SIGTERM, which the starter blocked and ignored", false, SIGTERM, true, true},
      {"program, starter killed", true, SIGKILL, true, false},
      {"program, starter ending at once", true, SIGKILL, false, false},
      {"program, ended by SIGTERM, which the starter blocked and ignored", true, SIGTERM, true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::AdoptedDescendants adopted;
    if (!adopted.adopting()) GTEST_SKIP() << "the system hands orphans to no test process here";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
      ::close(ready[0]);
      if (c.starterIgnoresIt) {
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, c.signal);
        ::sigprocmask(SIG_BLOCK, &only, nullptr);
        ::signal(c.signal, SIG_IGN);
      }
      // The child tells it runs, asked to end with the starter, on the
      // pipe; then waits.
      if (c.program) {
        ::dup2(ready[1], STDOUT_FILENO);
        ChildProgram waiting;
        waiting.arguments = {"/bin/sh", "-c", "printf r; exec sleep infinity"};
        waiting.endSignal = c.signal;
        if (startEndingWithThisProcess(waiting).pid < 0) ::_exit(1);
      } else if (forkEndingWithThisProcess(c.signal) == 0) {
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
      }
      if (!c.starterKilled) ::_exit(0);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (c.starterKilled) {
      char byte = 0;
      ASSERT_TRUE(testing::readableBefore(ready[0], testing::Deadline(30s)) &&
                  ::read(ready[0], &byte, 1) == 1)
          << "no child";
      ::kill(starter, SIGKILL);
    }
    ::close(ready[0]);
    ASSERT_EQ(::waitpid(starter, nullptr, 0), starter);
    EXPECT_THAT(adopted.leftAfter(10s), ::testing::IsEmpty()) << "the child outlived its starter";
  }
}

TEST(ChildEndingWithThisProcess, AProgramGetsTheEnvironmentSessionAndPipeAskedFor) {
  ChildProgram program;
  program.arguments = {"/bin/sh", "-c", "echo \"$GREETING\"; echo aviso >&2"};
  program.environment = std::vector<std::string>{"GREETING=hola"};
  program.output = ChildProgram::Output::kPipeWithErrors;
  program.newSession = true;
  const StartedChild started = startEndingWithThisProcess(program);
  ASSERT_GT(started.pid, 0);
  ASSERT_GE(started.output, 0);
  EXPECT_EQ(testing::readBefore(started.output, testing::Deadline(30s)), "hola\naviso\n");
  EXPECT_EQ(::getsid(started.pid), started.pid) << "a session of its own";
  ::close(started.output);
  int status = 0;
  ASSERT_EQ(::waitpid(started.pid, &status, 0), started.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // A program that cannot be run ends the child at once, as 127, saying so.
  program.arguments = {"/nonexistent/program"};
  const StartedChild missing = startEndingWithThisProcess(program);
  ASSERT_GT(missing.pid, 0);
  EXPECT_THAT(testing::readBefore(missing.output, testing::Deadline(30s)),
              ::testing::HasSubstr("/nonexistent/program"));
  ::close(missing.output);
  ASSERT_EQ(::waitpid(missing.pid, &status, 0), missing.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 127);
}

}  // namespace
}  // namespace rt
