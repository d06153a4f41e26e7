// The alarm walk the frame's timer runs every minute, over as many reminders
// as their codes can number (65,535), in three tables where none rings:
// reminders spread over the years before and after today, one in eight with
// its alarm on and not done, all of those still to come, the rest done or
// without an alarm (nobody logged in); every reminder overdue with its alarm
// on and not done, but of user 2 while user 1 is logged in; and every
// reminder with its alarm on and not done, all still to come (nobody logged
// in). Beside each, its peer in the same run: SQLite asked the same question
// over the same table, the reminders that ring for the user. Each reports the
// longest the windows went unanswered during the walk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "bench/bench_folder.h"
#include "bench/bench_main.h"
#include "bench/sqlite_answer.h"
#include "bench/window_gap.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_registration.h"
#include "organiser/reminders.h"
#include "platform/base/clock.h"
#include "platform/base/outside_actions.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/event_loop.h"

namespace {

constexpr int kReminders = 65535;
constexpr std::uint16_t kUser = 1, kOtherUser = 2;
using Clock = std::chrono::steady_clock;

std::filesystem::path dataFolder() { return bench::scratchFolder("reminders"); }

enum class Table { Mixed, OtherUsersOverdue, AllToCome };

// The reminders of `table`, made again when another table was filled last.
void fill(Table table) {
  static bool opened = false;
  static std::optional<Table> filled;
  if (!opened) {
    if (core::openPracticeDatabase(dataFolder()) != 0 || core::openAllTables() != 0) std::abort();
    core::BuildArchivoLog();
    opened = true;
  }
  if (filled == table) return;
  filled = table;
  rt::Table& reminders = core::AgendaRecordatoria::table();
  rt::beginTransaction();
  reminders.setToStart(core::AgendaRecordatoria::AGG00);
  while (reminders.next() == rt::Step::Record) reminders.remove();
  for (int i = 1; i <= kReminders; ++i) {
    reminders.clear();
    core::AGG().CodigoInterno = static_cast<std::uint16_t>(i);
    core::AGG().Asunto = "Recordatorio " + std::to_string(i);
    core::AGG().Prioridad = 3;
    core::AGG().Hora = rt::makeTime(9, 0);
    switch (table) {
      case Table::Mixed:
        if (i % 8 == 0) {
          core::AGG().Alarma = 1;
          core::AGG().Fecha = rt::today() + 1 + i % 700;  // not due yet
        } else {
          core::AGG().Alarma = static_cast<std::uint8_t>(i % 2);
          core::AGG().Completa = static_cast<std::uint8_t>(i % 2);  // an alarm only when done
          core::AGG().Fecha = rt::today() - 2000 + i % 2700;
        }
        break;
      case Table::OtherUsersOverdue:
        core::AGG().Alarma = 1;
        core::AGG().Cod_Usuario = kOtherUser;
        core::AGG().Fecha = rt::today() - 1 - i % 2000;
        break;
      case Table::AllToCome:
        core::AGG().Alarma = 1;
        core::AGG().Fecha = rt::today() + 1 + i % 2000;
        break;
    }
    if (reminders.add() != 0) std::abort();
  }
  if (rt::commitTransaction() != 0) std::abort();
}

std::uint16_t loggedInFor(Table table) { return table == Table::OtherUsersOverdue ? kUser : 0; }

void walk(benchmark::State& state, Table table) {
  fill(table);
  GLO::Cod_Usuario_Logueado = loggedInFor(table);
  int beeps = 0;
  rt::setWarningSound([&beeps] { ++beeps; });
  bench::WindowGapMeter gap;
  double largestGap = 0;
  for (auto _ : state) {
    double seconds = 0;
    rt::testing::runOnThread(
        [&] {
          gap.start();
          const auto start = Clock::now();
          organiser::ProcesoAgenda();
          seconds = std::chrono::duration<double>(Clock::now() - start).count();
          largestGap = std::max(largestGap, gap.stop());
        },
        std::chrono::minutes(5));
    state.SetIterationTime(seconds);
  }
  GLO::Cod_Usuario_Logueado = 0;
  if (beeps != 0) state.SkipWithError("a reminder rang");
  state.counters["reminders"] = kReminders;
  state.counters["gap_ms"] = largestGap;
}

// The peer: the reminders that ring for the user, asked of SQLite over the
// same table, with the indexes the table has.
void peer(benchmark::State& state, Table table) {
  fill(table);
  const rt::TableDef& def = core::AgendaRecordatoria::def();
  auto column = [&](const char* field) {
    return "\"" + def.fields[def.fieldIndex(field)].column + "\"";
  };
  const std::uint16_t user = loggedInFor(table);
  const std::string sql =
      "SELECT " + column("AGG:CodigoInterno") + " FROM " +
      rt::sql::Connection::get().qualifiedName(def) + " WHERE " + column("AGG:Alarma") +
      " = 1 AND " + column("AGG:Completa") + " = 0 AND " + column("AGG:Fecha") +
      " <= " + std::to_string(rt::today()) +
      (user == 0 ? std::string()
                 : " AND " + column("AGG:Cod_Usuario") + " IN (0, " + std::to_string(user) + ")") +
      " ORDER BY " + column("AGG:Fecha") + ", " + column("AGG:Hora") + ", _id";
  sqlite3* db = rt::sql::Connection::get().db();
  long long rows = 0;
  for (auto _ : state) {
    rows = bench::answerToTheEnd(db, sql).rows;
  }
  if (rows != 0) state.SkipWithError("a reminder rings");
}

void BM_AlarmWalkNoneRings(benchmark::State& state) { walk(state, Table::Mixed); }
void BM_PeerSqliteNoneRings(benchmark::State& state) { peer(state, Table::Mixed); }
void BM_AlarmWalkOtherUsersOverdue(benchmark::State& state) {
  walk(state, Table::OtherUsersOverdue);
}
void BM_PeerSqliteOtherUsersOverdue(benchmark::State& state) {
  peer(state, Table::OtherUsersOverdue);
}
void BM_AlarmWalkAllToCome(benchmark::State& state) { walk(state, Table::AllToCome); }
void BM_PeerSqliteAllToCome(benchmark::State& state) { peer(state, Table::AllToCome); }

BENCHMARK(BM_AlarmWalkNoneRings)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PeerSqliteNoneRings)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AlarmWalkOtherUsersOverdue)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_PeerSqliteOtherUsersOverdue)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AlarmWalkAllToCome)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PeerSqliteAllToCome)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  return bench::runWindowBenchmarks(argc, argv,
                                    [] {
                                      core::registerTableManagers();
                                      core::installThreadRoutines();
                                    },
                                    {.fusion = false});
}
