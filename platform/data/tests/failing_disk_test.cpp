// A disk that cannot read a stretch of a data file, through a real failing
// read (a user-space file system): every read that meets the stretch ends
// with SQLite's read error naming the file, never with damage; nothing is
// reported damaged or unusable, and once the disk reads again the file
// reads whole and passes its check.
#include "platform/data/testing/failing_disk.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/runtime_errors.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/structure_versions.h"
#include "platform/data/table_status.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/uncached_reads.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

constexpr int kPeople = 1500;
constexpr int kSecrets = 3000;
constexpr std::int64_t kPage = 4096;

class FailingDiskTest : public DataTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DataTest::SetUp());
    Table& t = open(people());
    Table& s = open(secrets());
    ASSERT_EQ(beginTransaction(), 0);
    for (int i = 1; i <= kPeople; ++i) {
      person(t, i, "Persona " + std::to_string(i), i % 7);
      t.buffer().memo(0) = noteOf(i);
      ASSERT_EQ(t.put(), 0);
    }
    for (int i = 1; i <= kSecrets; ++i) {
      s.clear();
      setFieldNumber(secrets().fields[0], s.record(), i);
      setFieldText(secrets().fields[1], s.record(), "Secreto " + std::to_string(i));
      ASSERT_EQ(s.add(), 0);
    }
    ASSERT_EQ(commitTransaction(), 0);
    DataTest::TearDown();
    mountpoint_ = freshFolder("mounted");
    std::filesystem::create_directories(mountpoint_);
    setDamagedFileHook([this](const DataFile& file) { damaged_.push_back(file.fileName); });
    setTableHealthHook([this](const TableDef& def, bool bad) {
      if (bad) unusable_.push_back(def.label);
    });
  }
  void TearDown() override {
    DataTest::TearDown();
    disk_.reset();
    setDamagedFileHook(nullptr);
    setTableHealthHook(nullptr);
  }

  static std::string noteOf(int person) {
    std::string note = "Nota " + std::to_string(100000 + person) + " ";
    note.resize(100, static_cast<char>('a' + person % 26));
    return note;
  }

  // Where a stretch of `file` lies that a walk of its table reads: in the
  // plain file, the page that holds a person's notes, found in its bytes;
  // the sealed file's pages cannot be told apart, so a third of the file
  // from the page at its first third. Each at a page's start.
  std::int64_t readPage(const DataFile& file) const {
    const std::filesystem::path path = folder_ / file.fileName;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(path));
    if (!file.ownerPassword.empty()) return size / 3 / kPage * kPage;
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find(noteOf(kPeople / 2).substr(0, 12));
    EXPECT_NE(at, std::string::npos);
    return static_cast<std::int64_t>(at) / kPage * kPage;
  }

  // The folder mounted through the failing disk, and opened there; false
  // (the test skips) where it cannot be mounted.
  bool mount(bool directIo) {
    DataTest::TearDown();
    disk_.reset();
    disk_.emplace(folder_, mountpoint_, directIo);
    if (!disk_->mounted()) return false;
    EXPECT_EQ(openDatabase(mountpoint_, {&plainFile(), &secretFile()}), 0) << errorDescription();
    return true;
  }

  // How many records of the table a walk in key order reads before it ends
  // (`last` its last step).
  static int readAll(const TableDef& def, Step& last) {
    open(def);
    sqlite3_db_release_memory(sql::Connection::get().db());
    View v(def, 0);
    v.setToStart();
    int read = 0;
    while ((last = v.next()) == Step::Record) ++read;
    return read;
  }
  // How many records of the table are found by their numbers one by one, as
  // a form opens each, before one is not (`fetched` the answer).
  static int fetchAll(const TableDef& def, Fetch& fetched) {
    Table& t = open(def);
    sqlite3_db_release_memory(sql::Connection::get().db());
    int read = 0;
    do {
      t.clear();
      setFieldNumber(def.fields[0], t.record(), read + 1);
    } while ((fetched = t.fetch(0)) == Fetch::Found && ++read);
    return read;
  }

  std::filesystem::path mountpoint_;
  std::optional<FailingDisk> disk_;
  std::vector<std::string> damaged_;
  std::vector<std::string> unusable_;
};

struct Stretch {
  const char* what;
  bool sealed;          // the sealed file, else the plain one
  std::int64_t at;      // from the start of a page the walk reads
  std::int64_t length;  // in the plain file; a third of the sealed one
  FailingDisk::Reads how;
  bool directIo;
};

// The stretches, aligned to the page and not, through the page cache (the
// kernel asks for whole pages) and straight (the read as SQLite asks it),
// failing and short.
const std::vector<Stretch>& stretches() {
  static const std::vector<Stretch> all = [] {
    std::vector<Stretch> out;
    for (bool sealed : {false, true}) {
      out.push_back({"a page, failing", sealed, 0, kPage, FailingDisk::Reads::Fail, false});
      out.push_back(
          {"a stretch inside a page, failing", sealed, 1000, 100, FailingDisk::Reads::Fail, false});
      out.push_back({"across two pages, failing straight", sealed, kPage - 10, 20,
                     FailingDisk::Reads::Fail, true});
      out.push_back({"a page, short", sealed, 0, kPage, FailingDisk::Reads::Short, true});
      out.push_back({"inside a page, short", sealed, 1000, 100, FailingDisk::Reads::Short, true});
    }
    return out;
  }();
  return all;
}

TEST_F(FailingDiskTest, AReadTheDiskRefusesIsAReadErrorNamingTheFileNeverDamage) {
  for (const Stretch& c : stretches()) {
    const DataFile& file = c.sealed ? secretFile() : plainFile();
    const TableDef& def = c.sealed ? secrets() : people();
    const int count = c.sealed ? kSecrets : kPeople;
    SCOPED_TRACE(std::string(c.what) + " of " + file.fileName);
    if (!mount(c.directIo)) GTEST_SKIP() << disk_->whyNot();
    const auto size =
        static_cast<std::int64_t>(std::filesystem::file_size(folder_ / file.fileName));
    disk_->spoil(file.fileName, readPage(file) + c.at, c.sealed ? size / 3 : c.length, c.how);
    Step last = Step::Record;
    EXPECT_LT(readAll(def, last), count);
    EXPECT_EQ(last, Step::Failed);
    EXPECT_EQ(errorCode(), error::DriverError) << errorDescription();
    EXPECT_EQ(fileErrorCode(), std::to_string(SQLITE_IOERR_READ)) << errorDescription();
    EXPECT_EQ(sql::unreadableFile(), file.fileName);
    Fetch fetched = Fetch::Found;
    EXPECT_LT(fetchAll(def, fetched), count);
    EXPECT_EQ(fetched, Fetch::Failed);
    EXPECT_EQ(sql::unreadableFile(), file.fileName) << errorDescription();
    // Its check cannot read it either, and says so as its read error.
    const std::string check = integrityCheck(file);
    EXPECT_NE(check, "ok");
    EXPECT_EQ(check.find("malformed"), std::string::npos) << check;

    disk_->mend();
    EXPECT_EQ(readAll(def, last), count);
    EXPECT_EQ(last, Step::End);
    EXPECT_EQ(fetchAll(def, fetched), count);
    EXPECT_EQ(integrityCheck(file), "ok");
    EXPECT_TRUE(damaged_.empty()) << damaged_.front();
    EXPECT_TRUE(unusable_.empty()) << unusable_.front();
  }
}

// The files opened while the disk cannot read what the open reads: the
// open fails with the read error, naming the file, never as damage.
TEST_F(FailingDiskTest, AnOpenTheDiskCannotReadIsRefusedAsARead) {
  struct Case {
    const char* what;
    const DataFile* file;
    std::int64_t at;
    FailingDisk::Reads how;
    bool directIo;
  };
  const std::vector<Case> cases = {
      {"the header, failing", &plainFile(), 0, FailingDisk::Reads::Fail, false},
      {"the header, short", &plainFile(), 0, FailingDisk::Reads::Short, true},
      {"the first page past the header, failing", &plainFile(), 200, FailingDisk::Reads::Fail,
       true},
      {"the sealed file's first page, failing", &secretFile(), 0, FailingDisk::Reads::Fail, false},
      {"the sealed file's first page, short", &secretFile(), 200, FailingDisk::Reads::Short, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!mount(c.directIo)) GTEST_SKIP() << disk_->whyNot();
    closeDatabase();
    disk_->spoil(c.file->fileName, c.at, 100, c.how);
    EXPECT_NE(openDatabase(mountpoint_, {&plainFile(), &secretFile()}), 0);
    EXPECT_EQ(errorCode(), error::DriverError) << errorDescription();
    EXPECT_EQ(sql::unreadableFile(), c.file->fileName) << refusedDataFile();
    EXPECT_NE(refusedDataFile().find("el disco no pudo leer"), std::string::npos)
        << refusedDataFile();
    disk_->mend();
    EXPECT_EQ(openDatabase(mountpoint_, {&plainFile(), &secretFile()}), 0) << refusedDataFile();
    EXPECT_TRUE(damaged_.empty()) << damaged_.front();
    EXPECT_TRUE(unusable_.empty()) << unusable_.front();
  }
}

// A table opened while the disk cannot read its stored version: the open
// fails with the read error, and the table is not reported unusable.
TEST_F(FailingDiskTest, ATableWhoseVersionCannotBeReadIsNotReportedUnusable) {
  if (!mount(false)) GTEST_SKIP() << disk_->whyNot();
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(folder_ / "Varneta.dat"));
  // All but the first page, which the open read.
  disk_->spoil("Varneta.dat", kPage, size - kPage);
  sqlite3_db_release_memory(sql::Connection::get().db());
  EXPECT_NE(table(people()).open(), 0);
  EXPECT_EQ(sql::unreadableFile(), "Varneta.dat") << errorDescription();
  disk_->mend();
  EXPECT_EQ(table(people()).open(), 0) << errorDescription();
  EXPECT_TRUE(unusable_.empty()) << unusable_.front();
  EXPECT_TRUE(damaged_.empty()) << damaged_.front();
}

}  // namespace
}  // namespace rt::testing
