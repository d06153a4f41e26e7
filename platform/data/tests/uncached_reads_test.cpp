// Reads that give up on a page the file cache does not hold, inside a region:
// the walk and its lookups still give every record once, in order, and a
// read gives up only where what SQLite then ends can start again.
#include "platform/data/uncached_reads.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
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

// Stretches missing until a worker has read one in, or with `landing`
// false, missing every time; the reads of one record (`record`, which the
// test moves on) find a stretch missing kTries times at most, so that a wait
// without end ends, and the test reads how many times the reads of one record
// waited for one stretch at most.
class CountedStretches {
 public:
  static constexpr int kTries = 20;
  explicit CountedStretches(bool landing) {
    sql::testing::setCacheOracle(
        [this](sqlite3_int64 offset, int) {
          std::lock_guard lock(mutex_);
          return landed_.count(offset) == 0 && ++asked_[{offset, record}] <= kTries;
        },
        [this, landing](sqlite3_int64 offset, int) {
          std::lock_guard lock(mutex_);
          if (landing) landed_.insert(offset);
          longest_ = std::max(longest_, ++waited_[{offset, record}]);
        });
  }
  ~CountedStretches() { sql::testing::setCacheOracle({}, {}); }
  CountedStretches(const CountedStretches&) = delete;
  CountedStretches& operator=(const CountedStretches&) = delete;
  int mostWaitsOfARecord() {
    std::lock_guard lock(mutex_);
    return longest_;
  }
  int mostFoundMissingByARecord() {
    std::lock_guard lock(mutex_);
    int most = 0;
    for (const auto& [key, times] : asked_) most = std::max(most, times);
    return most;
  }

  std::atomic<int> record{0};

 private:
  using Key = std::pair<sqlite3_int64, int>;
  std::mutex mutex_;
  std::set<sqlite3_int64> landed_;
  std::map<Key, int> asked_;
  std::map<Key, int> waited_;
  int longest_ = 0;
};

// The people in name order, without joins (one statement's step a record);
// `stretches` told of each record read. `byNumbers`: the walk that gives
// each record once takes their numbers first, and its statements start again
// from their first number or slice after a wait.
std::vector<std::string> namesInOrder(CountedStretches& stretches, rt::Step& last,
                                      bool byNumbers = false) {
  sqlite3_db_release_memory(sql::Connection::get().db());
  Table& t = table(people());
  View v(people(), kByName);
  v.setToStart();
  if (byNumbers && !v.takeNumbers().number()) {
    last = rt::Step::Failed;
    return {};
  }
  std::vector<std::string> names;
  while ((last = v.next()) == rt::Step::Record) {
    names.push_back(DataTest::name(t) + "|" + std::to_string(t.buffer().memo(0).size()));
    ++stretches.record;
  }
  return names;
}

// A stretch a worker read in that is missing again when met (the cache did
// not keep it) is not waited for again: the rest of the region reads from
// the disk. The walk gives every record, no record's read waiting twice for
// one stretch, also when it starts again from its first after each wait.
TEST_F(UncachedReadsTest, AStretchThatNeverLandsIsReadFromTheDiskAtTheNextTry) {
  fill(600);
  rt::Step last = rt::Step::Record;
  std::vector<std::string> expected;
  {
    CountedStretches none(true);
    expected = namesInOrder(none, last);
  }
  ASSERT_EQ(expected.size(), 600u);
  for (bool byNumbers : {false, true}) {
    SCOPED_TRACE(byNumbers ? "by numbers" : "by key");
    CountedStretches never(false);
    ReadsWithoutDiskWaits region;
    EXPECT_EQ(namesInOrder(never, last, byNumbers), expected);
    EXPECT_EQ(last, rt::Step::End);
    EXPECT_EQ(never.mostWaitsOfARecord(), 1);
  }
}

// A stretch the disk cannot read: the worker's read of it fails, the step
// runs again reading from the disk, and the walk ends with SQLite's read
// error, which names the file; the stretch was found missing once, also by
// a walk that starts again from its first after each wait. Outside a region
// the same.
TEST_F(UncachedReadsTest, AStretchTheDiskCannotReadEndsTheWalkWithItsReadError) {
  fill(900);
  const std::string file = (folder_ / "Varneta.dat").string();
  const auto size = static_cast<sqlite3_int64>(std::filesystem::file_size(file));
  struct Unreadable {
    Unreadable(const std::string& file, sqlite3_int64 at) {
      sql::testing::setUnreadableStretch(file, at, at);
    }
    ~Unreadable() { sql::testing::setUnreadableStretch({}, 0, 0); }
  } unreadable(file, size / 3 / 4096 * 4096);  // the middle third
  for (const auto& [inRegion, byNumbers] :
       std::vector<std::pair<bool, bool>>{{true, false}, {false, false}, {true, true}}) {
    SCOPED_TRACE(std::string(inRegion ? "in a region" : "outside") +
                 (byNumbers ? ", by numbers" : ", by key"));
    CountedStretches landing(true);
    std::optional<ReadsWithoutDiskWaits> region;
    if (inRegion) region.emplace();
    rt::Step last = rt::Step::Record;
    EXPECT_LT(namesInOrder(landing, last, byNumbers).size(), 900u);
    EXPECT_EQ(last, rt::Step::Failed);
    EXPECT_EQ(sql::unreadableFile(), "Varneta.dat");
    // The unreadable stretch was found missing once, its worker failing.
    EXPECT_LE(landing.mostFoundMissingByARecord(), 1);
  }
}

// A file system that cannot tell what the cache holds: reads wait on the
// disk as outside a region, and the hook hears of it once.
TEST_F(UncachedReadsTest, AFileSystemWithoutCacheOnlyReadsIsToldOnce) {
  fill(300);
  const std::vector<std::string> expected = walk();
  std::vector<std::string> told;
  sql::setCacheOnlyUnsupportedHook([&](const std::string& path) { told.push_back(path); });
  sql::testing::setCacheOnlyUnsupported(true);
  const std::uint64_t before = sql::testing::missingReadsWaited();
  for (int i = 0; i < 2; ++i) {
    ReadsWithoutDiskWaits region;
    EXPECT_EQ(walk(), expected);
  }
  sql::testing::setCacheOnlyUnsupported(false);
  sql::setCacheOnlyUnsupportedHook({});
  EXPECT_EQ(sql::testing::missingReadsWaited(), before);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(std::filesystem::path(told[0]).filename(), "Varneta.dat");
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
