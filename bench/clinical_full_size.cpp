// The clinical waits of a practice at full size, each beside its peer read
// straight from the same data file by SQL: the consultation listing of one
// month written as a PDF (beside the month's rows by SQL), one patient's
// consultations of every date in the consultation list (beside the rows of
// the patient-and-date key), "Todas las Citas" ticked in that list (beside
// its first rows by SQL), and the code of a new consultation and of a new
// appointment (beside max() through the key). Every benchmark reports the
// longest the window thread went unanswered; the listing also reports where
// its progress bar ended, how long it took to its first record and from its
// last one, and beside its gap the machine's own (window_gap.h) and what it
// read from the disk, also with the disk kept busy by another program and
// the data files out of the file cache (busy_disk.h).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QEvent>
#include <QTableView>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "bench/bench_main.h"
#include "bench/busy_disk.h"
#include "bench/committing_workstation.h"
#include "bench/full_size_practice.h"
#include "bench/sqlite_answer.h"
#include "bench/window_gap.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/shapes/report_destination.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_managers.h"
#include "core/testing/probed_window.h"
#include "platform/base/procedures.h"
#include "platform/data/database.h"
#include "platform/ui/testing/window_test_kit.h"
#include "practice/consultation_list.h"
#include "practice/consultation_report.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The month of the listing: the thirty days after the ten years' middle.
constexpr std::int32_t kMonthFrom = bench::kFirstDay + bench::kDays / 2;
constexpr std::int32_t kMonthTo = kMonthFrom + 29;
// A patient of the consultation in the middle of the ten years.
int patientInTheMiddle() {
  return 1 + static_cast<int>(static_cast<std::int64_t>(bench::fullRows() / 2) * 7919 %
                              bench::kFullPatients);
}

// The practice's data file opened by SQLite alone, read-only: the peers.
class PlainReader {
 public:
  PlainReader() {
    const std::filesystem::path file = bench::openFullSizePractice() / "Varneta.dat";
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      std::abort();
  }
  ~PlainReader() { sqlite3_close(db_); }
  // Steps the query to its end; answers the rows.
  long long rows(const std::string& sql) { return bench::answerToTheEnd(db_, sql).rows; }

 private:
  sqlite3* db_ = nullptr;
};

std::string tableName(const rt::TableDef& def) { return "\"" + def.storage().storageName + "\""; }
std::string column(const rt::TableDef& def, const char* field) {
  return "\"" + def.fields[def.fieldIndex(field)].column + "\"";
}

void setUpPractice() {
  bench::openFullSizePractice();
  GLO::UsuarioSistema = "Consultorio Central";
  rt::registerProcedure("VentanaParametrosListado", [](const rt::ProcedureArgs&) {
    core::settleReportDestination();
    return rt::kCompleted;
  });
}

// A peer: the query stepped to its end by SQLite alone, its rows counted.
void runPeer(benchmark::State& state, const std::string& query) {
  setUpPractice();
  PlainReader sql;
  long long rows = 0;
  for (auto _ : state) rows = sql.rows(query);
  state.counters["rows"] = static_cast<double>(rows);
}

// The listing with the moments it printed its first and its last record.
class TimedListing : public practice::ConsultationReport {
 public:
  using ConsultationReport::ConsultationReport;
  Clock::time_point firstPrinted, lastPrinted;

 protected:
  void printRecord(rt::ReportEngine& report) override {
    lastPrinted = Clock::now();
    if (firstPrinted == Clock::time_point{}) firstPrinted = lastPrinted;
    ConsultationReport::printRecord(report);
  }
};

// Arg 1: with the disk kept busy by another program and the data files'
// pages out of the file cache at each run; 2: beside another workstation
// committing a consultation every 10 to 50 ms, with what its saves took.
void BM_MonthListingToPdf(benchmark::State& state) {
  setUpPractice();
  const bool diskBusy = state.range(0) == 1;
  const bool besideWriter = state.range(0) == 2;
  if (diskBusy) state.SetLabel("disk busy");
  if (besideWriter) state.SetLabel("beside a writer");
  bench::SavesTaken saves;
  std::optional<bench::BusyDisk> busy;
  if (diskBusy) busy.emplace(bench::openFullSizePractice());
  const std::string filter = "(CON:Fecha >= " + std::to_string(kMonthFrom) +
                             " AND CON:Fecha <= " + std::to_string(kMonthTo) + ")";
  bench::WindowGapMeter gap;
  double largestGap = 0, machineGap = 0, diskRead = 0, stalls = 0;
  int percentage = 0;
  double beforeFirst = 0, afterLast = 0;
  for (auto _ : state) {
    GLO::ModoListado = "P";
    double ms = 0;
    if (diskBusy) bench::dropFromFileCache(bench::openFullSizePractice());
    std::optional<bench::CommittingWorkstation> writer;
    if (besideWriter) writer.emplace(bench::openFullSizePractice());
    gap.start();
    rt::testing::runOnThread(
        [&] {
          TimedListing report(filter, "+CON:Fecha");
          const auto start = Clock::now();
          report.execute();
          ms = millisecondsSince(start);
          if (writer) {
            // The saves that began while the listing ran.
            const bench::SavesTaken taken = writer->stop(start, Clock::now());
            if (writer->failed()) state.SkipWithError("the other workstation could not save");
            saves.add(taken);
          }
          percentage = report.percentage();
          beforeFirst =
              std::chrono::duration<double, std::milli>(report.firstPrinted - start).count();
          afterLast = millisecondsSince(report.lastPrinted);
        },
        std::chrono::minutes(10));
    largestGap = std::max(largestGap, gap.stop());
    machineGap = std::max(machineGap, gap.machineGapMs());
    diskRead = std::max(diskRead, gap.diskReadMB());
    stalls = std::max(stalls, gap.reclaimStallsDuring());
    state.SetIterationTime(ms / 1000);
  }
  state.counters["gap_ms"] = largestGap;
  state.counters["machine_gap_ms"] = machineGap;
  state.counters["disk_read_MB"] = diskRead;
  state.counters["reclaim_stalls"] = stalls;
  state.counters["progress_pct"] = percentage;
  // Of the last run: up to the first record printed, and from the last one
  // to the end (the pages written as PDF).
  state.counters["first_ms"] = beforeFirst;
  state.counters["end_ms"] = afterLast;
  if (besideWriter) {
    saves.report(state);
  }
}
BENCHMARK(BM_MonthListingToPdf)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The consultations dated from `from` to `to` in the date key's order, and
// `tail` after it.
std::string consultationsDated(std::int32_t from, std::int32_t to, const std::string& tail = {}) {
  const rt::TableDef& con = core::Consultas::def();
  const std::string date = column(con, "CON:Fecha");
  return "SELECT * FROM " + tableName(con) + " WHERE " + date + " <> 0 AND " + date +
         " >= " + std::to_string(from) + " AND " + date + " <= " + std::to_string(to) +
         " ORDER BY " + date + tail;
}

void BM_MonthRowsBySql(benchmark::State& state) {
  runPeer(state, consultationsDated(kMonthFrom, kMonthTo));
}
BENCHMARK(BM_MonthRowsBySql)->Unit(benchmark::kMillisecond)->Iterations(3);

// Times a step of the consultation list at each iteration, from its start to
// its call of the `done` it is given, with the largest gap of the window
// thread meanwhile and the rows the list then holds.
using ListStep =
    std::function<void(practice::ConsultationList&, const std::function<void()>& done)>;
void timeListStep(benchmark::State& state, const ListStep& step) {
  setUpPractice();
  bench::WindowGapMeter gap;
  double largestGap = 0;
  int rows = 0;
  for (auto _ : state) {
    double ms = 0;
    rt::testing::runOnThread(
        [&] {
          core::testing::Probed<practice::ConsultationList> list;
          list.probe([&](practice::ConsultationList& l) {
            gap.start();
            const auto start = Clock::now();
            step(l, [&, start] {
              ms = millisecondsSince(start);
              largestGap = std::max(largestGap, gap.stop());
              rows = l.browser().RecordsInView();
              l.post(rt::event::CloseWindow);
            });
          });
          list.Run();
        },
        std::chrono::minutes(10));
    state.SetIterationTime(ms / 1000);
  }
  state.counters["gap_ms"] = largestGap;
  state.counters["rows"] = rows;
}

void BM_OnePatientAllDatesInTheList(benchmark::State& state) {
  core::registerTableManagers();
  timeListStep(state, [](practice::ConsultationList& l, const std::function<void()>& done) {
    l.TodasLasCitas = 1;
    l.TodosLosPacientes = 0;
    l.CodPaciente = static_cast<std::uint16_t>(patientInTheMiddle());
    l.AplicarFiltrosConsultas();
    done();
  });
}
BENCHMARK(BM_OnePatientAllDatesInTheList)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void BM_OnePatientByTheKeyBySql(benchmark::State& state) {
  const rt::TableDef& con = core::Consultas::def();
  const std::string patient = column(con, "CON:Cod_Paciente"), date = column(con, "CON:Fecha");
  runPeer(state, "SELECT * FROM " + tableName(con) + " WHERE " + patient + " = " +
                     std::to_string(patientInTheMiddle()) + " AND (" + patient + " <> 0 OR " +
                     date + " <> 0) ORDER BY " + patient + ", " + date);
}
BENCHMARK(BM_OnePatientByTheKeyBySql)->Unit(benchmark::kMillisecond)->Iterations(3);

// Calls `then` once, at the first paint of the widget it watches.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget* watched, std::function<void()> then)
      : QObject(watched), then_(std::move(then)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && then_) std::exchange(then_, nullptr)();
    return false;
  }

 private:
  std::function<void()> then_;
};

// "Todas las Citas" ticked in the consultation list opened on today's
// consultations: from the click to the list's first paint after it, beside
// SQLite reading as many rows from the start of the date key.
void BM_TickEveryDateInTheList(benchmark::State& state) {
  timeListStep(state, [](practice::ConsultationList& l, const std::function<void()>& done) {
    new FirstPaint(l.browser().list()->viewport(), done);
    rt::testing::click(l, "?TodasLasCitas");
  });
}
BENCHMARK(BM_TickEveryDateInTheList)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FirstRowsOfEveryDateBySql(benchmark::State& state) {
  runPeer(state,
          consultationsDated(1, std::numeric_limits<std::int32_t>::max(), ", _id LIMIT 100"));
}
BENCHMARK(BM_FirstRowsOfEveryDateBySql)->Unit(benchmark::kMillisecond)->Iterations(3);

// A new record numbered by the table, inside a transaction that is rolled
// back: the code and its insert are timed, not the disk's flush at a commit,
// and every repetition numbers the same table.
template <class T>
void newCode(benchmark::State& state) {
  setUpPractice();
  bench::WindowGapMeter gap;
  double largestGap = 0;
  for (auto _ : state) {
    double ms = 0;
    gap.start();
    rt::testing::runOnThread([&] {
      core::relate(T::def()).open();
      rt::Table& t = T::table();
      t.clear();
      if (rt::beginTransaction() != 0) std::abort();
      const auto start = Clock::now();
      if (t.addNumbered() != 0) std::abort();
      ms = millisecondsSince(start);
      rt::rollbackTransaction();
      core::relate(T::def()).close();
    });
    largestGap = std::max(largestGap, gap.stop());
    state.SetIterationTime(ms / 1000);
  }
  state.counters["gap_ms"] = largestGap;
}

void BM_NewConsultationCode(benchmark::State& state) { newCode<core::Consultas>(state); }
BENCHMARK(BM_NewConsultationCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_NewAppointmentCode(benchmark::State& state) { newCode<core::Turnos>(state); }
BENCHMARK(BM_NewAppointmentCode)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HighestCodeBySql(benchmark::State& state) {
  const std::string code = column(core::Consultas::def(), "CON:Cod_Consulta");
  runPeer(state, "SELECT max(" + code + ") FROM " + tableName(core::Consultas::def()) + " WHERE " +
                     code + " <> 0");
}
BENCHMARK(BM_HighestCodeBySql)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindowBenchmarks(argc, argv, [] {
    core::registerTableManagers();
    core::installThreadRoutines();
  });
}
