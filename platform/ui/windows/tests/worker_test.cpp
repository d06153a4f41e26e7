// A logical thread waiting for a worker resumes when the work ends, while the
// event loop runs on; works that wait on each other all get a thread.
#include "platform/base/worker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/base/logical_threads.h"
#include "platform/ui/testing/window_test_kit.h"

namespace rt {
namespace {

TEST(Worker, TheWaitingThreadResumesWhenTheWorkEndsNotAtItsNextPoll) {
  // The poll's timer is a minute away; a wait that only looked at each poll
  // would still be waiting when the check below gives up.
  bool ended = false;
  int polls = 0;
  start([&] {
    awaitWorker([] {}, [&polls] { ++polls; }, 60000);
    ended = true;
  });
  ASSERT_TRUE(testing::waitUntil([&] { return ended; }, "the waiting thread to resume"));
  EXPECT_EQ(polls, 1) << "the poll still runs once after the work";
}

TEST(Worker, WorksThatWaitOnEachOtherEachGetAThread) {
  // The first work waits for the second, which is started from the first's
  // poll: with a fixed number of threads, already busy, it would never run.
  std::atomic<bool> secondRan = false;
  bool ended = false;
  start([&] {
    bool started = false;
    awaitWorker(
        [&secondRan] {
          while (!secondRan.load()) std::this_thread::yield();
        },
        [&] {
          if (std::exchange(started, true)) return;
          awaitWorker([&secondRan] { secondRan = true; }, {}, 1);
        },
        1);
    ended = true;
  });
  ASSERT_TRUE(testing::waitUntil([&] { return ended; }, "both works to end"));
}

TEST(Worker, AThreadServesWorkAfterWorkAndAFailureReachesTheCaller) {
  // A work may come while the thread that ran the last one is still on its
  // way back to wait, and then another starts: only most are reused.
  constexpr int kWorks = 10;
  // Kernel thread numbers: a thread's id of the library may be given again to
  // a new thread once the last has been joined.
  std::set<pid_t> threads;
  bool failed = false, ended = false;
  start([&] {
    for (int i = 0; i < kWorks; ++i) {
      awaitWorker([&threads] { threads.insert(::gettid()); });
    }
    try {
      awaitWorker([] { throw std::runtime_error("disco lleno"); });
    } catch (const std::runtime_error& e) {
      failed = std::string(e.what()) == "disco lleno";
    }
    ended = true;
  });
  ASSERT_TRUE(testing::waitUntil([&] { return ended; }, "the works to end"));
  EXPECT_LT(threads.size(), static_cast<std::size_t>(kWorks)) << "idle workers take the next works";
  EXPECT_EQ(threads.count(::gettid()), 0u);
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace rt
