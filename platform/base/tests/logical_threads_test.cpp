/*
 * Tests cooperative logical threads: start() returns at once and the body runs only when
 * runPendingCalls() drains the queue, suspendCurrentThread() and wakeThread() pass control between
 * a thread and the main context, and halt() unwinds every thread before the halt handler runs. The
 * fixture registers the recording hooks once per process, clears their log, and swaps in a halt
 * handler that records codes. TearDown drains pending calls and ends every thread before restoring
 * the handler, so no test leaves live threads for the next. Each hook entry is a layer name, "+"
 * or "-", and the thread number.
 */
#include "platform/base/logical_threads.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/debug_sink.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"

namespace rt {
namespace {

// Hooks cannot be removed, so the tests register one recorder per layer once.
std::vector<std::string>& hookLog() {
  // Shared by every test because the hooks outlive each test; SetUp empties it before each one.
  static std::vector<std::string> log;
  return log;
}

void registerRecordingHooks() {
  // Without this guard a second test would add the recorders again and every start or end would be
  // logged twice.
  static bool done = false;
  if (done) return;
  done = true;
  auto record = [](const char* what) {
    return [what](ThreadNumber n) {
      // Start and end hooks must see the thread's own number, not the main context's.
      EXPECT_EQ(currentThreadNumber(), n) << "hooks run on the thread itself";
      hookLog().push_back(std::string(what) + std::to_string(n));
    };
  };
  // Registered out of layer order on purpose.
  addThreadHooks(ThreadLayer::Program, record("program+"), record("program-"));
  // The hook with no layer starts after all layered ones and ends before them, as the expected log
  // in the first test shows.
  addThreadHooks(record("other+"), record("other-"));
  addThreadHooks(ThreadLayer::TableFiles, record("files+"), record("files-"));
  addThreadHooks(ThreadLayer::ErrorStatus, record("errors+"), record("errors-"));
}

class LogicalThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    registerRecordingHooks();
    hookLog().clear();
    // The previous handler is kept so TearDown can put it back.
    previousHalt_ = setHaltHandler([this](int code) { haltCodes_.push_back(code); });
  }
  void TearDown() override {
    // Draining first lets queued starts and resumes run; endAllThreads then ends whatever still
    // waits.
    runPendingCalls();
    endAllThreads();
    setHaltHandler(previousHalt_);
  }
  HaltHandler previousHalt_;
  std::vector<int> haltCodes_;
};

TEST_F(LogicalThreads, StartLetsTheCallerGoOnAndRunsHooksInLayerOrder) {
  std::vector<std::string> order;
  ThreadNumber seen = 0;
  // Nothing of the body runs yet, so "caller" is logged before "body".
  const ThreadNumber n = start([&] {
    seen = currentThreadNumber();
    order.push_back("body");
  });
  order.push_back("caller");
  EXPECT_GT(n, kMainThread);
  EXPECT_TRUE(threadAlive(n));
  runPendingCalls();
  EXPECT_EQ(order, (std::vector<std::string>{"caller", "body"}));
  EXPECT_EQ(seen, n);
  EXPECT_FALSE(threadAlive(n));
  const std::string s = std::to_string(n);
  // Start hooks run in layer order TableFiles, ErrorStatus, Program, then the unlayered one; end
  // hooks run in the reverse order.
  EXPECT_EQ(hookLog(),
            (std::vector<std::string>{"files+" + s, "errors+" + s, "program+" + s, "other+" + s,
                                      "other-" + s, "program-" + s, "errors-" + s, "files-" + s}));
  EXPECT_GT(start([] {}), n) << "numbers are not reused";
}

TEST_F(LogicalThreads, EachThreadHasItsOwnRequestBytesAndProcedureStack) {
  // The main context's byte is set to 4 so the procedure can check that a new thread starts at
  // zero regardless.
  ThreadRequest() = 4;
  registerProcedure("ProbarHilo", [](const ProcedureArgs& args) {
    EXPECT_EQ(ThreadRequest(), 0);
    EXPECT_EQ(ThreadResponse(), 0);
    EXPECT_EQ(ThreadVcrRequest(), 0);
    // Both threads store their own value and suspend; after both resume, each still reads its own
    // value, so the bytes are per thread.
    ThreadRequest() = static_cast<std::uint8_t>(std::stoi(args.at(0)));
    suspendCurrentThread();
    EXPECT_EQ(ThreadRequest(), std::stoi(args.at(0)));
    EXPECT_EQ(procedureStack(), std::vector<std::string>{"ProbarHilo"});
    return kCompleted;
  });
  const ThreadNumber a = start("ProbarHilo", {"1"});
  const ThreadNumber b = start("ProbarHilo", {"2"});
  runPendingCalls();
  EXPECT_EQ(ThreadRequest(), 4) << "the main context is thread 1";
  wakeThread(a);
  wakeThread(b);
  runPendingCalls();
  EXPECT_FALSE(threadAlive(a));
  EXPECT_FALSE(threadAlive(b));
  EXPECT_TRUE(procedureStack().empty());
  // Reset so later tests start with the main context's byte at zero.
  ThreadRequest() = 0;
  unregisterProcedure("ProbarHilo");
}

TEST_F(LogicalThreads, AWakeBeforeTheWaitIsKeptAndWaitsOutsideAThreadAreRefused) {
  int rounds = 0;
  const ThreadNumber n = start([&] {
    // The wake arrives before any wait and is kept for the next suspend.
    wakeThread(currentThreadNumber());
    suspendCurrentThread();  // returns at once: the wake was kept
    ++rounds;
    suspendCurrentThread();
    ++rounds;
  });
  runPendingCalls();
  EXPECT_EQ(rounds, 1);
  wakeThread(n);
  wakeThread(n);  // a second wake before it ran schedules no second resume
  // runPendingCalls returns how many calls it ran; the two wakes give one resume.
  EXPECT_EQ(runPendingCalls(), 1);
  EXPECT_EQ(rounds, 2);
  // Outside any logical thread a wait is refused with std::logic_error.
  EXPECT_THROW(suspendCurrentThread(), std::logic_error);
}

TEST_F(LogicalThreads, PostedEventsReachOnlyThreadsThatShowAWindow) {
  std::vector<int> received;
  bool windowShown = false;
  const ThreadNumber n = start([&] {
    noteWindowOpened();
    windowShown = true;
    // With no event queued the thread suspends; the test relies on post() resuming it.
    while (received.size() < 2) {
      if (auto e = takePostedEvent()) {
        // Packs each event as event*100+control: post(518, n, 3) gives 51803, post(1044, n) with
        // control 0 gives 104400.
        received.push_back(e->event * 100 + e->control);
      } else {
        suspendCurrentThread();
      }
    }
    noteWindowClosed();
  });
  EXPECT_FALSE(post(518, n)) << "not showing a window yet";
  runPendingCalls();
  ASSERT_TRUE(windowShown);
  EXPECT_EQ(windowsShown(n), 1);
  EXPECT_EQ(otherThreadsShowingWindows(), 1);
  EXPECT_TRUE(post(518, n, 3));
  EXPECT_TRUE(post(1044, n));
  runPendingCalls();
  EXPECT_EQ(received, (std::vector<int>{51803, 104400}));
  EXPECT_EQ(otherThreadsShowingWindows(), 0);
  EXPECT_FALSE(post(518, n)) << "the thread has ended";
}

TEST_F(LogicalThreads, HaltUnwindsEveryThreadThenRunsTheHandlerOnce) {
  struct Guard {
    int* count;
    ~Guard() { ++*count; }
  };
  int unwound = 0;
  std::string caughtAfterResume;
  // This body never returns on its own; only the unwinding from halt() ends it and runs the
  // Guard's destructor.
  auto waiter = [&] {
    Guard g{&unwound};
    for (;;) suspendCurrentThread();
  };
  const ThreadNumber a = start(waiter);
  // A thread that waits inside a catch block, and one that catches everything
  // but rethrows, as every catch-all must.
  const ThreadNumber b = start([&] {
    Guard g{&unwound};
    try {
      throw std::runtime_error("pendiente");
    } catch (const std::exception&) {
      try {
        suspendCurrentThread();
      } catch (...) {
        caughtAfterResume = "rethrown";
        throw;
      }
    }
  });
  const ThreadNumber c = start([&] {
    suspendCurrentThread();
    halt(7);
  });
  runPendingCalls();
  wakeThread(c);
  runPendingCalls();
  EXPECT_EQ(haltCodes_, std::vector<int>{7});
  // Two guards, in threads a and b; thread c has none.
  EXPECT_EQ(unwound, 2);
  EXPECT_EQ(caughtAfterResume, "rethrown");
  for (ThreadNumber n : {a, b, c}) {
    EXPECT_FALSE(threadAlive(n));
    EXPECT_NE(std::find(hookLog().begin(), hookLog().end(), "files-" + std::to_string(n)),
              hookLog().end())
        << "thread " << n << " ran its end hooks";
  }
  // After halting, no exception is left in flight or being handled.
  EXPECT_EQ(std::uncaught_exceptions(), 0);
  EXPECT_FALSE(std::current_exception());
}

TEST_F(LogicalThreads, HaltFromTheMainContextThrowsAfterTheHandler) {
  const ThreadNumber n = start([] { suspendCurrentThread(); });
  runPendingCalls();
  // Called from the main context, halt runs the handler and then throws HaltUnwind to its caller.
  EXPECT_THROW(halt(2), HaltUnwind);
  EXPECT_EQ(haltCodes_, std::vector<int>{2});
  EXPECT_FALSE(threadAlive(n));
}

TEST_F(LogicalThreads, AnExceptionLeavingAThreadIsReportedAndTheThreadEnds) {
  // Collects debug output for the check that exactly one line reports the exception.
  DebugCapture capture;
  const ThreadNumber n = start([] { throw std::runtime_error("fallo"); });
  runPendingCalls();
  EXPECT_FALSE(threadAlive(n));
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("fallo"), std::string::npos);
  // The thread's end hooks still run, ending with the TableFiles one.
  EXPECT_EQ(hookLog().back(), "files-" + std::to_string(n));
}

// A thread that ends by an exception nobody caught says so in a message
// naming its procedure, a failure to get memory in words of its own.
TEST_F(LogicalThreads, AnExceptionLeavingAThreadIsShownNamingItsProcedure) {
  struct Case {
    std::function<void()> fail;
    std::string said;
  };
  const std::vector<Case> cases = {
      {[] { throw std::bad_alloc(); }, "No hay memoria suficiente"},
      {[] { throw std::runtime_error("el disco no responde"); }, "el disco no responde"},
  };
  for (const Case& c : cases) {
    std::vector<MessageRequest> shown;
    // Records each message instead of showing it, answering 1.
    const MessageHandler previous = setMessageHandler([&](const MessageRequest& m) {
      shown.push_back(m);
      return 1;
    });
    DebugCapture capture;
    registerProcedure("ExaminarFallido", [&](const ProcedureArgs&) -> int {
      c.fail();
      return 0;
    });
    start("ExaminarFallido");
    runPendingCalls();
    setMessageHandler(previous);
    unregisterProcedure("ExaminarFallido");
    ASSERT_EQ(shown.size(), 1u) << c.said;
    EXPECT_NE(shown[0].text.cp1252().find("ExaminarFallido"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.cp1252().find(c.said), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].icon, MessageIcon::Error);
  }
}

TEST_F(LogicalThreads, AResumeDuringANestedLoopWaitsForTheMainContext) {
  std::vector<std::string> order;
  start([&] {
    order.push_back("a runs a nested loop");
    // This nested drain meets b's start but must not switch to b, so b runs only after a ends.
    runPendingCalls();  // b's resume comes up here and must not switch
    order.push_back("a ends");
  });
  start([&] { order.push_back("b"); });
  runPendingCalls();
  EXPECT_EQ(order, (std::vector<std::string>{"a runs a nested loop", "a ends", "b"}));
}

TEST_F(LogicalThreads, EndAllThreadsEndsThreadsThatNeverRan) {
  bool ran = false;
  const ThreadNumber n = start([&] { ran = true; });
  // Ends the thread while its start is still queued, so draining afterwards never runs the body.
  endAllThreads();
  EXPECT_FALSE(threadAlive(n));
  runPendingCalls();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace rt
