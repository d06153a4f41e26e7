// Reads that give up on a page the file cache does not hold, inside a region:
// the walk and its lookups still give every record once, in order, and a
// read gives up only where what SQLite then ends can start again.
#include "platform/data/uncached_reads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/fixed_width_text.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

// Every stretch counts as missing until a worker has read it in once.
class EveryPageMissingOnce {
 public:
  EveryPageMissingOnce() {
    sql::testing::setCacheOracle(
        [this](sqlite3_int64 offset, int) {
          std::lock_guard lock(mutex_);
          return readIn_.count(offset) == 0;
        },
        [this](sqlite3_int64 offset, int) {
          std::lock_guard lock(mutex_);
          readIn_.insert(offset);
        });
  }
  ~EveryPageMissingOnce() { sql::testing::setCacheOracle({}, {}); }
  EveryPageMissingOnce(const EveryPageMissingOnce&) = delete;
  EveryPageMissingOnce& operator=(const EveryPageMissingOnce&) = delete;

 private:
  std::mutex mutex_;
  std::set<sqlite3_int64> readIn_;
};

class UncachedReadsTest : public DataTest {
 public:
  // After the connection closed: closing a descriptor of a data file while
  // it is open would drop the connection's locks on it.
  ~UncachedReadsTest() override {
    for (int fd : dropped_) ::close(fd);
  }

 protected:
  std::vector<int> dropped_;

  // People over many pages, each with notes and a city that is a code of
  // the sealed file's table, every third one without its joined record.
  void fill(int count) {
    Table& t = open(people());
    Table& s = open(secrets());
    ASSERT_EQ(beginTransaction(), 0);
    for (int i = 1; i <= count; ++i) {
      person(t, i, "Persona " + std::to_string((i * 7919) % count), i);
      t.buffer().memo(0) = std::string(40 + i % 60, static_cast<char>('a' + i % 26));
      ASSERT_EQ(t.put(), 0);
      if (i % 3 == 0) continue;
      s.clear();
      setFieldNumber(secrets().fields[0], s.record(), i);
      setFieldText(secrets().fields[1], s.record(), "Secreto " + std::to_string(i));
      ASSERT_EQ(s.add(), 0);
    }
    ASSERT_EQ(commitTransaction(), 0);
  }

  // The people in name order with their notes' length and joined text.
  static std::vector<std::string> walk() {
    Table& t = table(people());
    Table& s = table(secrets());
    // SQLite's own cache forgets the pages: each is read from the file again.
    sqlite3_db_release_memory(sql::Connection::get().db());
    View v(people(), kByName);
    v.join(secrets(), 0, {kCiudad});
    v.setToStart();
    std::vector<std::string> rows;
    while (v.next() == rt::Step::Record) {
      rows.push_back(name(t) + "|" + std::to_string(t.buffer().memo(0).size()) + "|" +
                     std::string(clip(fieldText(secrets().fields[1], s.record()))));
    }
    return rows;
  }
};

TEST_F(UncachedReadsTest, AWalkWithJoinsGivesEveryRecordOnceWhenPagesAreMissing) {
  fill(900);
  const std::vector<std::string> expected = walk();
  ASSERT_EQ(expected.size(), 900u);
  const std::uint64_t before = sql::testing::missingReadsWaited();
  std::vector<std::string> seen;
  {
    EveryPageMissingOnce oracle;
    ReadsWithoutDiskWaits region;
    seen = walk();
  }
  EXPECT_EQ(seen, expected);
  // Pages of both files were missing: the walk's and the lookups'.
  EXPECT_GT(sql::testing::missingReadsWaited() - before, 20u);

  // A lookup by key and by position, each after its page went missing.
  Table& t = table(people());
  {
    EveryPageMissingOnce oracle;
    ReadsWithoutDiskWaits region;
    sqlite3_db_release_memory(sql::Connection::get().db());
    t.clear();
    setFieldNumber(people().fields[kCodigo], t.record(), 777);
    ASSERT_EQ(t.fetch(kByCode), rt::Fetch::Found);
    EXPECT_EQ(name(t), "Persona " + std::to_string((777 * 7919) % 900));
    const std::int64_t at = t.position();
    t.clear();
    sqlite3_db_release_memory(sql::Connection::get().db());
    ASSERT_EQ(t.fetchPosition(at), rt::Fetch::Found);
    EXPECT_EQ(number(t, kCodigo), 777);
    // A count through the key, a run of records at a time.
    sqlite3_db_release_memory(sql::Connection::get().db());
    View v(people(), kByName);
    int runs = 0;
    const std::uint64_t beforeCount = sql::testing::missingReadsWaited();
    EXPECT_EQ(v.recordsToRead(
                   850, [&runs] { ++runs; }, 100)
                  .number(),
              850);
    EXPECT_EQ(runs, 8);
    EXPECT_GT(sql::testing::missingReadsWaited(), beforeCount);
  }
}

TEST_F(UncachedReadsTest, AReadWaitsOnTheDiskWhereWhatSqliteWouldEndCannotStartAgain) {
  fill(300);
  const std::vector<std::string> expected = walk();
  EveryPageMissingOnce oracle;
  const std::uint64_t before = sql::testing::missingReadsWaited();
  // Outside a region.
  EXPECT_EQ(walk(), expected);
  {
    ReadsWithoutDiskWaits region;
    // Inside a transaction: SQLite would roll it back.
    ASSERT_EQ(beginTransaction(), 0);
    EXPECT_EQ(walk(), expected);
    ASSERT_EQ(rollbackTransaction(), 0);
    // Beside a statement in progress that is not a walk: SQLite would end it.
    sql::Statement other(sql::Connection::get().db(), "SELECT Codigo FROM PERSONAS ORDER BY 1");
    ASSERT_EQ(other.step(), SQLITE_ROW);
    EXPECT_EQ(walk(), expected);
    EXPECT_EQ(other.step(), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(other.get(), 0), 2);
  }
  EXPECT_EQ(sql::testing::missingReadsWaited(), before);
}

// The file cache itself: the data file's pages dropped from it, the walk
// still gives every record once, whether or not the system's file cache
// can tell that a page is missing (a memory file system cannot).
TEST_F(UncachedReadsTest, PagesDroppedFromTheSystemsCacheAreReadBackByAWorker) {
  fill(600);
  const std::vector<std::string> expected = walk();
  for (const char* file : {"Varneta.dat", "VarnetaC.dat"}) {
    const int fd = ::open((folder_ / file).c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    dropped_.push_back(fd);
  }
  const std::uint64_t before = sql::testing::missingReadsWaited();
  ReadsWithoutDiskWaits region;
  EXPECT_EQ(walk(), expected);
  RecordProperty("missing_reads_waited",
                 static_cast<int>(sql::testing::missingReadsWaited() - before));
}

}  // namespace
}  // namespace rt::testing
