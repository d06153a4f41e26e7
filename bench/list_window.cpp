// The users list over 50,000 records: opening the window (first page shown),
// paging to the end, moving the type-ahead locator, and reading the shown
// rows again as an activation does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "core/frame/globals.h"
#include "core/frame/users_windows.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"

namespace {

// Benchmarks the users list window over a scratch database of kUsers generated users: opening it,
// paging to the end, moving the locator, and rereading the shown rows. Every benchmark calls
// fill() first, which builds the data once per process on a logical thread. Each case then runs
// the list on its own logical thread, and a window script fires when the users list's title
// appears. The script times the work there and closes the window by posting Accepted to ?CLOSE.
// Manual time is reported, so setup and teardown outside the measured span do not count.
constexpr int kUsers = 50000;
using Clock = std::chrono::steady_clock;

std::filesystem::path dataFolder() { return bench::scratchFolder("list"); }

void fill() {
  // Set before filling, so later calls from other benchmarks or iterations return at once and the
  // users are inserted only once.
  static bool filled = false;
  if (filled) return;
  filled = true;
  // A nonzero result ends the process, since no benchmark has data to work on without it.
  if (core::openPracticeDatabase(dataFolder()) != 0) std::abort();
  rt::testing::runOnThread(
      [] {
        core::TableManagersInit();
        core::relate(core::Usuarios::def()).open();
        // All inserts share one transaction; a failing add or commit aborts the process.
        rt::beginTransaction();
        rt::Table& t = core::Usuarios::table();
        unsigned seed = 777;
        for (int i = 1; i <= kUsers; ++i) {
          // A linear congruential step on unsigned arithmetic, wrapping modulo 2^32, from a fixed
          // seed, so every run generates the same names.
          seed = seed * 1103515245u + 12345u;
          t.clear();
          // Codes run 1 to kUsers, which fits the 16-bit field because 50,000 is below 65,536.
          core::USU().Cod_Usuario = static_cast<std::uint16_t>(i);
          char name[40];
          // Three letters from different bits of the seed, uppercase then lowercase, spread the
          // names over the alphabet. The seed's last five digits follow, e.g. "Xyz usuario 04217":
          // 17 characters, well within the 40-byte buffer.
          std::snprintf(name, sizeof name, "%c%c%c usuario %05u", 'A' + (seed >> 8) % 26,
                        'a' + (seed >> 13) % 26, 'a' + (seed >> 18) % 26, seed % 100000);
          core::USU().Nombre_Usuario = name;
          core::USU().Login_Usuario = std::string("login") + std::to_string(i);
          if (t.add() != 0) std::abort();
        }
        if (rt::commitTransaction() != 0) std::abort();
        core::relate(core::Usuarios::def()).close();
        core::TableManagersKill();
      },
      std::chrono::minutes(5));
}

// Runs the users list on a logical thread; `inside` runs once it is open and
// answers the seconds it measured.
double withList(const std::function<double(core::UsersList&)>& inside) {
  double seconds = 0;
  rt::testing::runOnThread(
      [&] {
        core::TableManagersInit();
        GLO::Nivel_Usuario_Logueado = 9;
        rt::testing::WindowScript script;
        script.on("Examinando el archivo de Usuarios", [&](rt::WindowDriver& w) {
          auto& list = static_cast<core::UsersList&>(w);
          seconds = inside(list);
          w.post(rt::event::Accepted, w.control("?CLOSE"));
        });
        core::UsersList list;
        list.Run();
        core::TableManagersKill();
      },
      std::chrono::minutes(5));
  return seconds;
}

void BM_OpenListWindow(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    Clock::time_point start;
    double opened = 0;
    rt::testing::runOnThread([&] {
      core::TableManagersInit();
      rt::testing::WindowScript script;
      script.on("Examinando el archivo de Usuarios", [&](rt::WindowDriver& w) {
        opened = std::chrono::duration<double>(Clock::now() - start).count();
        w.post(rt::event::Accepted, w.control("?CLOSE"));
      });
      // Taken inside the thread after TableManagersInit, so only the list's construction and Run
      // up to the script's callback are timed.
      start = Clock::now();
      core::UsersList list;
      list.Run();
      core::TableManagersKill();
    });
    state.SetIterationTime(opened);
  }
}
BENCHMARK(BM_OpenListWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PageToTheEnd(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    std::int64_t rows = 0;
    state.SetIterationTime(withList([&](core::UsersList& list) {
      const auto start = Clock::now();
      // Loops until NextPage returns false; each call pages in the next block of rows.
      while (list.browser().NextPage()) {
      }
      // Reported as a counter, so the output shows how many rows the view held after paging.
      rows = list.browser().RecordsInView();
      return std::chrono::duration<double>(Clock::now() - start).count();
    }));
    state.counters["rows"] = static_cast<double>(rows);
  }
}
BENCHMARK(BM_PageToTheEnd)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MoveTheLocator(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    state.SetIterationTime(withList([&](core::UsersList& list) {
      // 26 letters typed one after another, each a new search of the key.
      const auto start = Clock::now();
      // Each target is a letter followed by "m", e.g. "Am" then "Bm". The total is divided by 26
      // to give one move.
      for (char c = 'A'; c <= 'Z'; ++c) list.browser().LocateTo(std::string(1, c) + "m");
      return std::chrono::duration<double>(Clock::now() - start).count() / 26;
    }));
  }
}
BENCHMARK(BM_MoveTheLocator)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// An activation's reading of the shown rows again, with every row of the
// list paged in: only the rows on the screen and the selected one are read.
void BM_ShowStoredRows(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    std::int64_t rows = 0;
    state.SetIterationTime(withList([&](core::UsersList& list) {
      // The paging happens before the clock starts, so only the 20 rereads are timed and then
      // averaged.
      while (list.browser().NextPage()) {
      }
      rows = list.browser().RecordsInView();
      const auto start = Clock::now();
      for (int i = 0; i < 20; ++i) list.browser().ShowStoredRows();
      return std::chrono::duration<double>(Clock::now() - start).count() / 20;
    }));
    state.counters["rows"] = static_cast<double>(rows);
  }
}
BENCHMARK(BM_ShowStoredRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks(argc, argv); }
