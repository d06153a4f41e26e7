// The search of the consultation list (Ctrl+F) over a practice at full size,
// every consultation shown: a word no consultation holds, in a column of the
// consultation itself (Motivo) and in one of its patient (Paciente); a date
// none has and a date near the end (Fecha, the list's order, sought in its
// key); a pattern that a zero or empty value meets too ("?", which no reason
// meets); a reason near the end. Each beside SQLite answering the same
// question in the same run, one after the other: its peer (LIKE over the same
// rows in the list's order; for a date, the date key's index) and the
// program's matcher (rt_match) in SQL; with the largest gap of the window
// thread while the search ran. A search in Motivo is also set beside SQLite
// alone counting the rows whose reason holds the value (LIKE) on a
// connection of its own, before the search and after it (the mean of the
// two); the search for a word no reason holds runs on a quiet machine,
// beside one busy process per core (its peers too), and beside another
// workstation committing a consultation every 10 to 50 ms (its peers after
// it has stopped), with what that workstation's saves took meanwhile. The
// practice's consultations carry full-size notes, or one paragraph each with
// VARNETA_BENCH_NOTES=brief (the label says which): run it both ways.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/bench_main.h"
#include "bench/busy_machine.h"
#include "bench/committing_workstation.h"
#include "bench/full_size_practice.h"
#include "bench/sqlite_answer.h"
#include "bench/window_gap.h"
#include "core/frame/globals.h"
#include "core/shapes/list_search.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_managers.h"
#include "platform/base/picture.h"
#include "platform/base/thread_timer.h"
#include "platform/data/connection.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/consultation_list.h"

namespace {

using Clock = std::chrono::steady_clock;

// The timed waits of the windows' thread while alive (a held read's waits:
// the search's own turns between slices wait no time), and how long they
// lasted in all.
class TimedWaits {
 public:
  TimedWaits() {
    previous_ = rt::setTimerHook([this, counted = counted_](int ms, std::function<void()> fire) {
      if (ms <= 0) return previous_(ms, std::move(fire));
      ++counted->waits;
      previous_(ms, [counted, began = Clock::now(), fire = std::move(fire)] {
        counted->ms += std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        fire();
      });
    });
  }
  ~TimedWaits() { rt::setTimerHook(previous_); }
  TimedWaits(const TimedWaits&) = delete;
  TimedWaits& operator=(const TimedWaits&) = delete;
  int waits() const { return counted_->waits; }
  double milliseconds() const { return counted_->ms; }

 private:
  struct Counted {
    int waits = 0;
    double ms = 0;
  };
  // Shared with the timers, which may fire after this is gone.
  std::shared_ptr<Counted> counted_ = std::make_shared<Counted>();
  rt::TimerHook previous_;
};

struct SearchRun {
  Clock::time_point start, end;
  int heldWaits = 0;
  double heldWaitMs = 0;
  double seconds = 0;
  double largestGapMs = 0;
  bool noMatch = false;
};

// Ctrl+F in the consultation list with every consultation shown, the column
// at `column` of the search dialog and `typed` as the value.
SearchRun searchTheList(int column, const std::string& typed) {
  SearchRun run;
  rt::testing::runOnThread(
      [&] {
        core::TableManagersInit();
        rt::testing::ScriptedMessages messages;
        rt::testing::WindowScript script;
        script.on("Busqueda...", [column, &typed](rt::WindowDriver& w) {
          w.control<QComboBox>("?SEARCHFIELDS")->setCurrentIndex(column);
          w.TakeNow(rt::event::Accepted, w.control("?SEARCHFIELDS"));
          w.control<QLineEdit>("?SEARCHVALUE")->setText(rt::toQString(typed));
          rt::testing::click(w, "?FIND");
        });
        script.on("Examinando el archivo de  Consultas", [&](rt::WindowDriver& w) {
          auto& list = static_cast<practice::ConsultationList&>(w);
          list.TodasLasCitas = 1;
          list.AplicarFiltrosConsultas();
          // The list drawn, as the user sees it when pressing Ctrl+F.
          QApplication::processEvents();
          bench::WindowGapMeter gaps;
          gaps.start();
          const TimedWaits waits;
          run.start = Clock::now();
          list.search()->TakeKey(Qt::Key_F | static_cast<int>(Qt::ControlModifier));
          run.end = Clock::now();
          run.heldWaits = waits.waits();
          run.heldWaitMs = waits.milliseconds();
          run.seconds = bench::secondsSince(run.start);
          run.largestGapMs = gaps.stop();
          run.noMatch = messages.asked().size() == 1;
          w.post(rt::event::Accepted, w.control("?CLOSE"));
        });
        practice::ExaminarConsultas();
        core::TableManagersKill();
      },
      std::chrono::minutes(10));
  return run;
}

std::string tableName(const rt::TableDef& def) {
  return rt::sql::Connection::get().qualifiedName(def);
}

// The consultations in the list's order (by date, none without one) that
// `condition` accepts, up to the first when `first`.
std::string consultationsWhere(const std::string& condition, bool first) {
  return "SELECT _id FROM " + tableName(core::Consultas::def()) + " WHERE Fecha <> 0 AND " +
         condition + " ORDER BY Fecha, _id" + (first ? " LIMIT 1" : "");
}

// The consultations of the patients whose name `condition` accepts.
std::string ofPatientsWhere(const std::string& condition) {
  return "Cod_Paciente IN (SELECT Cod_Paciente FROM " + tableName(core::Pacientes::def()) +
         " WHERE " + condition + ")";
}

// The consultations whose reason LIKE accepts, counted by SQLite alone.
std::string reasonsCounted(const std::string& like) {
  return "SELECT count(*) FROM \"" + core::Consultas::def().storage().storageName +
         "\" WHERE Motivo LIKE '" + like + "'";
}

struct Search {
  int column;  // in the search dialog
  std::string typed;
  std::string peer;     // SQLite answering the same question its own way
  std::string rtMatch;  // the program's matcher in SQL over the same rows
  bool finds = false;   // true: it stops at a match, no message
  std::string alone;    // SQLite alone counting the rows LIKE accepts; empty: none
};

// What runs beside the search.
enum class Beside { Nothing, BusyMachine, SavingWorkstation };

// Ctrl+F and its peers, each run beside `beside`.
void searchBesideSqlite(benchmark::State& state, const std::function<Search()>& make,
                        Beside beside = Beside::Nothing) {
  const std::filesystem::path& practice = bench::openFullSizePractice();
  const Search search = make();
  const bool busy = beside == Beside::BusyMachine;
  state.SetLabel(std::string(busy                                  ? "busy"
                             : beside == Beside::SavingWorkstation ? "beside a writer"
                                                                   : "quiet") +
                 (bench::briefNotes() ? ", brief notes" : ", full notes"));
  // The rows read once before the runs: the first run does not read from
  // the disk what its peers, run after it, find in memory.
  bench::sqliteAnswers(search.rtMatch);
  if (!search.alone.empty()) bench::sqliteAloneAnswers(search.alone);
  for (auto _ : state) {
    const auto machine = busy ? std::make_unique<bench::BusyMachine>() : nullptr;
    // SQLite alone counts before the search and after it: neither finds the
    // pages the other just read more often in memory, and a load that
    // changes meanwhile falls on both.
    const double aloneBefore = search.alone.empty() ? 0 : bench::sqliteAloneAnswers(search.alone);
    std::optional<bench::CommittingWorkstation> writer;
    if (beside == Beside::SavingWorkstation) writer.emplace(practice);
    const SearchRun run = searchTheList(search.column, search.typed);
    if (writer) {
      // The saves that began while the search ran.
      const bench::SavesTaken saves = writer->stop(run.start, run.end);
      if (writer->failed()) state.SkipWithError("the other workstation could not save");
      saves.report(state);
      state.counters["slice_ms"] = static_cast<double>(core::ListSearch::kTickBudget.count());
      state.counters["held_waits"] = run.heldWaits;
      state.counters["held_wait_ms"] = run.heldWaitMs;
    }
    if (run.noMatch == search.finds)
      state.SkipWithError(search.finds ? "the search found nothing"
                                       : "the search did not end with its no-more message");
    state.SetIterationTime(run.seconds);
    const double peer = bench::sqliteAnswers(search.peer);
    const double rtMatch = bench::sqliteAnswers(search.rtMatch);
    state.counters["program_ms"] = run.seconds * 1e3;
    state.counters["largest_gap_ms"] = run.largestGapMs;
    state.counters["peer_ms"] = peer * 1e3;
    state.counters["sqlite_rt_match_ms"] = rtMatch * 1e3;
    state.counters["ratio_to_peer"] = run.seconds / peer;
    if (!search.alone.empty()) {
      const double alone = (aloneBefore + bench::sqliteAloneAnswers(search.alone)) / 2;
      state.counters["like_count_ms"] = alone * 1e3;
      state.counters["ratio_to_like_count"] = run.seconds / alone;
    }
    state.counters["rows"] = bench::fullRows();
  }
}

// Quiet (0), busy (1) and beside another workstation saving (2).
void BM_SearchReasonNoMatch(benchmark::State& state) {
  searchBesideSqlite(
      state,
      [] {
        return Search{4,
                      "zzqx",
                      consultationsWhere("Motivo LIKE '%zzqx%'", false),
                      consultationsWhere("rt_match(Motivo, '*zzqx*', 17)", false),
                      false,
                      reasonsCounted("%zzqx%")};
      },
      static_cast<Beside>(state.range(0)));
}
BENCHMARK(BM_SearchReasonNoMatch)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// "?" meets a one-letter reason, and a zero too: no reason has one letter.
void BM_SearchReasonOneLetter(benchmark::State& state) {
  searchBesideSqlite(state, [] {
    return Search{4,
                  "?",
                  consultationsWhere("Motivo LIKE '_'", false),
                  consultationsWhere("rt_match(Motivo, '?', 17)", false),
                  false,
                  {}};
  });
}
BENCHMARK(BM_SearchReasonOneLetter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The reason of a consultation ten from the end (the last days' order).
void BM_SearchReasonNearTheEnd(benchmark::State& state) {
  searchBesideSqlite(state, [] {
    const int n = bench::fullRows() - 10;
    const std::string number = std::to_string(n);
    return Search{4,
                  number,
                  consultationsWhere("Motivo LIKE '%" + number + "%'", true),
                  consultationsWhere("rt_match(Motivo, '*" + number + "*', 17)", true),
                  true,
                  reasonsCounted("%" + number + "%")};
  });
}
BENCHMARK(BM_SearchReasonNearTheEnd)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// A date no consultation has, in the column the list is ordered by: the
// value is searched as the day number the dialog makes of it, which the
// list seeks in its date key; the peer asks the date key's index.
void BM_SearchDateNoMatch(benchmark::State& state) {
  searchBesideSqlite(state, [] {
    const std::string typed = "01/01/2040";
    const std::string day = core::searchValue(typed, "@d17");
    return Search{0,
                  typed,
                  consultationsWhere("Fecha = " + day, false),
                  consultationsWhere("rt_match(Fecha, '" + day + "', 17)", false),
                  false,
                  {}};
  });
}
BENCHMARK(BM_SearchDateNoMatch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The date of the last consultation, found from the top of the list.
void BM_SearchDateNearTheEnd(benchmark::State& state) {
  searchBesideSqlite(state, [] {
    const std::int32_t last = bench::fullRowDate(bench::fullRows());
    const std::string day = std::to_string(last);
    const std::string typed = rt::format(static_cast<double>(last), "@d17");
    return Search{0,
                  typed,
                  consultationsWhere("Fecha = " + day, true),
                  consultationsWhere("rt_match(Fecha, '" + day + "', 17)", true),
                  true,
                  {}};
  });
}
BENCHMARK(BM_SearchDateNearTheEnd)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_SearchPatientNoMatch(benchmark::State& state) {
  searchBesideSqlite(state, [] {
    return Search{1,
                  "zzqx",
                  consultationsWhere(ofPatientsWhere("Nombre LIKE '%zzqx%'"), false),
                  consultationsWhere(ofPatientsWhere("rt_match(Nombre, '*zzqx*', 17)"), false),
                  false,
                  {}};
  });
}
BENCHMARK(BM_SearchPatientNoMatch)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindowBenchmarks(argc, argv, [] { GLO::Nivel_Usuario_Logueado = 9; });
}
