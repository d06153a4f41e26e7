// The clinical listings on a large practice: one patient's history of 300
// consultations with 5,000-character notes among 200,000 consultations
// written as a PDF (pages per second), the patient listing of 50,000
// patients as a PDF, and opening the consultation list with its patient
// combo over 65,000 patients.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/report_destination.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/pdf_probe.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"
#include "practice/consultation_list.h"
#include "practice/history_report.h"
#include "practice/name_chooser.h"
#include "practice/patient_reports.h"

namespace {

constexpr int kPatients = 65000;
constexpr int kListedPatients = 50000;  // active ones, the listing's filter
constexpr int kConsultations = 200000;
constexpr int kHistoryVisits = 300;
constexpr int kHistoryPatient = 4321;
using Clock = std::chrono::steady_clock;

// Answers seconds, not milliseconds, because SetIterationTime in BM_OpenConsultationList takes
// seconds.
double since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The one folder the data, the PDF output and VARNETA_WINDIR all share, so fill() and main() must
// both go through it.
std::filesystem::path dataFolder() { return bench::scratchFolder("listings"); }

// A note of about 5,000 characters of rich text.
std::string longNote(int n) {
  // The rich-text header, then repeated paragraphs until the text reaches 5,000 characters; the
  // closing brace is added after the loop, so the note ends a little over that size.
  std::string note = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  while (note.size() < 5000) {
    note += "Evoluci\\'f3n " + std::to_string(n) +
            ": paciente estable, {\\b sin cambios} en la medicaci\\'f3n; se indica control.\\par ";
  }
  return note + "}";
}

void fill() {
  // The data is built once per process and shared by every benchmark here; later calls return at
  // once.
  static bool filled = false;
  if (filled) return;
  filled = true;
  // The working folder is changed before captureWorkingFolder, so the captured folder is the data
  // folder.
  std::filesystem::current_path(dataFolder());
  rt::captureWorkingFolder();
  if (core::openPracticeDatabase(dataFolder()) != 0 || core::openAllTables() != 0) std::abort();
  // One transaction around every insert, committed and checked at the end, so the load does not
  // commit row by row.
  rt::beginTransaction();
  // A fixed seed for a linear congruential step, so names, postal codes and dates come out the
  // same on every run.
  unsigned seed = 777;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // Postal codes 1 to 200, the same range that 1 + next() % 200 gives each patient below.
  for (int i = 1; i <= 200; ++i) {
    core::Localidades::table().clear();
    core::LOC().Cod_Postal = static_cast<std::uint32_t>(i);
    core::LOC().NombreLocalidad = "Localidad " + std::to_string(i);
    if (core::Localidades::table().add() != 0) std::abort();
  }
  // Codes run from 1 to kPatients, and 65,000 still fits the 16-bit Cod_Paciente cast.
  for (int i = 1; i <= kPatients; ++i) {
    core::Pacientes::table().clear();
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(i);
    char name[40];
    // Three random letters lead each name, so ordering by name is not ordering by code.
    std::snprintf(name, sizeof name, "%c%c%c paciente %05u", 'A' + next() % 26, 'a' + next() % 26,
                  'a' + next() % 26, next() % 100000);
    core::PAC().Nombre = name;
    core::PAC().Direccion = "Calle " + std::to_string(i);
    core::PAC().Telefono = "4555-" + std::to_string(i % 10000);
    core::PAC().Cod_Postal = 1u + next() % 200;
    core::PAC().Fecha_Nacim = 60000 + static_cast<int>(next() % 20000);
    // Patients above kListedPatients are marked inactive, which leaves exactly 50,000 for the
    // listing's "(PAC:Inactivo = 0)" filter.
    core::PAC().Inactivo = i > kListedPatients ? 1 : 0;
    if (core::Pacientes::table().add() != 0) std::abort();
  }
  for (int i = 1; i <= kConsultations; ++i) {
    core::Consultas::table().clear();
    core::CON().Cod_Consulta = static_cast<std::uint32_t>(i);
    // 200000 / 300 is 666 in integer division, and the multiples of 666 up to 200,000 are 666 to
    // 199,800, which gives 300 long-note consultations.
    const bool history = i % (kConsultations / kHistoryVisits) == 0;
    core::CON().Cod_Paciente =
        static_cast<std::uint16_t>(history ? kHistoryPatient : 1 + next() % kPatients);
    core::CON().Fecha = 75000 + static_cast<int>(next() % 8000);
    core::CON().Motivo = "Control " + std::to_string(i);
    core::CON().Notas = history ? longNote(i) : "{\\rtf1\\ansi Sin novedad.\\par}";
    if (core::Consultas::table().add() != 0) std::abort();
  }
  if (rt::commitTransaction() != 0) std::abort();
  GLO::UsuarioSistema = "Consultorio Central";
  // Stands in for the report's parameter window: it settles the destination and completes, so a
  // listing runs without waiting on a user.
  rt::registerProcedure("VentanaParametrosListado", [](const rt::ProcedureArgs&) {
    core::settleReportDestination();
    return rt::kCompleted;
  });
}

int pagesOf(const std::filesystem::path& pdf) {
  // Reads the "Pages" field of the PDF's info; atoi answers 0 when the field is missing.
  return std::atoi(rt::testing::infoField(rt::testing::pdfInfo(pdf.string()), "Pages").c_str());
}

void BM_HistoryOf300LongConsultations(benchmark::State& state) {
  fill();
  const std::filesystem::path pdf = dataFolder() / "PDF" / "Listado de Historia Clínica.PDF";
  int pages = 0;
  for (auto _ : state) {
    GLO::ModoListado = "P";
    rt::testing::runOnThread([] { practice::runReporteHistoriaClinicaFiltrada(kHistoryPatient); },
                             std::chrono::minutes(10));
    // Each run overwrites the same file, so the count kept is the last run's.
    pages = pagesOf(pdf);
  }
  state.counters["pages"] = pages;
  // An iteration-invariant rate is multiplied by the iterations and divided by the total time,
  // which turns pages per run into pages per second.
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(pages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_HistoryOf300LongConsultations)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

void BM_PatientListingOf50000(benchmark::State& state) {
  fill();
  const std::filesystem::path pdf = dataFolder() / "PDF" / "Listado de Pacientes.PDF";
  int pages = 0;
  for (auto _ : state) {
    GLO::ModoListado = "P";
    rt::testing::runOnThread(
        [] { practice::runReportePacientes("(PAC:Inactivo = 0)", "+PAC:Nombre"); },
        std::chrono::minutes(10));
    pages = pagesOf(pdf);
  }
  state.counters["pages"] = pages;
  state.counters["patients/s"] = benchmark::Counter(static_cast<double>(kListedPatients),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PatientListingOf50000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_OpenConsultationList(benchmark::State& state) {
  fill();
  for (auto _ : state) {
    Clock::time_point start;
    double opened = 0;
    int names = 0;
    rt::testing::runOnThread([&] {
      rt::testing::WindowScript script;
      // The script runs once the list window is up: it takes the elapsed time and the number of
      // patients the combo has loaded, then posts Accepted on the close control so that
      // ExaminarConsultas returns.
      script.on("Examinando el archivo de  Consultas", [&](rt::WindowDriver& w) {
        opened = since(start);
        names = static_cast<practice::ConsultationList&>(w).patients().loaded();
        w.post(rt::event::Accepted, w.control("?CLOSE"));
      });
      // Set on the window thread just before the call, so the time covers only opening the list.
      start = Clock::now();
      practice::ExaminarConsultas();
    });
    state.SetIterationTime(opened);
    state.counters["names loaded"] = names;
  }
}
BENCHMARK(BM_OpenConsultationList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // Set before any benchmark runs, with overwrite on, so the window layer uses the data folder.
  setenv("VARNETA_WINDIR", dataFolder().c_str(), 1);
  return bench::runWindowBenchmarks(argc, argv, [] {
    core::registerTableManagers();
    core::installThreadRoutines();
  });
}
