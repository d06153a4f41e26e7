#include "platform/data/uncached_reads.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "platform/base/logical_threads.h"
#include "platform/base/worker.h"
#include "platform/data/connection.h"

namespace rt {
namespace {

// The regions open on this OS thread, by logical thread: a logical thread
// that waits inside its region leaves the others' reads as they were.
thread_local std::map<ThreadNumber, int> t_regions;
// The statement being stepped (set only around a step that can give up).
thread_local sqlite3_stmt* t_stepping = nullptr;

// The stretch a read gave up on, until the step's caller waits for it.
struct MissingRead {
  bool pending = false;
  int descriptor = -1;
  sqlite3_int64 offset = 0;
  int amount = 0;
};
thread_local MissingRead t_missing;

// What a worker reads in for one missing stretch: the stretch and what
// follows it, as a walk in key order usually reads next; the system is asked
// for a further stretch without waiting for it.
constexpr std::size_t kReadIn = 256 * 1024;
constexpr off_t kAskedAhead = 1024 * 1024;

std::atomic<bool> g_cacheOnlyUnsupported{false};
std::atomic<std::uint64_t> g_waited{0};

struct CacheOracle {
  std::mutex mutex;
  std::function<bool(sqlite3_int64, int)> missing;
  std::function<void(sqlite3_int64, int)> readIn;
};
CacheOracle& oracle() {
  static CacheOracle o;
  return o;
}

bool inRegion() {
  if (t_regions.empty()) return false;
  const auto found = t_regions.find(currentThreadNumber());
  return found != t_regions.end() && found->second > 0;
}

// Whether every statement of the connection in progress could start again
// where it stood: the one stepped and keyed walks, which seek again from
// their last key. Any other one SQLite would end mid-way, and its caller
// would take that for a failure.
bool everyStatementInProgressRestarts(sqlite3* db) {
  sql::Connection& c = sql::Connection::get();
  for (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr); s != nullptr;
       s = sqlite3_next_stmt(db, s)) {
    if (s == t_stepping || !sqlite3_stmt_busy(s)) continue;
    if (!c.reseeks(s)) return false;
  }
  return true;
}

// The stretch and what follows it into the file cache.
void readIn(int descriptor, sqlite3_int64 offset, int amount) {
  const std::size_t length = std::max<std::size_t>(kReadIn, static_cast<std::size_t>(amount));
  std::vector<char> scratch(length);
  // The descriptor may have been closed meanwhile (the connection closed
  // while the windows were served): the read then fails, or reads another
  // file into the scratch; either is harmless.
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(descriptor, scratch.data() + done, length - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::posix_fadvise(descriptor, static_cast<off_t>(offset) + static_cast<off_t>(length), kAskedAhead,
                  POSIX_FADV_WILLNEED);
}

}  // namespace

ReadsWithoutDiskWaits::ReadsWithoutDiskWaits() { ++t_regions[currentThreadNumber()]; }

ReadsWithoutDiskWaits::~ReadsWithoutDiskWaits() {
  const auto found = t_regions.find(currentThreadNumber());
  if (found == t_regions.end()) return;
  if (--found->second <= 0) t_regions.erase(found);
}

namespace sql {

int stepGivingUp(sqlite3_stmt* statement) {
  sqlite3_stmt* const outer = t_stepping;
  t_stepping = statement;
  const int rc = sqlite3_step(statement);
  t_stepping = outer;
  return rc;
}

CachedRead readFromCacheOnly(int descriptor, bool lockedForReadOnly, void* buf, int amount,
                             sqlite3_int64 offset) {
  if (t_stepping == nullptr || !lockedForReadOnly || !inRegion()) return {};
  Connection& c = Connection::get();
  sqlite3* db = c.db();
  // A read inside a transaction never gives up: SQLite would roll it back.
  if (db == nullptr || c.inTransaction() || !sqlite3_get_autocommit(db)) return {};
  bool testing = false, missing = false;
  {
    CacheOracle& o = oracle();
    std::lock_guard lock(o.mutex);
    testing = static_cast<bool>(o.missing);
    if (testing) missing = o.missing(offset, amount);
  }
  if (!missing) {
    if (testing || descriptor < 0 || g_cacheOnlyUnsupported.load()) return {};
    iovec part{buf, static_cast<std::size_t>(amount)};
    const ssize_t n = ::preadv2(descriptor, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    if (n == amount) return {true, true};
    if (n >= 0) return {};  // the file's end, or a stretch cached in part: read as usual
    if (errno != EAGAIN) {
      // A system or file system that cannot tell: reads wait as they did.
      if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS) g_cacheOnlyUnsupported = true;
      return {};
    }
  }
  if (!everyStatementInProgressRestarts(db)) return {};
  t_missing = {true, descriptor, offset, amount};
  return {false, false};
}

bool waitedForMissingRead(int rc) {
  if (!t_missing.pending) return false;
  const MissingRead missing = t_missing;
  t_missing = {};
  // The read gave up, so the step failed; a step that got past it anyway
  // answers as it stands.
  if (rc == SQLITE_ROW || rc == SQLITE_DONE || rc == SQLITE_OK) return false;
  // SQLite ended every statement in progress: the walks seek again from
  // their last key at their next read.
  Connection::get().resetCursors();
  CacheOracle& o = oracle();
  std::function<void(sqlite3_int64, int)> told;
  {
    std::lock_guard lock(o.mutex);
    if (o.missing) told = o.readIn ? o.readIn : [](sqlite3_int64, int) {};
  }
  if (told) {
    awaitWorker([told, missing] { told(missing.offset, missing.amount); }, {}, 1);
  } else {
    awaitWorker([missing] { readIn(missing.descriptor, missing.offset, missing.amount); }, {}, 1);
  }
  ++g_waited;
  return true;
}

int firstStepGivingUp(sqlite3_stmt* statement) {
  sqlite3_stmt* stepped = nullptr;
  return firstStepGivingUp(
      [statement] {
        sqlite3_reset(statement);  // its bindings stay
        return statement;
      },
      stepped);
}

namespace testing {

void setCacheOracle(std::function<bool(sqlite3_int64 offset, int amount)> missing,
                    std::function<void(sqlite3_int64 offset, int amount)> readIn) {
  CacheOracle& o = oracle();
  std::lock_guard lock(o.mutex);
  o.missing = std::move(missing);
  o.readIn = std::move(readIn);
}

std::uint64_t missingReadsWaited() { return g_waited.load(); }

}  // namespace testing
}  // namespace sql
}  // namespace rt
