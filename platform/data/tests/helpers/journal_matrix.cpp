// journal_matrix: the program the killed-write matrix runs, on the crash
// tests' three files (one plain, two sealed), each holding the table of
// matrix_tables.h.
//
// journal_matrix <folder> fill: makes the files anew (the plain one at
// small pages) and commits kRows consultations in each, some with a note
// longer than a page.
//
// journal_matrix <folder> write <cache KiB> [sync <n> | before | after]:
// one write over the three files, as a long maintenance pass makes it:
// every consultation's text changed, every note rewritten, some removed,
// some added, the files taken in turns, with a cache of that size (a
// small one spills the pages into the files as the journals grow, a
// segment at a time). Killed with SIGKILL just before its n-th sync of a
// journal or a sealed file, or just before or just after its commit
// deletes the super-journal; without, it commits and prints "syncs <m>",
// the syncs before its commit began.
//
// journal_matrix <folder> start [eio|short <file> <offset> <length>]: opens
// the folder as a start does (the reads of that stretch of that file
// failing, or coming back short) and prints what it found: "refused <code>"
// and "said <sentence>", or "opened", then for each file "check <file>
// <integrity check>" and a line "row <file> <table> <rowid> <hash>" for
// every row of every table; then "left <name>" for each journal or
// super-journal still in the folder, and "spoiled <reads>".
//
// journal_matrix <folder> repair <file> <structure> [eio|short ...]: the
// repair of that file (sealed files with the crash tests' keys, which the
// repair program does not know), as the repair program runs it: prints its
// line and ends with its code.
#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/structure_versions.h"
#include "platform/data/table.h"
#include "platform/data/tests/helpers/failing_reads_layer.h"
#include "platform/data/tests/helpers/matrix_tables.h"
#include "platform/repair/repair.h"

namespace {

namespace fs = std::filesystem;
using rt::sql::Connection;

[[noreturn]] void fail(const char* what, int code) {
  std::printf("failed %s %d\n", what, code);
  std::exit(2);
}

void exec(const std::string& sql) {
  if (const int rc = Connection::get().exec(sql)) fail(sql.c_str(), rc);
}

// The schemas of the three files, in their order.
std::vector<std::string> schemas() {
  std::vector<std::string> out;
  for (const rt::DataFile* f : rt::crash::files()) out.push_back(Connection::get().schemaOf(*f));
  return out;
}

void setRow(rt::Table& t, std::int64_t code, const std::string& text, const std::string& note) {
  rt::setFieldNumber(t.def().fields[0], t.record(), code);
  rt::setFieldText(t.def().fields[1], t.record(), text);
  t.buffer().memo(0) = note;
}

// The plain file made as the start makes a file (its meta table written at
// once) at small pages, which SQLite takes only before a file's first write.
void makePlainFile(const fs::path& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  const std::string sql = "PRAGMA page_size=" + std::to_string(rt::matrix::kPlainPageSize) + ";" +
                          rt::metaTableSql("main");
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  if (rc != SQLITE_OK) fail("make", rc);
}

int fill(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  makePlainFile(folder / rt::crash::mainFile().fileName);
  if (const int rc = rt::openDatabase(folder, rt::crash::files(), true)) fail("open", rc);
  if (const int rc = rt::beginTransaction()) fail("begin", rc);
  for (int file = 0; file < 3; ++file) {
    rt::Table& t = rt::table(rt::matrix::consultations(file));
    if (const int rc = t.open()) fail("table", rc);
    for (std::int64_t code = 1; code <= rt::matrix::kRows; ++code) {
      t.clear();
      setRow(t, code, "Consulta " + std::to_string(code),
             rt::matrix::hasNote(code) ? rt::matrix::note(code, 0) : "");
      if (const int rc = t.add()) fail("add", rc);
    }
  }
  if (const int rc = rt::commitTransaction()) fail("commit", rc);
  rt::closeDatabase();
  return 0;
}

int syncsLeft = 0;
int syncsSeen = 0;
void onSync(const char*) {
  ++syncsSeen;
  if (--syncsLeft == 0) raise(SIGKILL);
}
bool killBefore = false;
void onDelete(const char* path, bool done) {
  if (std::strstr(path, "-mj") != nullptr && done != killBefore) raise(SIGKILL);
}

int write(const fs::path& folder, int cacheKiB, const std::vector<std::string>& stop) {
  if (const int rc = rt::openDatabase(folder, rt::crash::files())) fail("open", rc);
  rt::Table* tables[3];
  for (int file = 0; file < 3; ++file) {
    tables[file] = &rt::table(rt::matrix::consultations(file));
    if (const int rc = tables[file]->open()) fail("table", rc);
  }
  for (const std::string& schema : schemas())
    exec("PRAGMA " + schema + ".cache_size=-" + std::to_string(cacheKiB));
  if (stop.size() == 2 && stop[0] == "sync") syncsLeft = std::atoi(stop[1].c_str());
  killBefore = stop.size() == 1 && stop[0] == "before";
  if (stop.size() == 1) rt::setDeleteHook(onDelete);
  rt::setSyncHook(onSync);
  if (const int rc = rt::beginTransaction()) fail("begin", rc);
  // The files in turns, a stretch of consultations each.
  constexpr std::int64_t kStretch = 40;
  for (std::int64_t from = 1; from <= rt::matrix::kRows; from += kStretch) {
    for (rt::Table* t : tables) {
      for (std::int64_t code = from; code < from + kStretch && code <= rt::matrix::kRows; ++code) {
        t->clear();
        rt::setFieldNumber(t->def().fields[0], t->record(), code);
        if (t->fetch(0) != rt::Fetch::Found) fail("fetch", static_cast<int>(code));
        if (code % 25 == 0) {
          if (const int rc = t->remove()) fail("remove", rc);
          continue;
        }
        setRow(*t, code, "Revisada " + std::to_string(code),
               rt::matrix::hasNote(code) ? rt::matrix::note(code, 1) : t->buffer().memo(0));
        if (const int rc = t->put()) fail("put", rc);
      }
    }
  }
  for (rt::Table* t : tables) {
    for (std::int64_t code = rt::matrix::kRows + 1; code <= rt::matrix::kRows + 40; ++code) {
      t->clear();
      setRow(*t, code, "Nueva " + std::to_string(code),
             rt::matrix::hasNote(code) ? rt::matrix::note(code, 1) : "");
      if (const int rc = t->add()) fail("add", rc);
    }
  }
  const int syncsBeforeCommit = syncsSeen;
  if (const int rc = rt::commitTransaction()) fail("commit", rc);
  std::printf("syncs %d\n", syncsBeforeCommit);
  rt::closeDatabase();
  return 0;
}

// FNV-1a of a row's values, each with its kind.
std::string rowHash(sqlite3_stmt* s) {
  std::uint64_t h = 1469598103934665603ull;
  const auto add = [&](const unsigned char* p, int n) {
    for (int i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  for (int c = 1; c < sqlite3_column_count(s); ++c) {
    const unsigned char kind = static_cast<unsigned char>(sqlite3_column_type(s, c));
    add(&kind, 1);
    const unsigned char* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(s, c));
    add(bytes, sqlite3_column_bytes(s, c));
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

void printRows(const rt::DataFile& file, const std::string& schema) {
  sqlite3* db = Connection::get().db();
  std::vector<std::string> names;
  rt::sql::Statement list(
      db, "SELECT name FROM " + schema + ".sqlite_schema WHERE type = 'table' ORDER BY name");
  while (list.valid() && list.step() == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
  for (const std::string& name : names) {
    rt::sql::Statement rows(db, "SELECT rowid, * FROM " + schema + ".\"" + name + "\"");
    if (!rows.valid()) {
      std::printf("unread %s %s %s\n", file.fileName.c_str(), name.c_str(), sqlite3_errmsg(db));
      continue;
    }
    int rc;
    while ((rc = rows.step()) == SQLITE_ROW) {
      std::printf("row %s %s %lld %s\n", file.fileName.c_str(), name.c_str(),
                  static_cast<long long>(sqlite3_column_int64(rows.get(), 0)),
                  rowHash(rows.get()).c_str());
    }
    if (rc != SQLITE_DONE)
      std::printf("unread %s %s %s\n", file.fileName.c_str(), name.c_str(), sqlite3_errmsg(db));
  }
}

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n') c = '|';
  }
  return text;
}

// The stretch of a file whose reads fail, from "eio|short <file> <offset> <length>".
bool spoilAsAsked(const fs::path& folder, const std::vector<std::string>& args) {
  if (args.empty()) return true;
  if (args.size() != 4) return false;
  const auto how =
      args[0] == "short" ? rt::failing_reads::Reads::Short : rt::failing_reads::Reads::Fail;
  return rt::failing_reads::spoil(folder / args[1], std::atoll(args[2].c_str()),
                                  std::atoll(args[3].c_str()), how);
}

int start(const fs::path& folder, const std::vector<std::string>& spoilArgs) {
  if (!spoilAsAsked(folder, spoilArgs)) fail("spoil", 0);
  if (const int rc = rt::openDatabase(folder, rt::crash::files())) {
    std::printf("refused %d\nsaid %s\n", rc, oneLine(rt::refusedDataFile()).c_str());
  } else {
    std::printf("opened\n");
    for (const rt::DataFile* file : rt::crash::files()) {
      std::printf("check %s %s\n", file->fileName.c_str(),
                  oneLine(rt::integrityCheck(*file)).c_str());
      printRows(*file, Connection::get().schemaOf(*file));
    }
    rt::closeDatabase();
  }
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-journal") || name.find("-mj") != std::string::npos)
      std::printf("left %s\n", name.c_str());
  }
  std::printf("spoiled %d\n", rt::failing_reads::readsSpoiled());
  return 0;
}

int repair(const fs::path& folder, const std::string& name, const fs::path& structure,
           const std::vector<std::string>& spoilArgs) {
  if (!spoilAsAsked(folder, spoilArgs)) fail("spoil", 0);
  rt::RepairRequest request{folder / name, structure};
  for (const rt::DataFile* file : rt::crash::files()) {
    if (file->fileName == name && !file->ownerPassword.empty()) request.sealedAs = file;
  }
  const rt::RepairOutcome outcome = rt::repairDataFile(request);
  std::printf("%s\n", outcome.text.utf8().c_str());
  return outcome.code;
}

}  // namespace

int main(int argc, char** argv) {
  // Ends with the test that started it, however that ends (the test starts
  // it without a shell that would ask for that).
  if (!rt::endWithParent(getppid())) return 1;
  if (argc < 3) return 1;
  const fs::path folder = argv[1];
  const std::string mode = argv[2];
  const std::vector<std::string> rest(argv + 3, argv + argc);
  if (mode == "fill") return fill(folder);
  if (mode == "write" && !rest.empty())
    return write(folder, std::atoi(rest[0].c_str()), {rest.begin() + 1, rest.end()});
  if (mode == "start") return start(folder, rest);
  if (mode == "repair" && rest.size() >= 2)
    return repair(folder, rest[0], rest[1], {rest.begin() + 2, rest.end()});
  return 1;
}
