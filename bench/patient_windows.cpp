// The patient windows on a practice of 60,000 patients: opening the list
// (first page shown), handing every row to the export, a keystroke of the
// locality type-ahead over 20,000 localities, and opening the form on a
// patient with 500 consultations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "core/aids/patient_services.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/export_handover.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "platform/base/procedures.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"
#include "practice/patient_form.h"
#include "practice/patient_list.h"

namespace {

constexpr int kPatients = 60000;
constexpr int kLocalities = 20000;
constexpr int kVisits = 500;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since `start`, as a fraction, for `SetIterationTime`; for example, 1.5 ms gives
// 0.0015.
double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::filesystem::path dataFolder() { return bench::scratchFolder("patients"); }

// Builds the practice once per process: the static flag lets every benchmark call it while only
// the first call opens the database and adds the records. All the adds run in one transaction, and
// any failure aborts the run.
void fill() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  if (core::openPracticeDatabase(dataFolder()) != 0 || core::openAllTables() != 0) std::abort();
  core::BuildArchivoLog();
  rt::beginTransaction();
  // A fixed seed, so each run writes the same pseudo-random names; the unsigned arithmetic wraps
  // modulo 2^32.
  unsigned seed = 4242;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 1; i <= kLocalities; ++i) {
    core::Localidades::table().clear();
    core::LOC().Cod_Postal = static_cast<std::uint32_t>(i);
    char name[40];
    // Four random letters and then the locality's number, as in "Bxqz Localidad 00007". The number
    // keeps every name distinct, while the letters spread the names over the alphabet for the
    // type-ahead.
    std::snprintf(name, sizeof name, "%c%c%c%c Localidad %05d", 'A' + next() % 26,
                  'a' + next() % 26, 'a' + next() % 26, 'a' + next() % 26, i);
    core::LOC().NombreLocalidad = name;
    if (core::Localidades::table().add() != 0) std::abort();
  }
  for (int i = 1; i <= kPatients; ++i) {
    core::Pacientes::table().clear();
    // 60,000 codes still fit the 16-bit field, whose largest value is 65,535.
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(i);
    char name[40];
    std::snprintf(name, sizeof name, "%c%c%c paciente %05u", 'A' + next() % 26, 'a' + next() % 26,
                  'a' + next() % 26, next() % 100000);
    core::PAC().Nombre = name;
    core::PAC().TipoDoc = "DNI";
    core::PAC().NroDoc = 20000000u + static_cast<std::uint32_t>(i);
    // Always between 1 and kLocalities, so each patient's locality exists.
    core::PAC().Cod_Postal = 1u + next() % kLocalities;
    core::PAC().Ant_Personales = "Sin antecedentes de relevancia.";
    if (core::Pacientes::table().add() != 0) std::abort();
  }
  for (int i = 1; i <= kVisits; ++i) {
    core::Consultas::table().clear();
    core::CON().Cod_Consulta = static_cast<std::uint32_t>(i);
    // All 500 consultations belong to patient 1, the patient whose form the last benchmark opens.
    core::CON().Cod_Paciente = 1;
    core::CON().Fecha = 80000 + i;
    core::CON().Motivo = "Control " + std::to_string(i);
    core::CON().Notas = "{\\rtf1\\ansi Paciente estable, {\\b sin cambios}.\\par}";
    if (core::Consultas::table().add() != 0) std::abort();
  }
  if (rt::commitTransaction() != 0) std::abort();
}

// Runs the patient list; `inside` runs once it is open and answers seconds.
double withList(const std::function<double(practice::PatientList&)>& inside) {
  // Set by `inside` on the list's thread and read here once `runOnThread` returns.
  double seconds = 0;
  rt::testing::runOnThread(
      [&] {
        rt::testing::WindowScript script;
        // The handler runs once the window with this title is open. It times `inside`, then closes
        // the list so that `Run` returns.
        script.on("Archivo de Pacientes:", [&](rt::WindowDriver& w) {
          seconds = inside(static_cast<practice::PatientList&>(w));
          w.post(rt::event::Accepted, w.control("?CLOSE"));
        });
        practice::PatientList list;
        list.Run();
      },
      std::chrono::minutes(5));
  return seconds;
}

void BM_OpenPatientList(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    // Set on the list's thread just before the list is built. The handler reads it when the window
    // first shows, so only the opening is measured.
    Clock::time_point start;
    double opened = 0;
    rt::testing::runOnThread([&] {
      rt::testing::WindowScript script;
      script.on("Archivo de Pacientes:", [&](rt::WindowDriver& w) {
        opened = since(start);
        w.post(rt::event::Accepted, w.control("?CLOSE"));
      });
      start = Clock::now();
      practice::PatientList list;
      list.Run();
    });
    state.SetIterationTime(opened);
  }
}
BENCHMARK(BM_OpenPatientList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_HandOverEveryPatient(benchmark::State& state) {
  fill();
  std::size_t rows = 0;
  // The export window is replaced by a procedure that only counts the rows handed to it. `rows` is
  // what the counter reports after each iteration.
  rt::registerProcedure(core::kExportWindow, [&rows](const rt::ProcedureArgs&) {
    rows = core::allExportRows(*core::currentExportHandOver()->rows, 1).rows.size();
    return 0;
  });
  for (auto _ : state) {
    state.SetIterationTime(withList([](practice::PatientList& list) {
      const auto start = Clock::now();
      // Only the hand-over is timed; opening and closing the list fall outside it.
      core::PrepararExportacion(list.browser(), practice::patientListExport(), list.window());
      return since(start);
    }));
    state.counters["rows"] = static_cast<double>(rows);
  }
}
BENCHMARK(BM_HandOverEveryPatient)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LocalityKeystroke(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    double seconds = 0;
    rt::testing::runOnThread([&] {
      // The relation is opened before the clock starts and closed after it stops, so neither
      // counts toward the keystroke time.
      core::relate(core::Localidades::def()).open();
      const auto start = Clock::now();
      // 26 prefixes, "Ba" to "Bz", each a second keystroke after "B". The total is divided by 26
      // to give one keystroke's average.
      for (char c = 'a'; c <= 'z'; ++c) {
        // Keeps the type-ahead's result from being optimised away.
        benchmark::DoNotOptimize(core::CompletarLocalidad(std::string("B") + c, 2, false));
      }
      seconds = since(start) / 26;
      core::relate(core::Localidades::def()).close();
    });
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_LocalityKeystroke)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

void BM_OpenFormWith500Consultations(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    Clock::time_point start;
    double opened = 0;
    int shown = 0;
    rt::testing::runOnThread([&] {
      rt::testing::WindowScript script;
      script.on("Actualizando un registro de Pacientes", [&](rt::WindowDriver& w) {
        opened = since(start);
        // How many consultation rows the form's history shows when it first appears.
        shown = static_cast<practice::PatientForm&>(w).history()->RecordsInView();
        // The handler cancels the form so that nothing is saved and each iteration finds the same
        // record.
        w.post(rt::event::Accepted, w.control("?CANCEL"));
      });
      // Positions the patients' table on patient 1, the patient with the 500 consultations, before
      // the form opens; the fetch result is not checked.
      core::PAC().Cod_Paciente = 1;
      static_cast<void>(core::Pacientes::table().fetch(core::Pacientes::PAS_001));
      start = Clock::now();
      // The form opens as a change of that record, which is why its title reads "Actualizando un
      // registro".
      rt::ThreadRequest() = core::request::Change;
      practice::FormularioPacientes();
    });
    state.SetIterationTime(opened);
    state.counters["rows shown"] = shown;
  }
}
BENCHMARK(BM_OpenFormWith500Consultations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Before the benchmarks run, the setup registers the table managers and the thread routines that
  // the windows rely on.
  return bench::runWindowBenchmarks(argc, argv, [] {
    core::registerTableManagers();
    core::installThreadRoutines();
  });
}
