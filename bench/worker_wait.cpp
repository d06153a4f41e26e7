// What a logical thread pays to hand a work to a worker and have it back: the
// wall time of a wait for an empty work, with the event loop running, at the
// poll intervals the program's callers name (the default 50 ms and the 1 ms
// of the export, the listing's file and the reads that give up on the disk).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_main.h"
#include "platform/base/worker.h"
#include "platform/ui/testing/window_test_kit.h"

namespace {

void BM_AwaitEmptyWork(benchmark::State& state) {
  const int pollMs = static_cast<int>(state.range(0));
  constexpr int kWaits = 50;
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    rt::testing::runOnThread(
        [pollMs] {
          for (int i = 0; i < kWaits; ++i) rt::awaitWorker([] {}, {}, pollMs);
        },
        std::chrono::minutes(2));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["per_wait_us"] =
      seconds * 1e6 / (static_cast<double>(state.iterations()) * kWaits);
}
BENCHMARK(BM_AwaitEmptyWork)->Arg(50)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks(argc, argv); }
