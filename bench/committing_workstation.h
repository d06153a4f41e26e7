#pragma once
// Another workstation saving beside a benchmark, all day as in a practice of
// several: a process of its own (app_committing_workstation) that commits a
// change of one consultation into the practice's Varneta.dat every 10 to 50
// ms, each save retrying every millisecond while this program's reads hold
// the file. It starts with the object (once it has saved twice) and stops
// with stop() or the end of the object; what its saves took is read from
// the lines it writes: when each save began, how long it took, and how long
// of that it waited for the file.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_folder.h"
#include "core/tables/clinical_tables.h"
#include "platform/base/child_process.h"

namespace bench {

// What the other workstation's saves took, in milliseconds.
struct SavesTaken {
  int saves = 0;
  double medianMs = 0;
  double longestMs = 0;
  double longestWaitMs = 0;  // of the file, held by this program's reads

  // Another run's saves added in: their number summed, the median the last
  // run's, the longest times the longest of every run.
  void add(const SavesTaken& run) {
    saves += run.saves;
    medianMs = run.medianMs;
    longestMs = std::max(longestMs, run.longestMs);
    longestWaitMs = std::max(longestWaitMs, run.longestWaitMs);
  }
  // The benchmark's counters of them.
  void report(benchmark::State& state) const {
    state.counters["saves"] = saves;
    state.counters["save_median_ms"] = medianMs;
    state.counters["save_longest_ms"] = longestMs;
    state.counters["save_longest_wait_ms"] = longestWaitMs;
  }
};

class CommittingWorkstation {
 public:
  static constexpr int kLeastRestMs = 10;
  static constexpr int kMostRestMs = 50;

  explicit CommittingWorkstation(const std::filesystem::path& practice) {
    const std::filesystem::path folder = scratchFolder("committing-workstation");
    stop_ = folder / "stop";
    started_ = folder / "started";
    saves_ = folder / "saves";
    std::filesystem::remove(stop_);
    std::filesystem::remove(started_);
    const std::string table = core::Consultas::def().storage().storageName;
    // A save of one consultation, changed as another receptionist does.
    const std::string statement = "UPDATE \"" + table + "\" SET _rv = _rv + 1 WHERE _id = " +
                                  "abs(random()) % (SELECT max(_id) FROM \"" + table + "\") + 1";
    const std::string least = std::to_string(kLeastRestMs), most = std::to_string(kMostRestMs);
    const std::string file = (practice / "Varneta.dat").string();
    const std::vector<std::string> words = {VARNETA_COMMITTING_WORKSTATION,
                                            file,
                                            "",
                                            stop_.string(),
                                            started_.string(),
                                            statement,
                                            least,
                                            most,
                                            saves_.string()};
    // It ends with the benchmark however that ends (killed, where no
    // destructor runs).
    rt::ChildProgram workstation;
    workstation.arguments = words;
    pid_ = rt::startEndingWithThisProcess(workstation).pid;
    if (pid_ < 0) std::abort();
    while (!std::filesystem::exists(started_)) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) std::abort();  // it could not save
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~CommittingWorkstation() { stop(); }
  CommittingWorkstation(const CommittingWorkstation&) = delete;
  CommittingWorkstation& operator=(const CommittingWorkstation&) = delete;

  // Stops the workstation and answers what its saves that began between
  // `from` and `to` took (the steady clock is the same in both processes).
  SavesTaken stop(
      std::chrono::steady_clock::time_point from = {},
      std::chrono::steady_clock::time_point to = std::chrono::steady_clock::time_point::max()) {
    if (pid_ != 0) {
      std::ofstream(stop_).close();
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = 0;
      failed_ = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
    }
    std::vector<double> took, waited;
    std::ifstream lines(saves_);
    long long began = 0, us = 0, waitUs = 0;
    while (lines >> began >> us >> waitUs) {
      const std::chrono::steady_clock::time_point at{std::chrono::microseconds(began)};
      if (at < from || at > to) continue;
      took.push_back(us / 1e3);
      waited.push_back(waitUs / 1e3);
    }
    SavesTaken taken;
    taken.saves = static_cast<int>(took.size());
    if (took.empty()) return taken;
    std::sort(took.begin(), took.end());
    taken.medianMs = took[took.size() / 2];
    taken.longestMs = took.back();
    taken.longestWaitMs = *std::max_element(waited.begin(), waited.end());
    return taken;
  }
  // Whether a save failed (the process said why on stderr).
  bool failed() const { return failed_; }

 private:
  pid_t pid_ = 0;
  bool failed_ = false;
  std::filesystem::path stop_, started_, saves_;
};

}  // namespace bench
