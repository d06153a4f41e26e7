#pragma once
// The longest the window thread went without answering while a benchmark
// ran: a precise timer on it notes the largest gap between two of its ticks.
// A wait that freezes every window shows here as a gap of its length.
//
// Beside it, what the program did not cause: the largest gap of a thread of
// the process that does nothing but wake every 5 ms (the wait the machine
// alone, busy with other work, made the process bear), and what the process
// read from the disk meanwhile (a cold page cache makes the program wait on
// the disk, not on itself), and how often the machine made a process wait
// for memory to be freed meanwhile.
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>

namespace bench {

class WindowGapMeter {
 public:
  WindowGapMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(clock_, lastMs_, largestMs_); });
  }
  ~WindowGapMeter() { endIdleThread(); }

  void start() {
    endIdleThread();
    largestMs_ = lastMs_ = 0;
    machineGapMs_ = 0;
    readAtStart_ = readBytes();
    stallsAtStart_ = reclaimStalls();
    clock_.start();
    timer_.start();
    stopping_ = false;
    idle_ = std::thread([this] {
      QElapsedTimer clock;
      double last = 0;
      clock.start();
      while (!stopping_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        tick(clock, last, machineGapMs_);
      }
    });
  }

  // The largest gap of the window thread seen since start(), the time up to
  // now included; the other figures are read from here on.
  double stop() {
    tick(clock_, lastMs_, largestMs_);
    timer_.stop();
    endIdleThread();
    diskReadMB_ = (readBytes() - readAtStart_) / 1e6;
    reclaimStalls_ = reclaimStalls() - stallsAtStart_;
    return largestMs_;
  }

  // The largest gap of the idle thread between start() and stop().
  double machineGapMs() const { return machineGapMs_; }
  // What the process read from the disk between start() and stop(); NaN
  // where the system does not tell.
  double diskReadMB() const { return diskReadMB_; }
  // How many times, meanwhile, a process of the machine (this one or any
  // other) had to wait for the system to free or compact memory before it
  // got a page: such a wait stops a thread inside any call that touches new
  // memory, a read into a buffer included. NaN where the system does not tell.
  double reclaimStallsDuring() const { return reclaimStalls_; }

 private:
  static void tick(const QElapsedTimer& clock, double& last, double& largest) {
    const double now = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    largest = std::max(largest, now - last);
    last = now;
  }

  void endIdleThread() {
    stopping_ = true;
    if (idle_.joinable()) idle_.join();
  }

  // The bytes the process had fetched from storage, as the kernel counts
  // them (read_bytes of /proc/self/io); NaN when it cannot be read.
  static double readBytes() {
    std::ifstream io("/proc/self/io");
    for (std::string key; io >> key;) {
      double value = 0;
      if (!(io >> value)) break;
      if (key == "read_bytes:") return value;
    }
    return std::nan("");
  }

  // The machine's count of allocations that waited for memory to be freed
  // or compacted (allocstall_* and compact_stall of /proc/vmstat).
  static double reclaimStalls() {
    std::ifstream vmstat("/proc/vmstat");
    double total = 0;
    bool found = false;
    for (std::string key; vmstat >> key;) {
      double value = 0;
      if (!(vmstat >> value)) break;
      if (key.rfind("allocstall_", 0) == 0 || key == "compact_stall") {
        total += value;
        found = true;
      }
    }
    return found ? total : std::nan("");
  }

  QTimer timer_;
  QElapsedTimer clock_;
  double lastMs_ = 0;
  double largestMs_ = 0;
  std::thread idle_;
  std::atomic<bool> stopping_ = false;
  double machineGapMs_ = 0;  // written by the idle thread until it is joined
  double readAtStart_ = 0;
  double diskReadMB_ = 0;
  double stallsAtStart_ = 0;
  double reclaimStalls_ = 0;
};

}  // namespace bench
