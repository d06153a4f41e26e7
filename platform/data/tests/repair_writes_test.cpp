// The repair's writes, each where it can fail: a repair killed just before
// any of them, one that meets a full disk at any of them or finds too little
// room, and one refused before them (a structure description it cannot
// read) leave the file and its damaged journal as they were (once the start
// has undone what reached the disk), or the file repaired whole with its
// journal set aside: never anything between. On folders a long write of the
// crash tests left, killed in the middle of a transaction over the three
// files: the plain file's journal damaged in its second segment, the sealed
// agenda file's in its first record, a data file damaged besides, or only a
// data file damaged once the start rolled everything back.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/safe_file.h"
#include "platform/base/testing/disk_filler.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/crypt_cipher.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/page_bytes.h"
#include "platform/data/repair_journal.h"
#include "platform/data/table_status.h"
#include "platform/data/tests/helpers/crash_tables.h"
#include "platform/repair/disk_writes.h"
#include "platform/repair/repair.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) { return readWholeFile(path).value_or(std::string()); }

void putBytes(const fs::path& path, const std::string& bytes) {
  ASSERT_EQ(replaceFile(path,
                        [&](const fs::path& scratch) {
                          return static_cast<bool>(std::ofstream(scratch, std::ios::binary)
                                                   << bytes);
                        }),
            0);
}

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at) {
  return page_bytes::bigEndian(reinterpret_cast<const unsigned char*>(bytes.data()) + at, 4);
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy_file(entry.path(), to / entry.path().filename());
}

// A folder the crash writer left, killed in a long write at its 40th sync:
// each file's journal of several segments, hot, their super-journal there.
const fs::path& killedInALongWrite() {
  static const fs::path folder = [] {
    const fs::path made = testing::freshFolder("repair-writes-killed");
    const std::string command =
        std::string(VARNETA_CRASH_WRITER) + " '" + made.string() + "' long sync 40 > /dev/null";
    std::system(command.c_str());
    return made;
  }();
  return folder;
}

// One byte of the first page record of a journal segment flipped: the
// first segment's, or the second's (a plain journal's second header found
// on a sector boundary by its magic).
void flipRecord(const fs::path& journal, std::size_t salt, bool secondSegment) {
  std::string bytes = bytesOf(journal);
  const std::string plain = bytesOf(journal.parent_path() / "Varneta.dat-journal");
  const std::size_t sector = bigEndianAt(plain, 20);
  std::size_t header = 0;
  for (std::size_t at = sector; secondSegment && at + 8 <= plain.size() && header == 0;
       at += sector) {
    if (plain.compare(at, 8, plain, 0, 8) == 0) header = at;
  }
  ASSERT_TRUE(!secondSegment || header != 0) << "the journal has one segment";
  const std::size_t at = salt + header + sector + 4 + 101;
  ASSERT_LT(at, bytes.size());
  bytes[at] ^= 0x10;
  putBytes(journal, bytes);
}

// A stretch in the middle of a data file overwritten.
void damageFile(const fs::path& file) {
  std::string bytes = bytesOf(file);
  bytes.replace(bytes.size() / 2, 64, std::string(64, '\x5A'));
  putBytes(file, bytes);
}

struct Case {
  const char* what;
  int file;  // of crash::files()
  bool journal;
  bool fileDamaged;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"plain, its journal damaged", 0, true, false},
      {"plain, its journal and the file damaged", 0, true, true},
      {"sealed, its journal and the file damaged", 2, true, true},
      {"plain, the file damaged, no journal", 0, false, true},
  };
  return all;
}

std::string nameOf(const Case& c) {
  return crash::files()[static_cast<std::size_t>(c.file)]->fileName;
}

// The folder of a case before its repair, with the file's structure
// description beside it.
fs::path prepared(const Case& c) {
  const fs::path folder = testing::freshFolder("repair-writes-case");
  copyFolder(killedInALongWrite(), folder);
  const fs::path file = folder / nameOf(c);
  if (c.journal) {
    const fs::path journal = folder / (nameOf(c) + "-journal");
    flipRecord(journal, c.file == 0 ? 0 : crypt::kAuxHeaderBytes, c.file == 0);
  } else {
    // Every file rolled back by a start: no journal left.
    EXPECT_EQ(openDatabase(folder, crash::files()), 0) << refusedDataFile();
    closeDatabase();
  }
  if (c.fileDamaged) damageFile(file);
  EXPECT_EQ(writeStructureFile(*crash::files()[static_cast<std::size_t>(c.file)],
                               crash::tablesOf(c.file), folder / "estructura.tpe"),
            0);
  return folder;
}

// What a repair run in a process of its own did: each write it began, its
// line and its code (or the signal that killed it, negative).
struct RepairRun {
  std::vector<std::string> writes;
  std::string line;
  int code = 0;
};

RepairRun runRepair(const fs::path& folder, const Case& c, int killAt = 0) {
  std::string command = "exec " + std::string(VARNETA_REPAIR_RUNNER) + " '" +
                        (folder / nameOf(c)).string() + "' '" +
                        (folder / "estructura.tpe").string() + "'";
  if (killAt > 0) command += " kill " + std::to_string(killAt);
  RepairRun run;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return run;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("write ", 0) == 0) {
      run.writes.push_back(text.substr(text.find(' ', 6) + 1));
    } else {
      run.line += text;
    }
  }
  const int status = ::pclose(out);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

// Every row of every table of a data file, as SQLite reads it (a sealed
// file through its key).
std::string rowsOf(const fs::path& file, const Case& c) {
  const DataFile& data = *crash::files()[static_cast<std::size_t>(c.file)];
  registerCryptVfs();
  if (!data.ownerPassword.empty()) setCryptPassword(data.fileName, data.ownerPassword);
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(("file:" + file.string() + "?immutable=1").c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, kCryptVfsName) == SQLITE_OK) {
    std::vector<std::string> tables;
    sqlite3_exec(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name",
        [](void* into, int, char** values, char**) {
          static_cast<std::vector<std::string>*>(into)->push_back(values[0]);
          return 0;
        },
        &tables, nullptr);
    for (const std::string& table : tables) {
      out += table + ":\n";
      sqlite3_exec(
          db, ("SELECT * FROM \"" + table + "\"").c_str(),
          [](void* into, int n, char** values, char**) {
            for (int i = 0; i < n; ++i)
              *static_cast<std::string*>(into) += std::string(values[i] ? values[i] : "NULL") + "|";
            *static_cast<std::string*>(into) += "\n";
            return 0;
          },
          &out, nullptr);
    }
  }
  sqlite3_close(db);
  return out;
}

// The writes a run is stopped before: each write of another kind than the
// page writes, and the first, middle and last of each run of pages (the
// first alone in the sanitizers' slower build).
std::vector<int> writesToStopAt(const std::vector<std::string>& writes) {
#if defined(VARNETA_SANITIZE)
  constexpr bool kEveryEnd = false;
#else
  constexpr bool kEveryEnd = true;
#endif
  std::vector<int> out;
  for (std::size_t i = 0; i < writes.size();) {
    std::size_t end = i + 1;
    while (end < writes.size() && writes[end] == writes[i]) ++end;
    for (std::size_t at : {i, (i + end) / 2, end - 1}) {
      if ((out.empty() || out.back() != static_cast<int>(at) + 1) && (kEveryEnd || at == i))
        out.push_back(static_cast<int>(at) + 1);
    }
    i = end;
  }
  return out;
}

// What the folder holds after a repair stopped: the file and its journal as
// they were (false), or the file repaired as the whole run repairs it and
// the journal set aside (true). The start, which undoes a repair cut short
// before anything else, has run first.
bool asBeforeOrRepaired(const fs::path& folder, const fs::path& before, const Case& c,
                        const std::string& repairedRows) {
  const fs::path file = folder / nameOf(c);
  const fs::path journal = folder / (nameOf(c) + "-journal");
  EXPECT_FALSE(fs::exists(repairJournalPath(file))) << "the repair's journal is left";
  if (bytesOf(file) == bytesOf(before / nameOf(c)) && (!c.journal || fs::exists(journal))) {
    if (c.journal) {
      EXPECT_TRUE(bytesOf(journal) == bytesOf(before / journal.filename()));
    }
    return false;
  }
  EXPECT_EQ(rowsOf(file, c), repairedRows) << "the file is neither as it was nor repaired";
  if (c.journal) {
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(bytesOf(folder / (nameOf(c) + "-journal.dañado")) ==
                bytesOf(before / journal.filename()))
        << "the journal set aside as it was";
  }
  return true;
}

// A repair killed just before each of its writes. A start that finds its
// journal undoes what reached the file first: a look that changes nothing
// says the repair was cut and leaves it; a start then finds the file as it
// was and refuses its damaged journal, or the file repaired and its journal
// aside. A repair run after one undone does the whole repair.
TEST(RepairWrites, ARepairKilledAtAnyWriteLeavesTheFileAsItWasOrRepairedWhole) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const fs::path before = prepared(c);
    const fs::path folder = testing::freshFolder("repair-writes-run");
    copyFolder(before, folder);
    const RepairRun whole = runRepair(folder, c);
    ASSERT_TRUE(whole.code == RepairOutcome::Repaired || whole.code == RepairOutcome::Incomplete)
        << whole.line;
    ASSERT_GT(whole.writes.size(), 3u) << whole.line;
    const std::string repairedRows = rowsOf(folder / nameOf(c), c);
    int undone = 0, repaired = 0;
    for (const int n : writesToStopAt(whole.writes)) {
      SCOPED_TRACE("killed before write " + std::to_string(n) + ", " +
                   whole.writes[static_cast<std::size_t>(n - 1)]);
      copyFolder(before, folder);
      const RepairRun killed = runRepair(folder, c, n);
      ASSERT_EQ(killed.code, -SIGKILL) << killed.line;
      const fs::path file = folder / nameOf(c);
      const bool cutShort = fs::exists(repairJournalPath(file));
      if (cutShort) {
        std::map<std::string, std::string> left;
        for (const auto& entry : fs::directory_iterator(folder))
          left[entry.path().filename().string()] = bytesOf(entry.path());
        EXPECT_NE(openDatabase(folder, crash::files(), false, UnwrittenJournal::Leave), 0);
        EXPECT_NE(refusedDataFile().find(" se interrumpi"), std::string::npos) << refusedDataFile();
        for (const auto& [name, bytes] : left)
          EXPECT_TRUE(bytesOf(folder / name) == bytes) << name << " changed by a look";
      }
      const int opened = openDatabase(folder, crash::files());
      const std::string refusal = refusedDataFile();
      closeDatabase();
      if (asBeforeOrRepaired(folder, before, c, repairedRows)) {
        ++repaired;
        continue;
      }
      ++undone;
      if (c.journal) {
        EXPECT_EQ(opened, error::BadDataFile);
        EXPECT_NE(refusal.find(nameOf(c) + "-journal"), std::string::npos) << refusal;
      }
      // What the start undid, a repair does again whole.
      if (cutShort) {
        const RepairRun again = runRepair(folder, c);
        EXPECT_EQ(again.code, whole.code) << again.line;
        EXPECT_EQ(rowsOf(file, c), repairedRows);
      }
      if (HasFailure()) return;
    }
    // Without a damaged journal the repair's journal removed is its commit,
    // its last write.
    EXPECT_GT(undone, 0);
    EXPECT_EQ(repaired > 0, c.journal);
    RecordProperty(std::string(c.what) + " undone", undone);
    RecordProperty(std::string(c.what) + " repaired", repaired);
  }
}

// The disk of a repair filled at each of its writes (as another program
// fills it meanwhile), and a disk with some room left: the repair says it
// could not write (5) and leaves the file, its journal and the folder as
// they were, or it repairs the file whole.
fs::path fillFolder;
int writesBeforeFull = 0;
std::unique_ptr<testing::DiskFiller> filler;

void fillAtWrite(const char*) {
  if (--writesBeforeFull == 0) filler = std::make_unique<testing::DiskFiller>(fillFolder, 0);
}

TEST(RepairWrites, ARepairOnAFullDiskLeavesTheFileAsItWasOrRepairedWhole) {
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system is mounted as root only";
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const fs::path before = prepared(c);
    const fs::path folder = testing::freshFolder("repair-writes-full");
    const fs::path probe = testing::freshFolder("repair-writes-probe");
    copyFolder(before, probe);
    const RepairRun whole = runRepair(probe, c);
    ASSERT_TRUE(whole.code == RepairOutcome::Repaired || whole.code == RepairOutcome::Incomplete)
        << whole.line;
    const std::string repairedRows = rowsOf(probe / nameOf(c), c);
    testing::FolderLimit limit(folder, testing::FolderLimit::Tiny, "size=8m");
    if (!limit.active()) GTEST_SKIP() << "no small file system here";
    // The disk filled before each write, then room left for a part of what
    // the repair writes: none, the size of the file in quarters.
    const std::int64_t fileKiB =
        static_cast<std::int64_t>(fs::file_size(before / nameOf(c))) / 1024;
    struct Fill {
      int atWrite;
      std::int64_t freeKiB;
    };
    std::vector<Fill> fills;
    for (const int n : writesToStopAt(whole.writes)) fills.push_back({n, -1});
    for (std::int64_t quarter = 0; quarter <= 6; ++quarter)
      fills.push_back({0, quarter * fileKiB / 4});
    int notWritten = 0, repaired = 0;
    for (const Fill& fill : fills) {
      SCOPED_TRACE(fill.atWrite > 0 ? "full at write " + std::to_string(fill.atWrite)
                                    : std::to_string(fill.freeKiB) + " KiB free");
      for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
      for (const auto& entry : fs::directory_iterator(before))
        fs::copy_file(entry.path(), folder / entry.path().filename());
      std::unique_ptr<testing::DiskFiller> room;
      if (fill.freeKiB >= 0) room = std::make_unique<testing::DiskFiller>(folder, fill.freeKiB);
      fillFolder = folder;
      writesBeforeFull = fill.atWrite;
      testing::setDiskWriteHook(fill.atWrite > 0 ? fillAtWrite : nullptr);
      const RepairOutcome outcome = repairDataFile(
          {folder / nameOf(c), folder / "estructura.tpe",
           c.file == 0 ? nullptr : crash::files()[static_cast<std::size_t>(c.file)]});
      testing::setDiskWriteHook(nullptr);
      filler.reset();
      room.reset();
      if (outcome.code == RepairOutcome::WriteFailed) {
        ++notWritten;
        EXPECT_NE(outcome.text.utf8().find("No se modificó."), std::string::npos) << outcome.text;
        for (const auto& entry : fs::directory_iterator(before)) {
          EXPECT_TRUE(bytesOf(folder / entry.path().filename()) == bytesOf(entry.path()))
              << entry.path().filename() << " changed";
        }
        for (const auto& entry : fs::directory_iterator(folder))
          EXPECT_TRUE(fs::exists(before / entry.path().filename()))
              << entry.path().filename() << " left behind";
      } else {
        ++repaired;
        EXPECT_EQ(outcome.code, whole.code) << outcome.text;
        EXPECT_TRUE(asBeforeOrRepaired(folder, before, c, repairedRows)) << outcome.text;
      }
      if (HasFailure()) return;
    }
    EXPECT_GT(notWritten, 0) << "the disk was never too full";
    EXPECT_GT(repaired, 0);
    RecordProperty(std::string(c.what) + " not written", notWritten);
    RecordProperty(std::string(c.what) + " repaired", repaired);
  }
}

// A structure description the repair cannot read refuses it before it
// writes anything: the damaged journal is still there, whole, and a repair
// with the right description does the whole repair.
TEST(RepairWrites, AStructureItCannotReadLeavesTheFileAndItsJournalAsTheyWere) {
  const Case& c = cases()[0];
  const fs::path folder = prepared(c);
  std::map<std::string, std::string> before;
  for (const auto& entry : fs::directory_iterator(folder))
    before[entry.path().filename().string()] = bytesOf(entry.path());
  const RepairOutcome refused = repairDataFile({folder / nameOf(c), folder / "estructura.tp"});
  EXPECT_EQ(refused.code, RepairOutcome::Unreadable);
  EXPECT_EQ(refused.text.utf8(), "No se puede leer la descripción de la estructura estructura.tp.");
  std::map<std::string, std::string> after;
  for (const auto& entry : fs::directory_iterator(folder))
    after[entry.path().filename().string()] = bytesOf(entry.path());
  EXPECT_TRUE(after == before) << "the folder changed";
  const RepairOutcome repaired = repairDataFile({folder / nameOf(c), folder / "estructura.tpe"});
  EXPECT_EQ(repaired.code, RepairOutcome::Incomplete) << repaired.text;
  EXPECT_GT(repaired.pagesNotRestored, 0) << repaired.text;
  EXPECT_FALSE(fs::exists(folder / (nameOf(c) + "-journal")));
}

// A journal cut inside its first segment holds fewer records than its
// header counts: the pages of those it lost are unknown, so no list of rows
// the repair names is whole, and the line says so.
TEST(RepairWrites, AJournalCutInsideASegmentSaysOtherRecordsMayDiffer) {
  const fs::path folder = testing::freshFolder("repair-writes-cut");
  copyFolder(killedInALongWrite(), folder);
  const fs::path journal = folder / "Varneta.dat-journal";
  const std::string bytes = bytesOf(journal);
  const std::size_t sector = bigEndianAt(bytes, 20);
  const std::size_t page = bigEndianAt(bytes, 24);
  ASSERT_GT(bigEndianAt(bytes, 8), 4u) << "its first segment counts few records";
  putBytes(journal, bytes.substr(0, sector + 3 * (page + 8) + 512));
  ASSERT_EQ(writeStructureFile(crash::mainFile(), crash::tablesOf(0), folder / "estructura.tpe"),
            0);
  const RepairOutcome outcome = repairDataFile({folder / "Varneta.dat", folder / "estructura.tpe"});
  EXPECT_EQ(outcome.code, RepairOutcome::Incomplete) << outcome.text;
  EXPECT_TRUE(outcome.writeCutOff) << outcome.text;
  EXPECT_NE(outcome.text.utf8().find("el diario no nombra todas las páginas que cambió la "
                                     "escritura interrumpida, y otros registros pueden diferir "
                                     "de lo último guardado"),
            std::string::npos)
      << outcome.text;
  EXPECT_NE(outcome.text.utf8().find("el diario acaba antes de los registros que cuenta"),
            std::string::npos)
      << outcome.text;
}

}  // namespace
}  // namespace rt
