// The table layer with 65,535 patients (every code a practice can number): walking the name key
// through the cursor against the same walk in plain SQL on the same file, seeking a name prefix,
// and opening every table at start-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_folder.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_registration.h"
#include "platform/base/cp_literal.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace {

// Codes run from 1 to this value and are cast to std::uint16_t, so this is the largest code that
// fits.
constexpr int kPatients = 65535;

const char* const kFirst[] = {"María"_cp, "José"_cp,   "Lucía"_cp, "Juan",     "Ana",   "Pedro",
                              "Sofía"_cp, "Martín"_cp, "Inés"_cp,  "Ángel"_cp, "Carla", "Tomás"_cp};
// Both "Nuñez" and "Nunez" appear, so the name key holds names that differ only by that letter.
const char* const kLast[] = {"Nuñez"_cp,     "Nunez",    "Gómez"_cp,    "Pérez"_cp,     "Ñandú"_cp,
                             "Rodríguez"_cp, "López"_cp, "Martínez"_cp, "Fernández"_cp, "Suárez"_cp,
                             "Ibáñez"_cp,    "Acuña"_cp, "Zapata",      "Olmos"};

std::filesystem::path dataFolder() { return bench::scratchFolder("tables"); }

// Opens the practice's files, filling them with the patients the first time.
void openWithPatients() {
  // Per process. After the first fill, later calls only open the files and return.
  static bool filled = false;
  // The files are opened on every call, because each benchmark closes all tables when it ends.
  if (core::openPracticeDatabase(dataFolder()) != 0 || core::openAllTables() != 0) {
    std::fprintf(stderr, "the tables did not open: %s\n", rt::errorDescription().c_str());
    std::abort();
  }
  if (filled) return;
  filled = true;
  // All 65,535 adds happen in one transaction. Any failed add or commit aborts the run.
  rt::beginTransaction();
  rt::Table& t = core::Pacientes::table();
  unsigned seed = 12345;
  for (int i = 1; i <= kPatients; ++i) {
    // A linear congruential step from a fixed seed, so every run makes the same names. Bits from 8
    // up pick the last name, bits from 16 up pick the first name, and seed % 997 appends a number
    // from 0 to 996, giving names of the form "Last, First 412".
    seed = seed * 1103515245u + 12345u;
    t.clear();
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(i);
    core::PAC().Nombre = std::string(kLast[(seed >> 8) % std::size(kLast)]) + ", " +
                         kFirst[(seed >> 16) % std::size(kFirst)] + " " +
                         std::to_string(seed % 997);
    core::PAC().Direccion = "Calle " + std::to_string(i);
    // Postal codes range from 1000 to 1499.
    core::PAC().Cod_Postal = 1000 + seed % 500;
    core::PAC().Notas = "Sin antecedentes";
    if (t.add() != 0) std::abort();
  }
  if (rt::commitTransaction() != 0) std::abort();
}

// rows is an out-parameter: the count of steps that returned a record after setting the cursor to
// the start of PAS_002.
double cursorWalk(std::int64_t& rows) {
  const auto start = std::chrono::steady_clock::now();
  rt::Table& t = core::Pacientes::table();
  t.setToStart(core::Pacientes::PAS_002);
  rows = 0;
  while (t.next() == rt::Step::Record) ++rows;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows in the same order, every column read, straight from SQLite.
double plainSqlWalk(std::int64_t& rows) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = rt::sql::Connection::get().db();
  // Excludes empty names and orders by Nombre under rt_nocase. _id breaks ties, so repeated names
  // come out in one fixed order.
  const std::string sql =
      "SELECT * FROM main.PACIENTE WHERE (\"Nombre\" <> '') "
      "ORDER BY \"Nombre\" COLLATE rt_nocase, _id";
  rt::sql::Statement s(db, sql);
  rows = 0;
  std::int64_t sink = 0;
  // Every column is read so that SQLite does the same fetching work as the cursor. Summing into
  // sink and passing it to DoNotOptimize keeps the reads from being discarded.
  while (s.step() == SQLITE_ROW) {
    const int n = sqlite3_column_count(s.get());
    for (int c = 0; c < n; ++c) {
      if (sqlite3_column_type(s.get(), c) == SQLITE_TEXT) {
        sink += sqlite3_column_bytes(s.get(), c) + (sqlite3_column_text(s.get(), c) != nullptr);
      } else {
        sink += sqlite3_column_int64(s.get(), c);
      }
    }
    ++rows;
  }
  benchmark::DoNotOptimize(sink);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_NameKeyWalk_CursorVsPlainSql(benchmark::State& state) {
  openWithPatients();
  double cursorSeconds = 0, sqlSeconds = 0;
  std::int64_t cursorRows = 0, sqlRows = 0;
  // Both walks run each iteration and their times are summed. The counters below divide by
  // iterations to give the mean of one walk, and a ratio above 1 means the cursor walk is slower.
  for (auto _ : state) {
    cursorSeconds += cursorWalk(cursorRows);
    sqlSeconds += plainSqlWalk(sqlRows);
  }
  // Checks the counts from the last iteration only.
  if (cursorRows != kPatients || sqlRows != kPatients) state.SkipWithError("rows missing");
  state.counters["cursor_ms"] = cursorSeconds * 1000 / state.iterations();
  state.counters["sql_ms"] = sqlSeconds * 1000 / state.iterations();
  state.counters["ratio"] = cursorSeconds / sqlSeconds;
  core::closeAllTables();
  rt::closeDatabase();
}
BENCHMARK(BM_NameKeyWalk_CursorVsPlainSql)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SeekNamePrefix(benchmark::State& state) {
  openWithPatients();
  rt::Table& t = core::Pacientes::table();
  std::size_t i = 0;
  for (auto _ : state) {
    t.clear();
    // Cycles through the 14 last names and seeks on the first three bytes of each. Every prefix
    // comes from a name that was stored, so a miss means the seek failed.
    core::PAC().Nombre = std::string(kLast[i++ % std::size(kLast)]).substr(0, 3);
    t.setFromBuffer(core::Pacientes::PAS_002);
    if (t.next() != rt::Step::Record) state.SkipWithError("nothing found");
    benchmark::DoNotOptimize(core::PAC().Nombre.view().data());
  }
  core::closeAllTables();
  rt::closeDatabase();
}
BENCHMARK(BM_SeekNamePrefix)->Unit(benchmark::kMicrosecond);

void BM_OpenAllTablesAtStartUp(benchmark::State& state) {
  openWithPatients();
  // Closed before the loop, so each iteration opens from a fully closed state.
  core::closeAllTables();
  rt::closeDatabase();
  for (auto _ : state) {
    if (core::openPracticeDatabase(dataFolder()) != 0 || core::openAllTables() != 0) {
      state.SkipWithError("open failed");
    }
    // The closing is left out of the timing, so only the opening is measured.
    state.PauseTiming();
    core::closeAllTables();
    rt::closeDatabase();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenAllTablesAtStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
