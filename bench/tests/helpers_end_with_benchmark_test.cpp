// Each helper a benchmark runs beside it ends with the benchmark however
// that ends: one killed from outside (a time limit, Ctrl+C) leaves no loop
// filling the disk for ever, no spinning shells, no other workstation
// saving into its practice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/base/child_process.h"
#include "platform/base/testing/adopted_descendants.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/base/testing/test_environment.h"

namespace {

using namespace std::chrono_literals;

TEST(BenchmarkHelpers, NoneOutlivesTheBenchmarkKilledFromOutside) {
  for (const char* helper : {"busy-disk", "busy-machine", "committing-workstation"}) {
    SCOPED_TRACE(helper);
    const std::filesystem::path folder = rt::testing::freshFolder(helper);
    rt::testing::AdoptedDescendants adopted;
    if (!adopted.adopting()) GTEST_SKIP() << "the system hands orphans to no test process here";
    rt::ChildProgram program;
    program.arguments = {VARNETA_BENCH_HELPER_HOST, helper, folder.string()};
    program.output = rt::ChildProgram::Output::kPipe;
    const rt::StartedChild benchmark = rt::startEndingWithThisProcess(program);
    ASSERT_GT(benchmark.pid, 0);
    // The host says "ready" once its helper is at work (a loaded machine
    // may take a while to start a workstation that saves).
    const std::string said =
        rt::testing::readBefore(benchmark.output, rt::testing::Deadline(60s), "\n");
    ::close(benchmark.output);
    ASSERT_EQ(said, "ready\n") << "the helper did not start";
    ASSERT_EQ(::kill(benchmark.pid, SIGKILL), 0);
    ASSERT_EQ(::waitpid(benchmark.pid, nullptr, 0), benchmark.pid);
    EXPECT_THAT(adopted.leftAfter(10s), ::testing::IsEmpty()) << "helpers left running";
    EXPECT_FALSE(std::filesystem::exists(folder / "busy-disk.bin")) << "the busy disk's file";
  }
}

}  // namespace
