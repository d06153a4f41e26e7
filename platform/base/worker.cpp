#include "platform/base/worker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/cross_thread_posts.h"
#include "platform/base/logical_threads.h"
#include "platform/base/thread_timer.h"

namespace rt {
namespace {

// OS threads that have run a work wait a while for the next one, so a wait
// does not pay for a thread's start. A work never queues behind a running
// one: works may wait on each other (an export's writer waits for the rows
// its caller reads while it waits), so with no thread idle a new one starts.
class Workers {
 public:
  void run(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    works_.push_back(std::move(work));
    if (idle_ >= works_.size()) {
      lock.unlock();
      arrived_.notify_one();
      return;
    }
    // Started while the work is still the last queued: a thread the system
    // refuses takes the work back out, and the caller hears why.
    try {
      std::thread([this] { serve(); }).detach();
    } catch (...) {
      works_.pop_back();
      throw;
    }
  }

 private:
  static constexpr std::chrono::seconds kIdleLife{20};

  void serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (!works_.empty()) {
        std::function<void()> work = std::move(works_.front());
        works_.pop_front();
        lock.unlock();
        work();
        // What the work captured goes before the thread waits again.
        work = nullptr;
        lock.lock();
      }
      ++idle_;
      const bool arrived = arrived_.wait_for(lock, kIdleLife, [this] { return !works_.empty(); });
      --idle_;
      if (!arrived) return;
    }
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> works_;
  std::size_t idle_ = 0;
};

// Never destroyed: idle threads may still wait on it while the process ends.
Workers& workers() {
  static Workers* pool = new Workers;
  return *pool;
}

}  // namespace

void awaitWorker(std::function<void()> work, std::function<void()> poll, int pollMs) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::atomic<bool> done{false};
    std::exception_ptr failure;
  };
  auto shared = std::make_shared<Shared>();
  // The waiting logical thread is woken as soon as the work ends, not at its
  // next poll.
  const ThreadNumber waiter = onLogicalThread() ? currentThreadNumber() : 0;
  workers().run([shared, waiter, work = std::move(work)]() mutable {
    try {
      work();
    } catch (...) {
      shared->failure = std::current_exception();
    }
    // What the work holds goes before the caller goes on, as it did when
    // each work's thread was joined.
    work = nullptr;
    {
      std::lock_guard lock(shared->mutex);
      shared->done.store(true, std::memory_order_release);
    }
    shared->ended.notify_all();
    if (waiter != 0) wakeFromAnyThread(waiter);
  });
  const auto done = [&shared] { return shared->done.load(std::memory_order_acquire); };
  // The work may use what the caller's frame holds: it has ended however
  // this wait ends (a halt unwinds the fiber through here).
  struct AwaitEnd {
    Shared& shared;
    ~AwaitEnd() {
      std::unique_lock lock(shared.mutex);
      shared.ended.wait(lock, [this] { return shared.done.load(std::memory_order_acquire); });
    }
  } awaitEnd{*shared};
  if (waiter != 0) {
    while (!done()) {
      waitOnTimerOrUntil(pollMs, done);
      if (poll && !done()) poll();
      // Without an event loop the wait returns at once: let the worker run.
      if (!done()) std::this_thread::yield();
    }
  }
  {
    std::unique_lock lock(shared->mutex);
    shared->ended.wait(lock, done);
  }
  if (poll) poll();
  if (shared->failure) std::rethrow_exception(shared->failure);
}

}  // namespace rt
