// What a listing and an export cost on a practice at full size (65,535
// patients, 500,000 consultations): the patient listing of every patient
// written as a PDF, beside QPdfWriter drawing the same items with the same
// fonts, each with the pages of memory the process had to be given meanwhile
// (its page faults) and the peak of its memory;
// and the export of every consultation of the consultation list ("Todas las
// Citas") to a spreadsheet (also to the open spreadsheet and to text), with
// the peak of the process's memory during it, and beside its gap the
// machine's own (window_gap.h) and what it read from the disk; the export
// also with the disk kept busy by another program and the data files out of
// the file cache (busy_disk.h), and to text beside another workstation
// committing a consultation every 10 to 50 ms (committing_workstation.h),
// with what that workstation's saves took meanwhile; and how long taking
// the numbers of every consultation in date order keeps the file.
// Each reports the largest gap of the window thread meanwhile; each runs
// three times (the medians are the figures), the runs of all mixed.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_main.h"
#include "bench/busy_disk.h"
#include "bench/committing_workstation.h"
#include "bench/full_size_practice.h"
#include "bench/process_memory.h"
#include "bench/window_gap.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/export_handover.h"
#include "core/shapes/report_destination.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_managers.h"
#include "output/register_procedures.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/data/view.h"
#include "platform/ui/reports/report_pages.h"
#include "platform/ui/testing/pdf_probe.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/consultation_list.h"
#include "practice/patient_reports.h"

namespace {

void prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  bench::openFullSizePractice();
  GLO::UsuarioSistema = "Consultorio Central";
  GLO::DirectorioExportacion = "Exportados";
  rt::registerProcedure("VentanaParametrosListado", [](const rt::ProcedureArgs&) {
    core::settleReportDestination();
    return rt::kCompleted;
  });
}

// The pages of memory the process has had to be given so far (minor faults).
long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

int pagesOf(const std::filesystem::path& pdf) {
  return std::atoi(rt::testing::infoField(rt::testing::pdfInfo(pdf.string()), "Pages").c_str());
}

void BM_PatientListingToPdf(benchmark::State& state) {
  prepare();
  const std::filesystem::path pdf =
      bench::openFullSizePractice() / "PDF" / "Listado de Pacientes.PDF";
  bench::WindowGapMeter gap;
  double largestGap = 0;
  int pages = 0;
  long faults = 0;
  double peak = 0;
  for (auto _ : state) {
    GLO::ModoListado = "P";
    bench::resetPeakMemory();
    const long faultsBefore = minorFaults();
    gap.start();
    rt::testing::runOnThread([] { practice::runReportePacientes("", "+PAC:Nombre"); },
                             std::chrono::minutes(10));
    largestGap = std::max(largestGap, gap.stop());
    faults = minorFaults() - faultsBefore;
    peak = bench::statusMiB("VmHWM:");
    pages = pagesOf(pdf);
  }
  state.counters["pages"] = pages;
  state.counters["page_faults"] = faults;
  state.counters["peak_MiB"] = peak;
  state.counters["largest_gap_ms"] = largestGap;
}
BENCHMARK(BM_PatientListingToPdf)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

// The peer: the same items drawn by QPdfWriter with the same fonts, on the
// window thread: each page's header (the practice, the date, the title, the
// page number, the six column headings and the line under them) and fifty
// patients a page in six columns, each patient's cover and locality read
// as the listing reads them, the birth date shown as the listing shows it.
// The paper (Letter, no margins), the line's pen and the texts' flags (one
// line, never clipped) are the listing's own.
void BM_PeerQPdfWriterSameItems(benchmark::State& state) {
  prepare();
  const std::filesystem::path pdf = bench::openFullSizePractice() / "PDF" / "peer.pdf";
  const QFont big = rt::reportFont("Arial", 14, true);
  const QFont plain = rt::reportFont("Arial", 10);
  const QFont headings = rt::reportFont("Arial Monospaced 03", 10, true);
  const QFont lines = rt::reportFont("Arial Monospaced 04", 10);
  const rt::Picture date = rt::parsePicture("@d17");
  struct Column {
    int at, width;
    const char* heading;
  };
  const Column columns[] = {{0, 1573, "Apellido y Nombre"}, {1635, 1490, "Dirección"_cp},
                            {3187, 1302, "Localidad"},      {4552, 781, "Telefono"},
                            {5396, 781, "Cobertura"},       {6250, 625, "F. Nac."}};
  constexpr int kBody = 7500, kRowsAPage = 50, kHeader = 900, kRow = 180;
  constexpr int kFlags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
  auto text = [](std::string_view cp1252) { return rt::toQString(rt::clip(cp1252)); };
  int pages = 0;
  long faults = 0;
  double peak = 0;
  for (auto _ : state) {
    bench::resetPeakMemory();
    const long faultsBefore = minorFaults();
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(1200);
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setPageSize(QPageSize(QSizeF(8.5, 11), QPageSize::Inch));
    QPainter painter(&writer);
    const double scale = writer.resolution() / 1000.0;
    painter.scale(scale, scale);
    painter.translate(500, 500);
    const QString today = text(rt::format(std::to_string(rt::today()), date));
    int row = kRowsAPage;
    pages = 0;
    rt::Table& patients = core::Pacientes::table();
    patients.setToStart(core::Pacientes::PAS_002);
    while (patients.next() == rt::Step::Record) {
      if (row == kRowsAPage) {
        if (pages > 0) writer.newPage();
        ++pages;
        row = 0;
        painter.setFont(big);
        painter.drawText(QRectF(0, 0, 5156, 260), Qt::AlignLeft | kFlags,
                         text(GLO::UsuarioSistema));
        painter.drawText(QRectF(0, 300, kBody - 1800, 260), Qt::AlignLeft | kFlags,
                         "Reporte de Pacientes");
        painter.setFont(plain);
        painter.drawText(QRectF(kBody - 1700, 40, 600, 200), Qt::AlignLeft | kFlags, "Fecha:");
        painter.drawText(QRectF(kBody - 1100, 40, 1100, 200), Qt::AlignRight | kFlags, today);
        painter.drawText(QRectF(kBody - 1700, 340, 600, 200), Qt::AlignLeft | kFlags, "Pag.:");
        painter.drawText(QRectF(kBody - 1100, 340, 1100, 200), Qt::AlignRight | kFlags,
                         QString::number(pages));
        painter.setFont(headings);
        for (const Column& c : columns) {
          painter.drawText(QRectF(c.at, 640, c.width, 200), Qt::AlignLeft | kFlags,
                           text(c.heading));
        }
        painter.setPen(QPen(Qt::black, 10));
        painter.drawLine(QLineF(0, 860, kBody, 860));
        painter.setPen(Qt::black);
        painter.setFont(lines);
      }
      core::Coberturas_Medicas::table().clear();
      core::COB().Cod_Cobertura = core::PAC().Cod_Cobertura;
      if (core::Coberturas_Medicas::table().fetch(core::Coberturas_Medicas::COB_001) !=
          rt::Fetch::Found)
        core::Coberturas_Medicas::table().clear();
      core::Localidades::table().clear();
      core::LOC().Cod_Postal = core::PAC().Cod_Postal;
      if (core::Localidades::table().fetch(core::Localidades::LOC01) != rt::Fetch::Found)
        core::Localidades::table().clear();
      const QString values[] = {text(std::string(core::PAC().Nombre)),
                                text(std::string(core::PAC().Direccion)),
                                text(std::string(core::LOC().NombreLocalidad)),
                                text(std::string(core::PAC().Telefono)),
                                text(std::string(core::COB().Descripcion)),
                                text(rt::format(std::to_string(core::PAC().Fecha_Nacim), date))};
      const int top = kHeader + row * kRow + 10;
      for (std::size_t c = 0; c < std::size(columns); ++c) {
        painter.drawText(QRectF(columns[c].at, top, columns[c].width, 170), Qt::AlignLeft | kFlags,
                         values[c]);
      }
      ++row;
    }
    painter.end();
    faults = minorFaults() - faultsBefore;
    peak = bench::statusMiB("VmHWM:");
  }
  state.counters["pages"] = pages;
  state.counters["page_faults"] = faults;
  state.counters["peak_MiB"] = peak;
}
BENCHMARK(BM_PeerQPdfWriterSameItems)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

// The export's kinds by their buttons: the spreadsheet (the table's row),
// the open spreadsheet and plain text.
struct ExportKind {
  const char* button;
  const char* extension;
};
constexpr ExportKind kExportKinds[] = {
    {"?EXCEL", ".xlsx"}, {"?OFFICE", ".ods"}, {"?ASCII", ".txt"}};

// The second argument 1: with the disk kept busy by another program and the
// data files' pages out of the file cache; 2: beside another workstation
// saving.
void BM_ExportEveryConsultation(benchmark::State& state) {
  prepare();
  const ExportKind kind = kExportKinds[state.range(0)];
  const bool diskBusy = state.range(1) == 1;
  const bool besideWriter = state.range(1) == 2;
  state.SetLabel(std::string(kind.extension) + (diskBusy       ? " disk busy"
                                                : besideWriter ? " beside a writer"
                                                               : ""));
  std::optional<bench::BusyDisk> busy;
  if (diskBusy) busy.emplace(bench::openFullSizePractice());
  const std::filesystem::path file = bench::openFullSizePractice() / "Exportados" /
                                     (std::string("ExaminarConsultas8") + kind.extension);
  bench::WindowGapMeter gap;
  double largestGap = 0, machineGap = 0, diskRead = 0, stalls = 0, peak = 0, before = 0;
  bench::SavesTaken saves;
  bool savesFailed = false;
  std::chrono::steady_clock::time_point exportStart, exportEnd;
  for (auto _ : state) {
    std::filesystem::remove(file);
    // Started before the list opens: while the windows' thread waits for it
    // to start, the list's read would keep its saves waiting.
    std::optional<bench::CommittingWorkstation> writer;
    if (besideWriter) writer.emplace(bench::openFullSizePractice());
    rt::testing::runOnThread(
        [&] {
          rt::testing::WindowScript script;
          script.on("Examinando el archivo de  Consultas", [&](rt::WindowDriver& w) {
            auto& list = static_cast<practice::ConsultationList&>(w);
            list.TodasLasCitas = 1;
            list.AplicarFiltrosConsultas();
            before = bench::statusMiB("VmRSS:");
            bench::resetPeakMemory();
            if (diskBusy) bench::dropFromFileCache(bench::openFullSizePractice());
            gap.start();
            exportStart = std::chrono::steady_clock::now();
            core::PrepararExportacion(list.browser(), practice::consultationListExport(),
                                      list.window());
            exportEnd = std::chrono::steady_clock::now();
            largestGap = std::max(largestGap, gap.stop());
            machineGap = std::max(machineGap, gap.machineGapMs());
            diskRead = std::max(diskRead, gap.diskReadMB());
            stalls = std::max(stalls, gap.reclaimStallsDuring());
            peak = std::max(peak, bench::statusMiB("VmHWM:"));
            w.post(rt::event::Accepted, w.control("?CLOSE"));
          });
          // The export window takes the list's title.
          script.on("Examinando el archivo de  Consultas", [&kind](rt::WindowDriver& w) {
            w.control<QCheckBox>("?L:PREVIEW")->setChecked(false);
            w.post(rt::event::Accepted, w.control(kind.button));
            w.post(rt::event::Accepted, w.control("?SALIR"));
          });
          practice::ExaminarConsultas();
        },
        std::chrono::minutes(10));
    if (writer) {
      // The saves that began while the export ran.
      const bench::SavesTaken taken = writer->stop(exportStart, exportEnd);
      savesFailed = savesFailed || writer->failed();
      saves.add(taken);
    }
  }
  state.counters["rows"] = bench::fullRows();
  state.counters["file_MB"] =
      std::filesystem::exists(file) ? std::filesystem::file_size(file) / 1e6 : 0;
  state.counters["rss_before_MiB"] = before;
  state.counters["peak_MiB"] = peak;
  state.counters["largest_gap_ms"] = largestGap;
  state.counters["machine_gap_ms"] = machineGap;
  state.counters["disk_read_MB"] = diskRead;
  state.counters["reclaim_stalls"] = stalls;
  if (besideWriter) {
    if (savesFailed) state.SkipWithError("the other workstation could not save");
    saves.report(state);
  }
}
BENCHMARK(BM_ExportEveryConsultation)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Args({2, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

// The one read of the file an export or a listing of every consultation
// makes before it reads them by number a slice at a time: the numbers of
// every consultation taken in date order (the list's and the listing's),
// the file's pages in the file cache; the time it keeps the file.
void BM_ConsultationNumbersTaken(benchmark::State& state) {
  prepare();
  std::int64_t taken = 0;
  for (auto _ : state) {
    rt::testing::runOnThread(
        [&] {
          core::relate(core::Consultas::def()).open();
          {
            rt::View view(core::Consultas::def(), core::Consultas::CON05);
            const auto start = std::chrono::steady_clock::now();
            taken = view.takeNumbers().number().value_or(-1);
            state.SetIterationTime(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
          }
          core::relate(core::Consultas::def()).close();
        },
        std::chrono::minutes(10));
  }
  state.counters["numbers"] = static_cast<double>(taken);
  if (taken != bench::fullRows()) state.SkipWithError("not every consultation's number");
}
BENCHMARK(BM_ConsultationNumbersTaken)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->UseManualTime();

// The peer of the spreadsheet export: a C program on libxlsxwriter and
// SQLite alone, answering the same join and writing the same cells, run as
// a process of its own beside the export in the same run (its start-up, a
// millisecond, included).
void BM_PeerLibxlsxwriterSameJoin(benchmark::State& state) {
  prepare();
  const std::filesystem::path folder = bench::openFullSizePractice();
  const std::filesystem::path file = folder / "Exportados" / "peer.xlsx";
  // The runs are mixed: the peer may come before any export made the folder.
  std::filesystem::create_directories(file.parent_path());
  const std::string command = std::string(VARNETA_BENCH_XLSX_PEER) + " '" +
                              (folder / "Varneta.dat").string() + "' '" + file.string() + "'";
  for (auto _ : state) {
    std::filesystem::remove(file);
    if (std::system(command.c_str()) != 0) state.SkipWithError("the peer did not write its file");
  }
  state.counters["file_MB"] =
      std::filesystem::exists(file) ? std::filesystem::file_size(file) / 1e6 : 0;
}
BENCHMARK(BM_PeerLibxlsxwriterSameJoin)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The runs of all the benchmarks are mixed in a random order, so that a
  // load on the machine meanwhile falls on the listing and its peer alike; a
  // flag given on the command line still decides.
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleaved);
  const int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  return bench::runWindowBenchmarks(count, args.data(), [] {
    core::registerTableManagers();
    core::installThreadRoutines();
    output::registerProcedures();
  });
}
