// The consultation report of 10,000 consultations written as a PDF file:
// the whole run (timer-driven reading paced by time, lookups, bands,
// PDF), and the band engine with the PDF writer alone.
#include "practice/consultation_report.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "bench/consultation_practice.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/report_destination.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/ui/reports/report_engine.h"
#include "platform/ui/reports/report_output.h"
#include "platform/ui/windows/event_loop.h"

namespace {

using bench::kConsultations;

// The scratch folder named "report"; it holds both the practice the whole run reads and the
// engine.pdf the band benchmark writes.
std::filesystem::path folder() { return bench::scratchFolder("report"); }

// Both benchmarks call this, and the static flag makes it do its work only once per process, so
// the application and the practice are set up once and shared.
void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // The last argument 0 leaves a QT_QPA_PLATFORM already in the environment untouched, so a
  // display can be chosen from outside; otherwise Qt runs off-screen.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "bench_consultation_report";
  static char* argv[] = {name, nullptr};
  // argc and argv are static because QApplication keeps references to them for its whole life, and
  // the application lives until program exit.
  static QApplication app(argc, argv);
  // The report runs on a thread of its own, which gets its table managers.
  core::registerTableManagers();
  core::installThreadRoutines();
  // The practice opens only after the table managers and thread routines are installed, and in the
  // same folder the band benchmark writes to.
  bench::openConsultationPractice(folder());
}

void ConsultationReportToPdf(benchmark::State& state) {
  prepare();
  for (auto _ : state) {
    GLO::ModoListado = "P";
    // Written by the report's thread and polled here; the loop below returns only once the closure
    // has set it, after the report has finished.
    bool ended = false;
    // The report runs on a thread started by rt::start while this thread keeps processing Qt
    // events, which the report's windows and timers need.
    rt::start([&ended] {
      practice::runReporteConsultas("", "");
      ended = true;
    });
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // The listing's windows go now, as the program's event loop lets them go,
    // not in the application's destruction at exit.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Each iteration counts kConsultations items, so items per second is consultations per second of
  // wall time.
  state.SetItemsProcessed(state.iterations() * kConsultations);
  // kIsIterationInvariantRate multiplies by the iterations and divides by the time: 3 iterations
  // of 10,000 over 6 s give 5,000 records/s.
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kConsultations),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ConsultationReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The same listing built by hand: one header label and a detail band of four fields printed once
// per consultation, with no table reads and no thread.
void BandEngineToPdf(benchmark::State& state) {
  prepare();
  // Built once, outside the loop, so creating the font is not timed.
  const QFont font = rt::reportFont("Arial", 10);
  for (auto _ : state) {
    rt::ReportEngine engine;
    engine.header.height = 400;
    engine.header.label(0, 0, 5000, 300, "Reporte de Consultas (Filtrado)", font);
    rt::ReportBand detail;
    detail.height = 180;
    // The last field's lambda captures n by reference, so its text follows the loop's current
    // count at the time the engine evaluates the field.
    int n = 0;
    detail.text(
        0, 10, 1719, 170, [] { return std::string("Paciente de prueba 123"); }, font);
    detail.text(
        1823, 10, 781, 170, [] { return std::string("4555-1123"); }, font);
    detail.text(
        3646, 10, 625, 170, [] { return std::string("70123"); }, font, "@d17");
    detail.text(
        4427, 10, 2865, 170, [&n] { return "Control de rutina " + std::to_string(n); }, font);
    for (n = 0; n < kConsultations; ++n) engine.print(detail);
    // takePages hands the collected pages to writePdf, and engine.pdf is overwritten at every
    // iteration.
    rt::writePdf(engine.takePages(), QString::fromStdString((folder() / "engine.pdf").string()),
                 {});
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kConsultations),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BandEngineToPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
