// A spreadsheet export of the consultation list, every consultation shown,
// when the practice holds more consultations than a spreadsheet has rows
// (1,100,000 unless VARNETA_BENCH_ROWS says otherwise): the time the list
// takes to know it is too long, beside SQLite counting the same stretch of
// the same key up to one row past the limit in the same run (on the
// program's connection, and on a fresh one whose cache holds nothing yet, as
// the program's does at its first count), with the largest gap of the window
// thread meanwhile; and the same for one physician's consultations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/bench_main.h"
#include "bench/full_size_practice.h"
#include "bench/sqlite_answer.h"
#include "bench/window_gap.h"
#include "core/frame/globals.h"
#include "core/shapes/export_handover.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_managers.h"
#include "platform/base/procedures.h"
#include "platform/data/connection.h"
#include "platform/export/export_file.h"
#include "platform/ui/testing/window_test_kit.h"
#include "practice/consultation_list.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kLimit = rt::kSpreadsheetRows - 2;  // besides heading and totals

struct CountRun {
  double seconds = 0;
  double largestGapMs = 0;
  bool refused = false;
};

// The list's export, asked whether the list holds more rows than the limit:
// every consultation, or those of physician `physician` when not 0.
CountRun askTheList(int physician) {
  CountRun run;
  rt::registerProcedure(core::kExportWindow, [&run](const rt::ProcedureArgs&) {
    core::ExportHandOver* h = core::currentExportHandOver();
    bench::WindowGapMeter gaps;
    gaps.start();
    const auto start = Clock::now();
    run.refused = h->rows->moreThan(kLimit).beyond == core::RowsBeyond::Yes;
    run.seconds = bench::secondsSince(start);
    run.largestGapMs = gaps.stop();
    return 0;
  });
  rt::testing::runOnThread(
      [&] {
        core::TableManagersInit();
        rt::testing::WindowScript script;
        script.on("Examinando el archivo de  Consultas", [physician](rt::WindowDriver& w) {
          auto& list = static_cast<practice::ConsultationList&>(w);
          list.TodasLasCitas = 1;
          list.TodosLosMedicos = physician == 0 ? 1 : 0;
          list.CodMedico = static_cast<std::uint16_t>(physician);
          list.AplicarFiltrosConsultas();
          rt::testing::click(w, "?EXPORT");
          w.post(rt::event::Accepted, w.control("?CLOSE"));
        });
        practice::ExaminarConsultas();
        core::TableManagersKill();
      },
      std::chrono::minutes(10));
  return run;
}

// The question SQLite answers beside the program: the same consultations
// counted up to one past the limit; the physician's (its key holds no empty
// code) through the physician's key.
std::string countQuestion(int physician) {
  return "SELECT count(*) FROM (SELECT 1 FROM " +
         rt::sql::Connection::get().qualifiedName(core::Consultas::def()) + " WHERE Fecha <> 0" +
         (physician == 0 ? std::string()
                         : " AND Cod_Medico <> 0 AND Cod_Medico = " + std::to_string(physician)) +
         " LIMIT " + std::to_string(kLimit + 1) + ")";
}

// The consultations of physician `physician` (0: all), as the practice was built.
std::size_t consultationsOf(int physician) {
  const auto rows = static_cast<std::size_t>(bench::fullRows());
  if (physician == 0) return rows;
  std::size_t n = 0;
  for (std::size_t r = 1; r <= rows; ++r)
    n += 1 + r % bench::kFullPhysicians == static_cast<std::size_t>(physician);
  return n;
}

void countBesideSqlite(benchmark::State& state, int physician) {
  bench::openFullSizePractice();
  for (auto _ : state) {
    const CountRun run = askTheList(physician);
    const bool tooLong = consultationsOf(physician) > kLimit;
    if (run.refused != tooLong) state.SkipWithError("the list's length was misjudged");
    state.SetIterationTime(run.seconds);
    const double sqlite = bench::sqliteAnswers(countQuestion(physician));
    const double afresh = bench::sqliteAnswersAfresh(countQuestion(physician));
    state.counters["program_ms"] = run.seconds * 1e3;
    state.counters["largest_gap_ms"] = run.largestGapMs;
    state.counters["sqlite_count_ms"] = sqlite * 1e3;
    state.counters["ratio"] = run.seconds / sqlite;
    state.counters["sqlite_afresh_count_ms"] = afresh * 1e3;
    state.counters["rows"] = static_cast<double>(consultationsOf(physician));
  }
}

void BM_SpreadsheetExportRefused(benchmark::State& state) { countBesideSqlite(state, 0); }
BENCHMARK(BM_SpreadsheetExportRefused)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// One physician's consultations, every date: a condition on a column that
// is not the key the list is read in.
void BM_SpreadsheetExportOnePhysician(benchmark::State& state) { countBesideSqlite(state, 1); }
BENCHMARK(BM_SpreadsheetExportOnePhysician)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  setenv("VARNETA_BENCH_ROWS", "1100000", 0);
  return bench::runWindowBenchmarks(argc, argv, [] { GLO::Nivel_Usuario_Logueado = 9; });
}
