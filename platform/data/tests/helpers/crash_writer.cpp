// crash_writer <folder> [before|after|sync <n>]: loops transactions over the
// three data files of the crash tests, each adding a movement to every file,
// rewriting one added five transactions before and removing the one added
// twenty before, and prints the number of each transaction once committed;
// then adds the same number to another table of each file, in a commit of
// that file alone, and prints "c" and the number once the three are done.
// It runs until killed; with "before" or "after" it kills itself with
// SIGKILL just before or just after the n-th deletion of a super-journal,
// the point where a transaction over several files commits; with "sync"
// just before the n-th sync of a journal or a sealed file.
//
// crash_writer <folder> cut <log>: as without, each of its writes, syncs
// and deletions recorded in <log> for the power cut the test makes after
// killing it; and resting a moment after each round, as a workstation rests
// between saves, so that a cut falls as often after a save as during one.
//
// crash_writer <folder> long: a long write, as a long import or table
// maintenance on another workstation: movements added to every file in
// transactions of a few hundred, one after another, with a cache so small
// that every few rows go to the files and their journals. Prints "writing"
// once the first has committed, and goes on until killed.
//
// crash_writer <folder> check: opens the three files, as a fresh start does,
// prints SQLite's integrity check of each ("<file>: ok" or its problems)
// and ends (exit 0 when every file passed), writing nothing.
//
// crash_writer <folder> long sync <n>: as "long" with transactions ten times
// longer, killing itself with SIGKILL just before the n-th sync of a journal
// or a sealed file after its first commit: in the middle of a transaction
// whose journals have grown several segments, each one's pages already in
// the files.
//
// crash_writer <folder> long cut <log>: as "long", each of its writes, syncs
// and deletions recorded in <log> for the power cut the test makes after
// killing it.
//
// crash_writer <folder> long super <journal>: as "long", killing itself at
// its second commit just before the first sync of <journal> (a file name)
// after that journal got its super-journal record: the moment a journal of
// several segments ends with the name of the super-journal, its last
// segment not counted yet.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/tests/helpers/crash_tables.h"
#include "platform/data/tests/helpers/power_cut.h"

namespace {

bool rests = false;
bool killBefore = false;
int superJournalsLeft = 0;

void onDelete(const char* path, bool done) {
  if (superJournalsLeft == 0 || std::strstr(path, "-mj") == nullptr || done == killBefore) return;
  if (--superJournalsLeft == 0) raise(SIGKILL);
}

int syncsLeft = 0;

void onSync(const char*) {
  if (--syncsLeft == 0) raise(SIGKILL);
}

std::filesystem::path writerFolder;
std::string superRecordJournal;
int longSyncs = 0;  // armed after the long write's first commit

// SQLite writes every journal's super-journal record while the
// super-journal exists, then syncs that journal: the first sync of the
// journal with a super-journal in the folder follows its record.
void onSyncAfterSuperRecord(const char* path) {
  if (std::filesystem::path(path).filename() != superRecordJournal) return;
  bool superJournal = false;
  for (const auto& entry : std::filesystem::directory_iterator(writerFolder)) {
    superJournal =
        superJournal || entry.path().filename().string().find("-mj") != std::string::npos;
  }
  if (superJournal) raise(SIGKILL);
}

void fail(const char* what, int code) {
  std::printf("%s %d\n", what, code);
  std::exit(2);
}

void setText(rt::Table& t, const std::string& text) {
  rt::setFieldText(t.def().fields[1], t.record(), text);
}

bool fetchCode(rt::Table& t, std::int64_t code) {
  t.clear();
  rt::setFieldNumber(t.def().fields[0], t.record(), code);
  return t.fetch(0) == rt::Fetch::Found;
}

[[noreturn]] void writeForever(rt::Table* (&tables)[3]) {
  for (const char* schema : {"main", "f1", "f2"}) {
    rt::sql::Connection::get().exec("PRAGMA " + std::string(schema) + ".cache_size=8");
  }
  // The other workstation's start reads the files a moment: waited for.
  sqlite3_busy_timeout(rt::sql::Connection::get().db(), 10000);
  const std::string filler(50, 'x');
  // Killed at a sync, its transactions are longer: their journals spill
  // into many segments.
  const int kRowsEach = longSyncs > 0 ? 1500 : 300;
  for (std::int64_t n = 1;; ++n) {
    if (!rt::transactionIsOpen()) {
      if (const int rc = rt::beginTransaction()) fail("begin", rc);
      // Every stored page of each table changed as well (the records' texts
      // stay): the journals copy them all, segment after segment as the
      // small cache spills.
      for (rt::Table* t : tables) {
        if (longSyncs == 0) break;
        const std::string sql =
            "UPDATE " + rt::sql::Connection::get().qualifiedName(t->def()) + " SET _rv = _rv + 1";
        if (const int rc = rt::sql::Connection::get().exec(sql)) fail("update", rc);
      }
    }
    for (rt::Table* t : tables) {
      t->clear();
      rt::setFieldNumber(t->def().fields[0], t->record(), 1000000 + n);
      setText(*t, "Largo " + std::to_string(n) + filler);
      if (const int rc = t->add()) fail("add", rc);
    }
    if (n % kRowsEach == 0) {
      if (const int rc = rt::commitTransaction()) fail("commit", rc);
      if (n == kRowsEach) {
        std::printf("writing\n");
        std::fflush(stdout);
        if (!superRecordJournal.empty()) rt::setSyncHook(onSyncAfterSuperRecord);
        if (longSyncs > 0) {
          syncsLeft = longSyncs;
          rt::setSyncHook(onSync);
        }
      }
    }
  }
}

}  // namespace

// The check of the files a fresh process makes.
int checkFiles(const char* folder) {
  if (const int rc = rt::openDatabase(folder, rt::crash::files())) {
    std::printf("open %d: %s\n", rc, rt::refusedDataFile().c_str());
    return 2;
  }
  int failed = 0;
  for (const rt::DataFile* file : rt::crash::files()) {
    const std::string problems = rt::integrityCheck(*file);
    std::printf("%s: %s\n", file->fileName.c_str(), problems.c_str());
    failed += problems != "ok";
  }
  rt::closeDatabase();
  return failed == 0 ? 0 : 3;
}

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  if (argc == 3 && std::strcmp(argv[2], "check") == 0) return checkFiles(argv[1]);
  const bool writeLong = argc >= 3 && std::strcmp(argv[2], "long") == 0;
  if (writeLong) {
    if (argc == 5 && std::strcmp(argv[3], "super") == 0) {
      writerFolder = argv[1];
      superRecordJournal = argv[4];  // watched from the second commit on
    } else if (argc == 5 && std::strcmp(argv[3], "sync") == 0) {
      longSyncs = std::atoi(argv[4]);
    } else if (argc == 5 && std::strcmp(argv[3], "cut") == 0) {
      rt::power_cut::recordWrites(argv[4]);
    }
  } else if (argc == 4 && std::strcmp(argv[2], "cut") == 0) {
    rt::power_cut::recordWrites(argv[3]);
    rests = true;
  } else if (argc == 4 && std::strcmp(argv[2], "sync") == 0) {
    syncsLeft = std::atoi(argv[3]);
    rt::setSyncHook(onSync);
  } else if (argc == 4) {
    killBefore = std::strcmp(argv[2], "before") == 0;
    superJournalsLeft = std::atoi(argv[3]);
    rt::setDeleteHook(onDelete);
  }
  if (const int rc = rt::openDatabase(argv[1], rt::crash::files())) fail("open", rc);
  rt::Table* tables[3];
  rt::Table* confirmations[3];
  for (int i = 0; i < 3; ++i) {
    tables[i] = &rt::table(rt::crash::movements(i));
    if (const int rc = tables[i]->open()) fail("table", rc);
    confirmations[i] = &rt::table(rt::crash::confirmations(i));
    if (const int rc = confirmations[i]->open()) fail("table", rc);
  }
  if (writeLong) writeForever(tables);
  std::int64_t n = 0;
  tables[0]->setToStart(0);
  if (tables[0]->previous() == rt::Step::Record)
    n = rt::fieldNumber(tables[0]->def().fields[0], tables[0]->record());
  for (;;) {
    ++n;
    if (const int rc = rt::beginTransaction()) fail("begin", rc);
    for (rt::Table* t : tables) {
      t->clear();
      rt::setFieldNumber(t->def().fields[0], t->record(), n);
      setText(*t, "Movimiento " + std::to_string(n));
      if (const int rc = t->add()) fail("add", rc);
      if (fetchCode(*t, n - 5)) {
        setText(*t, "Revisado en " + std::to_string(n));
        if (const int rc = t->put()) fail("put", rc);
      }
      if (fetchCode(*t, n - 20)) {
        if (const int rc = t->remove()) fail("remove", rc);
      }
    }
    if (const int rc = rt::commitTransaction()) fail("commit", rc);
    std::printf("%lld\n", static_cast<long long>(n));
    std::fflush(stdout);
    for (rt::Table* t : confirmations) {
      t->clear();
      rt::setFieldNumber(t->def().fields[0], t->record(), n);
      setText(*t, "Confirmado " + std::to_string(n));
      if (const int rc = t->add()) fail("confirm", rc);
    }
    std::printf("c%lld\n", static_cast<long long>(n));
    std::fflush(stdout);
    if (rests) usleep(10000);
  }
}
