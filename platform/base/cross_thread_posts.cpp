/*
 * Keeps one process-wide inbox, a mutex-guarded deque plus the notifier, which any OS thread
 * appends to and the main context drains. queue() calls the notifier outside the lock, and only
 * when the deque goes from empty to non-empty. deliverCrossThreadPosts() swaps the whole deque out
 * under the lock, then posts or wakes each entry unlocked, in queued order.
 */
#include "platform/base/cross_thread_posts.h"

#include <deque>
#include <mutex>
#include <utility>

namespace rt {
namespace {

// A wake carries no event: the thread resumes from its wait.
struct QueuedPost {
  bool wakeOnly;
  int event;
  ThreadNumber thread;
  int control;
};

struct Inbox {
  std::mutex mutex;
  std::deque<QueuedPost> posts;
  CrossThreadNotifier notifier;
};

Inbox& inbox() {
  static Inbox box;
  return box;
}

void queue(const QueuedPost& post) {
  Inbox& box = inbox();
  // Copied under the lock and called after it, so a notifier that queues again or replaces the
  // notifier does not deadlock on the mutex.
  CrossThreadNotifier notify;
  {
    std::lock_guard lock(box.mutex);
    if (post.wakeOnly && !box.notifier) return;
    const bool wasEmpty = box.posts.empty();
    box.posts.push_back(post);
    // One pending delivery takes everything queued behind it.
    if (wasEmpty) notify = box.notifier;
  }
  if (notify) notify();
}

}  // namespace

void postFromAnyThread(int event, ThreadNumber thread, int control) {
  queue({false, event, thread, control});
}

void wakeFromAnyThread(ThreadNumber thread) { queue({true, 0, thread, 0}); }

int deliverCrossThreadPosts() {
  Inbox& box = inbox();
  std::deque<QueuedPost> taken;
  {
    std::lock_guard lock(box.mutex);
    taken.swap(box.posts);
  }
  int posted = 0;
  for (const QueuedPost& p : taken) {
    if (p.wakeOnly) {
      wakeThread(p.thread);
    } else {
      post(p.event, p.thread, p.control);
      ++posted;
    }
  }
  return posted;
}

CrossThreadNotifier setCrossThreadNotifier(CrossThreadNotifier notifier) {
  std::lock_guard lock(inbox().mutex);
  return std::exchange(inbox().notifier, std::move(notifier));
}

}  // namespace rt
