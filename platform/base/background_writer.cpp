/*
 * A thread of its own takes handed stretches off a shared deque and writes each in full to the
 * descriptor, with the mutex released while writing. hand() queues a stretch and wakes it. After
 * each stretch it runs the stretch's callback unlocked and signals settled_, which finish() waits
 * on. stop() wakes it with stopping_ set; it then drops what still waits, and the caller joins it.
 */
#include "platform/base/background_writer.h"

#include <unistd.h>

#include <cerrno>

namespace rt {

BackgroundWriter::BackgroundWriter(int descriptor)
    : descriptor_(descriptor), thread_([this] { run(); }) {}

BackgroundWriter::~BackgroundWriter() { stop(); }

void BackgroundWriter::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void BackgroundWriter::hand(std::string bytes, std::function<void()> then) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    waitingBytes_ += bytes.size();
    waiting_.push_back({std::move(bytes), std::move(then)});
  }
  handed_.notify_one();
}

bool BackgroundWriter::backlogged(std::size_t limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waitingBytes_ > limit && error_ == 0;
}

bool BackgroundWriter::settled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.empty() && !writing_;
}

bool BackgroundWriter::finish() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Also returns once stopping_ is set, so a finish() cannot outlast a stop() made on another
  // thread.
  settled_.wait(lock, [this] { return (waiting_.empty() && !writing_) || stopping_; });
  return error_ == 0 && waiting_.empty();
}

int BackgroundWriter::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void BackgroundWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) {
      waiting_.clear();
      waitingBytes_ = 0;
      settled_.notify_all();
      return;
    }
    Stretch stretch = std::move(waiting_.front());
    waiting_.pop_front();
    writing_ = true;
    // Once a write has failed, later stretches are not written, but they are still counted off and
    // their callbacks still run, so settled() and finish() are still reached.
    const bool failed = error_ != 0;
    lock.unlock();
    int why = 0;
    for (std::size_t done = 0; !failed && done < stretch.bytes.size();) {
      const ssize_t n =
          ::write(descriptor_, stretch.bytes.data() + done, stretch.bytes.size() - done);
      // A write interrupted by a signal is retried; a zero return counts as EIO so the loop cannot
      // spin.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    lock.lock();
    if (why != 0 && error_ == 0) error_ = why;
    waitingBytes_ -= stretch.bytes.size();
    if (stretch.then) {
      // Unlocked so the callback may call hand() or error() without deadlocking on mutex_.
      lock.unlock();
      stretch.then();
      lock.lock();
    }
    writing_ = false;
    settled_.notify_all();
  }
}

}  // namespace rt
