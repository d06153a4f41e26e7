// The start-up's global settings over a folder whose consultation type 1 is
// missing (made outside the program, or type 1 deleted): 2,000, 100,000 and
// 500,000 consultations without a type, each given type 1 before the frame
// appears, beside SQLite adding the type and giving it with one UPDATE of the
// same rows in one transaction over the same folder in the same run; and
// 500,000 consultations that all have a type already. VARNETA_BENCH_ROWS
// above 500,000 adds that many to both (the largest practice). The program's time
// also holds the rest of the start-up's settings (opening the tables, the
// settings file, the macros): the next start over the same folder, with
// nothing to give, is that rest alone (next_start_ms), and pass_ratio
// compares the difference with SQLite's. Last, the same over a copy of the
// full-size practice (bench/full_size_practice.h, VARNETA_BENCH_ROWS sets its
// size) with how far each raises the process's memory, beside SQLite by
// itself on a connection of its own.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_folder.h"
#include "bench/full_size_practice.h"
#include "bench/process_memory.h"
#include "core/frame/global_settings.h"
#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "platform/base/paths.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace {

using Clock = std::chrono::steady_clock;

void openFolder(const std::filesystem::path& folder) {
  if (core::openPracticeDatabase(folder) != 0) std::abort();
  core::TableManagersInit();
  GLO::ArchivoIni = rt::runtimeName(folder / "Dezedu.ini");
  GLO::PrimeraEjecucion = 0;
}

// Consultations without a type, or all of type 2 when `typed`; no
// consultation type at all.
void fill(const std::filesystem::path& folder, int consultations, bool typed) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  openFolder(folder);
  core::TableAccess& a = core::access(core::Consultas::def());
  if (a.open() != core::level::Benign) std::abort();
  rt::beginTransaction();
  for (int i = 1; i <= consultations; ++i) {
    a.table().clear();
    core::CON().Cod_Consulta = static_cast<std::uint32_t>(i);
    core::CON().Cod_Paciente = 1 + i % 500;
    core::CON().Fecha = 80000 + i / 20;
    core::CON().Motivo = "Control " + std::to_string(i);
    core::CON().Cod_TipoConsulta = typed ? 2 : 0;
    if (a.table().add() != 0) std::abort();
  }
  if (rt::commitTransaction() != 0) std::abort();
  a.close();
  // The consultation types' table is there, without type 1.
  core::TableAccess& types = core::access(core::TiposConsultas::def());
  if (types.open() != core::level::Benign) std::abort();
  types.close();
}

void closeFolder() {
  core::TableManagersKill();
  rt::closeDatabase();
}

// SQLite doing the same in one transaction: the seed type, then type 1 for
// the untyped consultations in one statement.
double sqliteUpdate() {
  const rt::sql::Connection& c = rt::sql::Connection::get();
  const std::string sql =
      "BEGIN; INSERT INTO " + c.qualifiedName(core::TiposConsultas::def()) +
      " (Cod_TipoConsulta, Descripcion, Color) VALUES (1, 'Consulta Normal', 0); UPDATE " +
      c.qualifiedName(core::Consultas::def()) +
      " SET _rv = _rv + 1, Cod_TipoConsulta = 1 WHERE Cod_TipoConsulta = 0; COMMIT";
  const auto start = Clock::now();
  if (sqlite3_exec(c.db(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(c.db()));
    std::abort();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void startup(benchmark::State& state, bool typed) {
  const int consultations = static_cast<int>(state.range(0));
  const std::filesystem::path folder = bench::scratchFolder("startup") / "datos";
  for (auto _ : state) {
    fill(folder, consultations, typed);
    const auto start = Clock::now();
    core::InicializaVariablesGlobales();
    const double program = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(program);
    closeFolder();
    // The next start over the same folder: type 1 is there, nothing to do.
    openFolder(folder);
    const auto again = Clock::now();
    core::InicializaVariablesGlobales();
    const double next = std::chrono::duration<double>(Clock::now() - again).count();
    closeFolder();
    fill(folder, consultations, typed);
    const double update = sqliteUpdate();
    closeFolder();
    state.counters["program_ms"] = program * 1e3;
    state.counters["sqlite_same_ms"] = update * 1e3;
    state.counters["ratio"] = program / update;
    state.counters["next_start_ms"] = next * 1e3;
    state.counters["pass_ratio"] = (program - next) / update;
  }
  state.counters["consultations"] = consultations;
}

// The consultations of the largest practice, when more than 500,000 are asked for.
void largestPractice(benchmark::internal::Benchmark* b) {
  const char* wanted = std::getenv("VARNETA_BENCH_ROWS");
  if (const int n = wanted && *wanted ? std::atoi(wanted) : 0; n > 500000) b->Arg(n);
}

void BM_StartupGivesTypeOne(benchmark::State& state) { startup(state, false); }
BENCHMARK(BM_StartupGivesTypeOne)
    ->Arg(2000)
    ->Arg(100000)
    ->Arg(500000)
    ->Apply(largestPractice)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

void BM_StartupEveryConsultationTyped(benchmark::State& state) { startup(state, true); }
BENCHMARK(BM_StartupEveryConsultationTyped)
    ->Arg(500000)
    ->Apply(largestPractice)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

// The practice of bench/full_size_practice.h with its consultations left
// without a type and consultation type 1 removed, copied afresh for each run:
// the start-up over it (its time, and how far the process's memory rose over
// what it held before), the next start over the same folder (an ordinary
// start, nothing to give), and the peer: SQLite by itself, with its own
// settings, adding the type and giving it in one UPDATE in one transaction
// over another copy. pass_ratio compares the pass alone (the start-up less
// the next start) with SQLite's, and pass_ms_per_million gives the pass's
// time per million consultations.

// How long `body` took, how far the process's memory rose over what it held
// before (what earlier runs freed given back first) and the peak of SQLite's
// own, in MiB.
struct Measured {
  double seconds = 0;
  double riseMiB = 0;
  double sqliteMiB = 0;
};
Measured measured(const std::function<void()>& body) {
  malloc_trim(0);
  const double before = bench::statusMiB("VmRSS:");
  const double sqliteBefore = static_cast<double>(sqlite3_memory_used());
  sqlite3_memory_highwater(1);
  bench::resetPeakMemory();
  const auto start = Clock::now();
  body();
  return {std::chrono::duration<double>(Clock::now() - start).count(),
          bench::statusMiB("VmHWM:") - before,
          (static_cast<double>(sqlite3_memory_highwater(0)) - sqliteBefore) / (1024.0 * 1024.0)};
}

void exec(sqlite3* db, const std::string& sql) {
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
    std::abort();
  }
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }
std::string storage(const rt::TableDef& def) { return quoted(def.storage().storageName); }
std::string typeColumn() {
  const rt::TableDef& con = core::Consultas::def();
  return quoted(con.fields[con.fieldIndex("CON:Cod_TipoConsulta")].column);
}

// Every file of a folder written through to the disk.
void flushToDisk(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const int fd = ::open(entry.path().c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) std::abort();
    ::close(fd);
  }
}

// The practice's data files, untyped, made once in a folder of this run.
const std::filesystem::path& untypedPractice() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path source = bench::openFullSizePractice();
    core::closeAllTables();
    rt::closeDatabase();
    const std::filesystem::path untyped = bench::scratchFolder("untyped");
    for (const auto& entry : std::filesystem::directory_iterator(source)) {
      if (entry.path().extension() == ".dat")
        std::filesystem::copy_file(entry.path(), untyped / entry.path().filename());
    }
    sqlite3* db = nullptr;
    if (sqlite3_open((untyped / "Varneta.dat").c_str(), &db) != SQLITE_OK) std::abort();
    rt::sql::registerCollations(db);
    exec(db, "UPDATE " + storage(core::Consultas::def()) + " SET " + typeColumn() +
                 " = 0; DELETE FROM " + storage(core::TiposConsultas::def()));
    sqlite3_close(db);
    flushToDisk(untyped);
    return untyped;
  }();
  return folder;
}

// A fresh copy of the untyped practice, the only working copy on disk (the
// one before it removed), flushed to the disk before it is timed: the
// writing back of a copy of gigabytes would otherwise run under the pass.
std::filesystem::path untypedCopy(const char* name) {
  std::filesystem::remove_all(bench::scratchFolder("startup"));
  const std::filesystem::path copy = bench::scratchFolder("startup") / name;
  std::filesystem::copy(untypedPractice(), copy);
  flushToDisk(copy);
  return copy;
}

void BM_FullSizeStartupGivesTypeOne(benchmark::State& state) {
  for (auto _ : state) {
    openFolder(untypedCopy("datos"));
    const Measured program = measured(core::InicializaVariablesGlobales);
    closeFolder();
    openFolder(bench::scratchFolder("startup") / "datos");
    const Measured next = measured(core::InicializaVariablesGlobales);
    closeFolder();
    sqlite3* db = nullptr;
    if (sqlite3_open((untypedCopy("sqlite") / "Varneta.dat").c_str(), &db) != SQLITE_OK)
      std::abort();
    rt::sql::registerCollations(db);  // the keys' text order, which the indexes name
    const Measured update = measured([db] {
      exec(db, "BEGIN; INSERT INTO " + storage(core::TiposConsultas::def()) +
                   " (Cod_TipoConsulta, Descripcion, Color) VALUES (1, 'Consulta Normal', 0); "
                   "UPDATE " +
                   storage(core::Consultas::def()) + " SET _rv = _rv + 1, " + typeColumn() +
                   " = 1 WHERE " + typeColumn() + " = 0; COMMIT");
    });
    sqlite3_close(db);
    state.SetIterationTime(program.seconds);
    state.counters["program_ms"] = program.seconds * 1e3;
    state.counters["program_rise_MiB"] = program.riseMiB;
    state.counters["program_sqlite_MiB"] = program.sqliteMiB;
    state.counters["next_start_ms"] = next.seconds * 1e3;
    state.counters["next_start_rise_MiB"] = next.riseMiB;
    state.counters["sqlite_update_ms"] = update.seconds * 1e3;
    state.counters["sqlite_update_rise_MiB"] = update.riseMiB;
    state.counters["sqlite_update_sqlite_MiB"] = update.sqliteMiB;
    state.counters["ratio"] = program.seconds / update.seconds;
    state.counters["pass_ratio"] = (program.seconds - next.seconds) / update.seconds;
    state.counters["pass_ms_per_million"] =
        (program.seconds - next.seconds) * 1e3 * 1e6 / bench::fullRows();
  }
  state.counters["consultations"] = bench::fullRows();
}
BENCHMARK(BM_FullSizeStartupGivesTypeOne)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace
