// The physician list and the physician form's sheet tab over 2,000
// physicians with 20 schedule sheets each: opening the list (first page
// shown) and opening the form with its sheets listed.
#include "practice/physician_windows.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTabWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "platform/base/cp_literal.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"

namespace {

// Physician codes run from 1 to this count and must fit the 16-bit Cod_Medico. The form benchmark
// opens code 1,000, which is half of this.
constexpr int kPhysicians = 2000;
// Each physician gets this many sheets, so the table holds 40,000 in all.
constexpr int kSheets = 20;
using Clock = std::chrono::steady_clock;

std::filesystem::path dataFolder() { return bench::scratchFolder("physicians"); }

// The static flag makes every benchmark share one fill per process. It is set before the work
// starts, and any failure aborts the whole run anyway.
void fill() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  if (core::openPracticeDatabase(dataFolder()) != 0) std::abort();
  // The forms write their activity lines into the data folder.
  setenv("TEMP", dataFolder().c_str(), 1);
  core::BuildArchivoLog();
  // The rows are written on a logical thread with a ten-minute limit. Table managers are started
  // and the Medicos relation is opened before the transaction, then closed and stopped in reverse
  // order at the end.
  rt::testing::runOnThread(
      [] {
        core::TableManagersInit();
        core::relate(core::Medicos::def()).open();
        rt::beginTransaction();
        // Specialty codes run from 1 to 20. A physician whose code is a multiple of 21 gets
        // specialty 0, which matches none of them.
        for (int s = 1; s <= 20; ++s) {
          core::Especialidades::table().clear();
          core::ESP().Cod_Especialidad = static_cast<std::uint16_t>(s);
          core::ESP().Descripcion = "Especialidad " + std::to_string(s);
          if (core::Especialidades::table().add() != 0) std::abort();
        }
        // A fixed seed with this linear step makes the names the same in every run.
        unsigned seed = 4242;
        std::uint32_t sheet = 0;
        for (int i = 1; i <= kPhysicians; ++i) {
          seed = seed * 1103515245u + 12345u;
          rt::Table& m = core::Medicos::table();
          m.clear();
          core::MDC().Cod_Medico = static_cast<std::uint16_t>(i);
          char name[40];
          // Three letters come from different bit ranges of the seed, followed by its last five
          // decimal digits. Seed 1000 would give the digits "01000".
          std::snprintf(name, sizeof name, "%c%c%c medico %05u", 'A' + (seed >> 8) % 26,
                        'a' + (seed >> 13) % 26, 'a' + (seed >> 18) % 26, seed % 100000);
          core::MDC().Nombre = name;
          core::MDC().Cod_Especialidad = static_cast<std::uint16_t>(i % 21);  // some without
          // Every tenth physician is written as inactive.
          core::MDC().Inactivo = static_cast<std::uint8_t>(i % 10 == 0);
          if (m.add() != 0) std::abort();
          for (int s = 0; s < kSheets; ++s) {
            rt::Table& p = core::Planilla::table();
            p.clear();
            // The sheet counter keeps running across physicians, so codes are unique from 1 to
            // 40,000.
            core::PLA().CodPlanilla = ++sheet;
            core::PLA().Cod_Medico = static_cast<std::uint16_t>(i);
            // Sheet s covers 30 dates, and consecutive sheets touch without overlapping. Sheet 0
            // covers 80000 to 80029, and sheet 1 covers 80030 to 80059.
            core::PLA().FecVigenciaDesde = 80000 + 30 * s;
            core::PLA().FecVigenciaHasta = 80029 + 30 * s;
            core::PLA().DscPlanilla = "Planilla " + std::to_string(s + 1);
            if (p.add() != 0) std::abort();
          }
        }
        // All 42,020 rows are committed at once, and a failed commit aborts the run.
        if (rt::commitTransaction() != 0) std::abort();
        core::relate(core::Medicos::def()).close();
        core::TableManagersKill();
      },
      std::chrono::minutes(10));
}

// Runs `open` on a logical thread and answers the seconds until the window
// titled `title` took its open event, having closed it.
double timeToOpen(const char* title, const std::function<void()>& open,
                  const std::function<void(rt::WindowDriver&)>& close) {
  double seconds = 0;
  rt::testing::runOnThread(
      [&] {
        core::TableManagersInit();
        core::relate(core::Medicos::def()).open();
        rt::testing::WindowScript script;
        Clock::time_point start;
        // The handler is registered before open() runs, so it is ready when the window takes its
        // open event. It records the elapsed time and closes the window from inside the handler.
        script.on(title, [&](rt::WindowDriver& w) {
          seconds = std::chrono::duration<double>(Clock::now() - start).count();
          close(w);
        });
        // The clock starts only after table setup, so only open() and the window's own loading are
        // timed.
        start = Clock::now();
        open();
        core::relate(core::Medicos::def()).close();
        core::TableManagersKill();
      },
      std::chrono::minutes(5));
  // The result stays 0 if no window with this title ever opened.
  return seconds;
}

void BM_OpenPhysicianList(benchmark::State& state) {
  fill();
  std::int64_t physicians = 0, sheets = 0;
  rt::testing::runOnThread([&] {
    core::TableManagersInit();
    core::relate(core::Medicos::def()).open();
    // Counts are read once, outside the timed loop. A count that is not available shows as -1.
    physicians = core::Medicos::table().records().number().value_or(-1);
    sheets = core::Planilla::table().records().number().value_or(-1);
    core::relate(core::Medicos::def()).close();
    core::TableManagersKill();
  });
  state.counters["physicians"] = static_cast<double>(physicians);
  state.counters["sheets"] = static_cast<double>(sheets);
  for (auto _ : state) {
    state.SetIterationTime(timeToOpen(
        "Examinando el archivo de Médicos"_cp, [] { practice::ExaminarMedicos(); },
        [](rt::WindowDriver& w) { w.post(rt::event::Accepted, w.control("?CLOSE")); }));
  }
}
// UseManualTime makes Google Benchmark report only the seconds given to SetIterationTime.
BENCHMARK(BM_OpenPhysicianList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The form of a physician in the middle of the name order, its sheets listed.
void BM_OpenFormWithItsSheets(benchmark::State& state) {
  fill();
  int shown = 0;
  for (auto _ : state) {
    state.SetIterationTime(timeToOpen(
        "Actualizando un registro de Profesionales ",
        [] {
          // The physician is found by code through key MDC01, and the run aborts if no record
          // matches.
          core::MDC().Cod_Medico = kPhysicians / 2;
          if (core::Medicos::table().fetch(core::Medicos::MDC01) != rt::Fetch::Found) std::abort();
          rt::ThreadRequest() = 2;
          practice::FormularioMedico();
        },
        [&](rt::WindowDriver& w) {
          auto& form = static_cast<practice::PhysicianForm&>(w);
          // Switching to the second tab before counting makes the sheet list show.
          form.control<QTabWidget>("?CurrentTab")->setCurrentIndex(1);
          // This is overwritten on every iteration, so the counter reports the last one.
          shown = form.sheets()->RecordsInView();
          w.post(rt::event::Accepted, w.control("?CANCEL"));
        }));
  }
  state.counters["sheets"] = shown;
}
BENCHMARK(BM_OpenFormWithItsSheets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return bench::runWindowBenchmarks(argc, argv); }
