// The consultation form and the notes pass: opening and saving a
// consultation whose notes come near the 25,000-character limit, moving
// through 200 consultations of one patient on the second tab, and the
// length pass over 100,000 consultations.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QTabWidget>
#include <QTableView>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "core/frame/activity_log.h"
#include "core/frame/program_startup.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"
#include "practice/consultation_form.h"
#include "practice/notes_length_pass.h"

namespace {

using Clock = std::chrono::steady_clock;
// Consultations the notes pass walks; the practice is rebuilt with them in each iteration, outside
// the timed part.
constexpr int kPassRecords = 100000;

// Seconds elapsed on the steady clock, as a double, ready for SetIterationTime.
double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::filesystem::path freshFolder(const char* name) { return bench::scratchFolder(name); }

// Rich-text notes of about `characters` characters of markup.
std::string longNotes(std::size_t characters) {
  // The loop appends 57-character paragraphs while 60 more would still fit, so with the closing
  // brace the markup ends between 59 and 3 characters under `characters`: for 1,000 it is 941 to
  // 997 long.
  std::string markup = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  while (markup.size() + 60 < characters)
    markup += "Paciente estable, {\\b sin cambios} en la medicacion.\\par ";
  return markup + "}";
}

// Each call closes the previous benchmark's tables and database and deletes its folder before
// opening a new one, so each benchmark starts from an empty practice; the static path remembers
// which folder to delete.
void openPractice(const char* name) {
  static std::filesystem::path current;
  if (!current.empty()) {
    core::closeAllTables();
    rt::closeDatabase();
    std::filesystem::remove_all(current);
  }
  current = freshFolder(name);
  // Any failure to open the database or its tables ends the run.
  if (core::openPracticeDatabase(current) != 0 || core::openAllTables() != 0) std::abort();
  core::BuildArchivoLog();
}

// The consultations of `count` visits, over one patient per 200 of them;
// the patients and consultation type 1 they name are stored too, so the
// consultation form accepts them as they are.
void addVisits(int count, std::size_t notes) {
  const std::string markup = longNotes(notes);
  // One patient for every 200 consultations, at least one: 200 visits give 1 patient, 100,000 give
  // 500.
  const int patients = std::max(1, count / 200);
  // Every write below sits in this one transaction, committed at the end; any failed add ends the
  // run.
  rt::beginTransaction();
  core::TiposConsultas::table().clear();
  core::TIC().Cod_TipoConsulta = 1;
  // Type 1 is added only when the lookup by TIC01 does not find it.
  if (core::TiposConsultas::table().fetch(core::TiposConsultas::TIC01) != rt::Fetch::Found) {
    core::TIC().Descripcion = "Consulta";
    if (core::TiposConsultas::table().add() != 0) std::abort();
  }
  for (int p = 1; p <= patients; ++p) {
    core::Pacientes::table().clear();
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(p);
    core::PAC().Nombre = "Paciente " + std::to_string(p);
    if (core::Pacientes::table().add() != 0) std::abort();
  }
  for (int i = 1; i <= count; ++i) {
    core::Consultas::table().clear();
    core::CON().Cod_Consulta = static_cast<std::uint32_t>(i);
    // Consultations go round the patients in turn: with 500 patients, consultation 501 belongs to
    // patient 1 again; with 200 visits, all of them belong to patient 1.
    core::CON().Cod_Paciente = 1 + (i - 1) % patients;
    core::CON().Fecha = 80000 + i;
    core::CON().Motivo = "Control " + std::to_string(i);
    core::CON().Cod_TipoConsulta = 1;
    // Notes of every third consultation start with three spaces, so one in three differs from the
    // others.
    core::CON().Notas = (i % 3 == 0 ? "   " : "") + markup;
    if (core::Consultas::table().add() != 0) std::abort();
  }
  if (rt::commitTransaction() != 0) std::abort();
}

// Times opening consultation 1 for changing and accepting it with OK, its notes about 200
// characters under the limit.
void BM_OpenAndSaveALongNote(benchmark::State& state) {
  openPractice("long-note");
  addVisits(1, practice::kNotesLimit - 200);
  for (auto _ : state) {
    double seconds = 0;
    // ran is false when the form does not close; the benchmark then stops with an error instead of
    // timing further.
    const bool ran = rt::testing::runOnThread([&] {
      rt::testing::WindowScript script;
      Clock::time_point start;
      // The script presses OK as soon as the form with this title appears, so FormularioConsultas
      // returns once the save is done.
      script.on("Actualizando un Registro de Consultas",
                [&](rt::WindowDriver& w) { rt::testing::click(w, "?OK"); });
      core::relate(core::Consultas::def()).open();
      core::CON().Cod_Consulta = 1;
      // Loads consultation 1 into the record buffer through its key before the form is called; the
      // fetch result is ignored because addVisits stored that record.
      static_cast<void>(core::Consultas::table().fetch(core::Consultas::CON01));
      start = Clock::now();
      rt::ThreadRequest() = core::request::Change;
      practice::FormularioConsultas(false);
      seconds = since(start);
      core::relate(core::Consultas::def()).close();
    });
    if (!ran) {
      state.SkipWithError("the form did not close: OK was refused");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_OpenAndSaveALongNote)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Times moving the selection over every row of the list on the second tab, then cancels the form.
void BM_Move200OtherConsultations(benchmark::State& state) {
  openPractice("others");
  addVisits(200, 2000);
  for (auto _ : state) {
    double seconds = 0;
    rt::testing::runOnThread([&] {
      rt::testing::WindowScript script;
      script.on("Actualizando un Registro de Consultas", [&](rt::WindowDriver& w) {
        auto& form = static_cast<practice::ConsultationForm&>(w);
        QTableView* list = form.others()->list();
        // Index 1 is the second tab, which holds the list that is walked.
        form.control<QTabWidget>("?CurrentTab")->setCurrentIndex(1);
        const auto start = Clock::now();
        for (int row = 0; row < form.others()->RecordsInView(); ++row) {
          list->setCurrentIndex(list->model()->index(row, 0));
          // Setting the current index alone is followed by a posted NewSelection, and
          // processEvents lets the form handle it before the next row, so each row's handling
          // falls inside the timing.
          form.post(rt::event::NewSelection, list);
          QApplication::processEvents();
        }
        seconds = since(start);
        // Cancel closes the form without saving, so the next iteration finds the records as they
        // were built.
        rt::testing::click(w, "?CANCEL");
      });
      core::relate(core::Consultas::def()).open();
      core::CON().Cod_Consulta = 1;
      static_cast<void>(core::Consultas::table().fetch(core::Consultas::CON01));
      rt::ThreadRequest() = core::request::Change;
      practice::FormularioConsultas(false);
      core::relate(core::Consultas::def()).close();
    });
    state.SetIterationTime(seconds);
  }
}
BENCHMARK(BM_Move200OtherConsultations)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The practice is rebuilt in every iteration with timing paused, and only the pass itself is
// timed.
void BM_NotesPass100000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    openPractice("pass");
    addVisits(kPassRecords, 300);
    state.ResumeTiming();
    practice::NotesPass pass;
    const auto start = Clock::now();
    // The thread is given ten minutes, as the pass goes over all 100,000 records.
    rt::testing::runOnThread(
        [&] {
          core::relate(core::Consultas::def()).open();
          pass = practice::passOverNotes();
          core::relate(core::Consultas::def()).close();
        },
        std::chrono::minutes(10));
    state.SetIterationTime(since(start));
    state.counters["rewritten"] = pass.rewritten;
  }
}
BENCHMARK(BM_NotesPass100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindowBenchmarks(argc, argv, [] {
    // The setup passed to runWindowBenchmarks registers the table managers and thread routines
    // before any benchmark opens a practice.
    core::registerTableManagers();
    core::installThreadRoutines();
  });
}
