// What a full disk leaves behind a write it stopped: that write undone and
// nothing else, the connection reading what the files hold, the next write
// stored once, the files opening again and passing their check in a fresh
// process. On a small file system of its own (a tmpfs, as root); skipped
// where none can be mounted.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/cp_literal.h"
#include "platform/base/testing/disk_filler.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/table_status.h"
#include "platform/data/tests/helpers/crash_tables.h"

namespace rt {
namespace {

namespace fs = std::filesystem;
using rt::testing::DiskFiller;
using rt::testing::FolderLimit;

constexpr int kRows = 3000;
enum VisitField { kCodigo, kTipo, kMotivo };
enum VisitKey { kByCode, kByType };

// A table whose second key holds a field that a change of every record
// moves, in the plain main file (0) or the sealed clinical one (1); at
// version 2 with one more field.
TableDef visitsOf(const DataFile& file, int version) {
  TableBuilder b("Visitas", "VIS", "VISITAS", file, version);
  b.field<ULong>("Codigo").field<ULong>("Tipo").field<String<60>>("Motivo");
  if (version > 1) b.field<String<20>>("Nota");
  b.key("VIS01", "Codigo", KeyKind::Primary, true, "Codigo", 1);
  b.key("VIS02", "Tipo,Motivo", KeyKind::Duplicates, false, "Tipo");
  return b.build();
}
const TableDef& visits(int file, int version) {
  static const std::array<TableDef, 4> defs = {
      visitsOf(crash::mainFile(), 1), visitsOf(crash::clinicalFile(), 1),
      visitsOf(crash::mainFile(), 2), visitsOf(crash::clinicalFile(), 2)};
  return defs[(version - 1) * 2 + file];
}

void setVisit(Table& t, std::int64_t code, std::int64_t type) {
  const TableDef& d = t.def();
  t.clear();
  setFieldNumber(d.fields[kCodigo], t.record(), code);
  setFieldNumber(d.fields[kTipo], t.record(), type);
  setFieldText(d.fields[kMotivo], t.record(),
               "Motivo de la visita número "_cp + std::to_string(code));
}

// What a fresh process finds of the files: exit 0 when each passes its check.
int checkedInFreshProcess(const fs::path& folder, std::string& said) {
  const std::string command =
      std::string(VARNETA_CRASH_WRITER) + " '" + folder.string() + "' check";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return -1;
  char line[512];
  while (std::fgets(line, sizeof line, out)) said += line;
  const int status = ::pclose(out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The records a key's walk reads; -1 when the walk fails.
int walked(Table& t, int key) {
  int n = 0;
  t.setToStart(key);
  for (Step s; (s = t.next()) != Step::End; ++n) {
    if (s != Step::Record) return -1;
  }
  return n;
}

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a small file system is mounted as root only";
    folder_ = rt::testing::freshFolder("full-disk");
    fs::create_directories(folder_);
    limit_ = std::make_unique<FolderLimit>(folder_, FolderLimit::Tiny, "size=6m");
    if (!limit_->active()) GTEST_SKIP() << "no small file system here";
  }
  void TearDown() override {
    closeDatabase();
    limit_.reset();
  }

  // The files with kRows visits in the given file, open.
  void fill(int file) {
    for (const auto& entry : fs::directory_iterator(folder_)) fs::remove_all(entry.path());
    ASSERT_EQ(openDatabase(folder_, crash::files()), 0) << refusedDataFile();
    Table& t = table(visits(file, 1));
    ASSERT_EQ(t.open(), 0);
    ASSERT_EQ(beginTransaction(), 0);
    for (int i = 1; i <= kRows; ++i) {
      setVisit(t, i, i % 7);
      ASSERT_EQ(t.add(), 0);
    }
    ASSERT_EQ(commitTransaction(), 0);
  }

  // After a write the full disk may have stopped and space freed: the same
  // connection reads every record by each key and the file passes its
  // check; the next write is stored once; the files open again and pass
  // their check in a fresh process. Returns the records then stored.
  int holdsWhatTheFileHolds(const TableDef& def) {
    if (!databaseIsOpen()) {
      EXPECT_EQ(openDatabase(folder_, crash::files()), 0) << refusedDataFile();
    }
    Table& t = table(def);
    if (!t.isOpen()) {
      EXPECT_EQ(t.open(), 0) << errorDescription();
    }
    const std::optional<std::int64_t> stored = t.records().number();
    EXPECT_TRUE(stored.has_value()) << errorDescription();
    const int count = static_cast<int>(stored.value_or(-1));
    EXPECT_EQ(walked(t, kByCode), count);
    EXPECT_EQ(walked(t, kByType), count);
    EXPECT_EQ(integrityCheck(*def.file), "ok");
    setVisit(t, 900000, 3);
    EXPECT_EQ(t.add(), 0) << errorDescription();
    EXPECT_EQ(walked(t, kByType), count + 1);
    closeDatabase();
    EXPECT_EQ(openDatabase(folder_, crash::files()), 0) << refusedDataFile();
    Table& again = table(def);
    EXPECT_EQ(again.open(), 0);
    EXPECT_EQ(walked(again, kByCode), count + 1);
    closeDatabase();
    std::string said;
    EXPECT_EQ(checkedInFreshProcess(folder_, said), 0) << said;
    return count;
  }

  fs::path folder_;
  std::unique_ptr<FolderLimit> limit_;
};

// The space left when the write begins, from none to more than some writes need.
constexpr int kFreeKiB[] = {0, 16, 40, 100, 300, 500};

TEST_F(FullDisk, AWriteItStopsIsUndoneAndNothingElse) {
  struct Operation {
    const char* name;
    bool atOpen;  // the files are opened again on the full disk
    std::function<int(const fs::path& folder, int file)> write;
    // What the file may hold afterwards: its records, and whether every type changed.
    std::function<bool(int records, bool allChanged, bool noneChanged)> allowed;
  };
  auto changedTypes = [](Table& t, bool& all, bool& none) {
    all = none = true;
    t.setToStart(kByCode);
    while (t.next() == Step::Record) {
      const bool changed = fieldNumber(t.def().fields[kTipo], t.record()) == 99;
      all = all && changed;
      none = none && !changed;
    }
  };
  const Operation operations[] = {
      {"one record added", false,
       [](const fs::path&, int file) {
         Table& t = table(visits(file, 1));
         setVisit(t, kRows + 1, 5);
         return t.add();
       },
       [](int records, bool, bool none) {
         return none && (records == kRows || records == kRows + 1);
       }},
      {"every record changed in a transaction", false,
       [](const fs::path&, int file) {
         Table& t = table(visits(file, 1));
         if (const int rc = beginTransaction()) return rc;
         const int rc = t.putFieldInRange(kTipo, 99, kByCode, 0);
         if (rc != 0) {
           rollbackTransaction();
           return rc;
         }
         return commitTransaction();
       },
       [](int records, bool all, bool none) { return records == kRows && (all || none); }},
      {"keys rebuilt", false,
       [](const fs::path&, int file) { return rebuildTableKeys(visits(file, 1)); },
       [](int records, bool, bool none) { return records == kRows && none; }},
      {"a structure brought up to date at the open", true,
       [](const fs::path& folder, int file) {
         if (const int rc = openDatabase(folder, crash::files())) return rc;
         return table(visits(file, 2)).open();
       },
       [](int records, bool, bool none) { return records == kRows && none; }},
  };
  for (int file : {0, 1}) {
    for (const Operation& op : operations) {
      for (int freeKiB : kFreeKiB) {
        SCOPED_TRACE(std::string(op.name) + (file ? ", sealed file, " : ", plain file, ") +
                     std::to_string(freeKiB) + " KiB free");
        fill(file);
        if (HasFatalFailure()) return;
        if (op.atOpen) closeDatabase();
        int rc;
        {
          DiskFiller filler(folder_, freeKiB);
          rc = op.write(folder_, file);
        }
        const TableDef& def = visits(file, op.atOpen ? 2 : 1);
        if (!databaseIsOpen()) {
          ASSERT_EQ(openDatabase(folder_, crash::files()), 0);
        }
        Table& t = table(def);
        if (!t.isOpen()) {
          ASSERT_EQ(t.open(), 0) << errorDescription();
        }
        bool all = false, none = false;
        changedTypes(t, all, none);
        const int records = holdsWhatTheFileHolds(def);
        EXPECT_TRUE(op.allowed(records, all, none))
            << "answered " << rc << ": " << records << " records, all changed " << all << ", none "
            << none;
        table(visits(file, 1)).close();
        table(visits(file, 2)).close();
      }
    }
  }
}

// Parts of one transaction, as a form's save runs them: a failure that
// ends SQLite's transaction ends the program's, and no later part runs
// into a transaction of its own: the file holds none of them, or (run
// again once space came back) all of them; never a later part alone.
TEST_F(FullDisk, APartAfterAFailureThatEndedTheTransactionIsNeverStoredAlone) {
  enum { kFirst = 800001, kLast = 800002 };
  auto partsRun = [](Table& t) {
    const int begun = beginTransaction();
    if (begun != 0) return begun;
    auto part = [](const std::function<int()>& write) {
      if (const int rc = beginTransactionPart()) return rc;
      if (const int rc = write()) {
        undoTransactionPart();
        return rc;
      }
      return keepTransactionPart();
    };
    part([&] {
      setVisit(t, kFirst, 1);
      return t.add();
    });
    const int changed = part([&] { return t.putFieldInRange(kTipo, 99, kByCode, 0); });
    part([&] {
      setVisit(t, kLast, 2);
      return t.add();
    });
    // A caller that went on past a failure: the commit is where it is told.
    const int committed = commitTransaction();
    if (committed != 0) rollbackTransaction();
    return changed != 0 ? changed : committed;
  };
  auto holds = [](Table& t, std::int64_t code) {
    setVisit(t, code, 0);
    return t.fetch(kByCode) == Fetch::Found;
  };
  for (int file : {0, 1}) {
    for (int freeKiB : kFreeKiB) {
      SCOPED_TRACE(std::string(file ? "sealed file, " : "plain file, ") + std::to_string(freeKiB) +
                   " KiB free");
      fill(file);
      if (HasFatalFailure()) return;
      Table& t = table(visits(file, 1));
      int rc;
      {
        DiskFiller filler(folder_, freeKiB);
        rc = partsRun(t);
      }
      const bool first = holds(t, kFirst), last = holds(t, kLast);
      // Both, when only the failed part was undone (the transaction went on).
      EXPECT_EQ(first, last) << "one part stored without the other (answered " << rc << ")";
      if (!first) {
        // Run again whole with space: all of it is stored.
        EXPECT_EQ(partsRun(t), 0) << errorDescription();
        EXPECT_TRUE(holds(t, kFirst) && holds(t, kLast));
      }
      EXPECT_EQ(holdsWhatTheFileHolds(visits(file, 1)), kRows + 2);
    }
  }
}

}  // namespace
}  // namespace rt
