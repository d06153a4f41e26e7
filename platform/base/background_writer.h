#pragma once
// Bytes written to a file by a thread of their own, in the order they were
// handed over, so the thread that produces them never waits on the disk:
// when other programs flood the disk with writes, the system holds up every
// write for as long as it takes to catch up, a second or more.
//
// The producer hands over stretches of bytes; each may carry what to do on
// the writing thread once it is out (a reader told that more is there). It
// asks whether too much waits (backlogged) and whether all is out (settled)
// and waits, serving its windows, for as long as it chooses.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace rt {

class BackgroundWriter {
 public:
  // Writes to `descriptor`, which stays the caller's and open until stop().
  explicit BackgroundWriter(int descriptor);
  // Stops: stretches not yet written are dropped.
  ~BackgroundWriter();
  BackgroundWriter(const BackgroundWriter&) = delete;
  BackgroundWriter& operator=(const BackgroundWriter&) = delete;

  // Hands `bytes` over; `then` runs on the writing thread once they are out
  // (or failed to be: error() then tells), after any earlier stretch's.
  void hand(std::string bytes, std::function<void()> then = {});
  // Whether more than `limit` bytes wait to be written.
  bool backlogged(std::size_t limit) const;
  // Whether every stretch handed over is out (or failed to be).
  bool settled() const;
  // Waits until settled; true when every byte was written.
  bool finish();
  // The first write's failure (an errno value), 0 while all went well.
  int error() const;
  // Ends the writing thread, dropping what was not written yet.
  void stop();

 private:
  struct Stretch {
    std::string bytes;
    std::function<void()> then;
  };
  void run();

  int descriptor_;
  mutable std::mutex mutex_;
  std::condition_variable handed_;
  mutable std::condition_variable settled_;
  std::deque<Stretch> waiting_;
  std::size_t waitingBytes_ = 0;
  bool writing_ = false;
  bool stopping_ = false;
  int error_ = 0;
  std::thread thread_;
};

}  // namespace rt
