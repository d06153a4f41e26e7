#include "platform/data/uncached_reads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/logical_threads.h"
#include "platform/base/runtime_errors.h"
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

bool sameStretch(const MissingRead& a, int descriptor, sqlite3_int64 offset, int amount) {
  return a.descriptor == descriptor && a.offset <= offset && offset + amount <= a.offset + a.amount;
}

// What a region remembers of its waits, for as long as it lasts: a walk
// that starts again from its beginning after a wait (as one that must give
// each record once does) meets the stretch it waited for only steps later,
// so what was learnt of it must outlive the step that learnt it.
struct RegionMemory {
  // The stretches the worker could not read: each is read from the disk
  // from then on, so that the disk's error ends the step that meets it
  // instead of a wait without end.
  std::vector<MissingRead> unreadable;
  // The last stretches read in. One missing again when met, the cache does
  // not keep what is read in (or the read-in did not land): waiting once
  // more would not bring it, and every read of the region then reads from
  // the disk, as outside a region.
  std::vector<MissingRead> readIn;
  bool readsWait = false;
};
constexpr std::size_t kRememberedReadIns = 16;
// By logical thread, as the regions.
thread_local std::map<ThreadNumber, RegionMemory> t_memory;
// The data file a read last failed on.
thread_local std::string t_unreadable;

// What a worker reads in for one missing stretch: the stretch and what
// follows it, as a walk in key order usually reads next; the system is asked
// for a further stretch without waiting for it.
constexpr std::size_t kReadIn = 256 * 1024;
constexpr off_t kAskedAhead = 1024 * 1024;

std::atomic<bool> g_cacheOnlyUnsupported{false};
std::atomic<std::uint64_t> g_waited{0};

// The file system that could not tell, until the hook has heard of it.
struct Unsupported {
  std::mutex mutex;
  std::string path;  // empty: nothing to tell
  bool told = false;
  sql::CacheOnlyUnsupportedHook hook;
};
Unsupported& unsupported() {
  static Unsupported u;
  return u;
}

// The path of an open descriptor, for the activity log.
std::string pathOf(int descriptor) {
  std::error_code ignored;
  const auto path =
      std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(descriptor), ignored);
  return ignored ? std::string("?") : path.string();
}

void noteCacheOnlyUnsupported(int descriptor) {
  if (g_cacheOnlyUnsupported.exchange(true)) return;
  Unsupported& u = unsupported();
  std::lock_guard lock(u.mutex);
  if (!u.told) u.path = pathOf(descriptor);
}

// The hook hears of it outside any step: what it writes reads nothing of the
// data files meanwhile.
void tellCacheOnlyUnsupported() {
  if (!g_cacheOnlyUnsupported.load()) return;
  sql::CacheOnlyUnsupportedHook hook;
  std::string path;
  {
    Unsupported& u = unsupported();
    std::lock_guard lock(u.mutex);
    if (u.told || u.path.empty() || !u.hook) return;
    u.told = true;
    hook = u.hook;
    path = std::move(u.path);
  }
  hook(path);
}

// The stretch the tests make unreadable, by the file's device and inode.
struct UnreadableStretch {
  std::mutex mutex;
  dev_t device = 0;
  ino_t inode = 0;
  sqlite3_int64 offset = 0;
  sqlite3_int64 length = 0;
};
std::atomic<bool> g_unreadableSet{false};
std::atomic<bool> g_testUnsupported{false};
UnreadableStretch& unreadableStretch() {
  static UnreadableStretch u;
  return u;
}

// Whether the read of `amount` bytes at `offset` of `descriptor` touches the
// stretch the tests made unreadable.
bool readsUnreadable(int descriptor, sqlite3_int64 offset, sqlite3_int64 amount) {
  if (!g_unreadableSet.load()) return false;
  struct stat st {};
  if (::fstat(descriptor, &st) != 0) return false;
  UnreadableStretch& u = unreadableStretch();
  std::lock_guard lock(u.mutex);
  return st.st_dev == u.device && st.st_ino == u.inode && offset < u.offset + u.length &&
         u.offset < offset + amount;
}

ssize_t readOf(int descriptor, char* into, std::size_t length, off_t offset) {
  if (readsUnreadable(descriptor, offset, static_cast<sqlite3_int64>(length))) {
    errno = EIO;
    return -1;
  }
  return ::pread(descriptor, into, length, offset);
}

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

// The stretch and what follows it into the file cache. False when the
// stretch itself could not be read (what follows it may be beyond the
// file's end, or unreadable without the stretch being so).
bool readIn(int descriptor, sqlite3_int64 offset, int amount) {
  const std::size_t length = std::max<std::size_t>(kReadIn, static_cast<std::size_t>(amount));
  std::vector<char> scratch(length);
  // The descriptor may have been closed meanwhile (the connection closed
  // while the windows were served): the read then fails, or reads another
  // file into the scratch; either is harmless.
  // A read of the whole length fails when any page of it cannot be read: the
  // stretch is then read alone, to tell whether it is the one.
  std::size_t done = 0;
  std::size_t wanted = length;
  while (done < wanted) {
    const ssize_t n = readOf(descriptor, scratch.data() + done, wanted - done,
                             static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done >= static_cast<std::size_t>(amount)) break;
      if (wanted == static_cast<std::size_t>(amount)) return false;
      wanted = static_cast<std::size_t>(amount);
      continue;
    }
    done += static_cast<std::size_t>(n);
  }
  ::posix_fadvise(descriptor, static_cast<off_t>(offset) + static_cast<off_t>(length), kAskedAhead,
                  POSIX_FADV_WILLNEED);
  return true;
}

}  // namespace

ReadsWithoutDiskWaits::ReadsWithoutDiskWaits() { ++t_regions[currentThreadNumber()]; }

ReadsWithoutDiskWaits::~ReadsWithoutDiskWaits() {
  tellCacheOnlyUnsupported();
  const auto found = t_regions.find(currentThreadNumber());
  if (found == t_regions.end()) return;
  if (--found->second > 0) return;
  t_regions.erase(found);
  t_memory.erase(currentThreadNumber());
}

namespace sql {

int stepGivingUp(sqlite3_stmt* statement) {
  sqlite3_stmt* const outer = t_stepping;
  t_stepping = statement;
  const int rc = sqlite3_step(statement);
  t_stepping = outer;
  return rc;
}

namespace {

// `unreadable`: the tests made the stretch one the disk cannot read, which
// the file cache never holds.
CachedRead answerFromCache(int descriptor, bool lockedForReadOnly, void* buf, int amount,
                           sqlite3_int64 offset, bool unreadable) {
  if (t_stepping == nullptr || !lockedForReadOnly || !inRegion()) return {};
  RegionMemory& memory = t_memory[currentThreadNumber()];
  if (memory.readsWait) return {};
  for (const MissingRead& gone : memory.unreadable) {
    if (sameStretch(gone, descriptor, offset, amount)) return {};
  }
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
    ssize_t n = -1;
    if (g_testUnsupported.load()) {
      errno = EOPNOTSUPP;
    } else if (unreadable) {
      errno = EAGAIN;
    } else {
      n = ::preadv2(descriptor, &part, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    }
    if (n == amount) return {true, true};
    if (n >= 0) return {};  // the file's end, or a stretch cached in part: read as usual
    if (errno != EAGAIN) {
      // A system or file system that cannot tell: reads wait as they did,
      // and the activity log says so.
      if (errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)
        noteCacheOnlyUnsupported(descriptor);
      return {};
    }
  }
  // A stretch read in is missing again: waiting once more would not bring
  // it (nor the others, which the cache may not keep either).
  for (const MissingRead& in : memory.readIn) {
    if (!sameStretch(in, descriptor, offset, amount)) continue;
    memory.readsWait = true;
    return {};
  }
  if (!everyStatementInProgressRestarts(db)) return {};
  t_missing = {true, descriptor, offset, amount};
  return {false, false};
}

}  // namespace

CachedRead readFromCacheOnly(int descriptor, bool lockedForReadOnly, void* buf, int amount,
                             sqlite3_int64 offset) {
  const bool unreadable = readsUnreadable(descriptor, offset, amount);
  const CachedRead answer =
      answerFromCache(descriptor, lockedForReadOnly, buf, amount, offset, unreadable);
  // A read that goes to the disk meets the stretch the tests made unreadable.
  if (answer.proceed && unreadable) return {false, false, true};
  return answer;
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
  // Shared with the worker, which may end after this wait was left.
  auto read = std::make_shared<std::atomic<bool>>(false);
  awaitWorker(
      [told, missing, read] {
        *read = readIn(missing.descriptor, missing.offset, missing.amount);
        if (*read && told) told(missing.offset, missing.amount);
      },
      {}, 1);
  ++g_waited;
  // The disk could not read the stretch: the step runs again and reads it
  // from the disk when it meets it, and the error it meets ends it.
  if (!inRegion()) return true;
  RegionMemory& memory = t_memory[currentThreadNumber()];
  std::vector<MissingRead>& learnt = *read ? memory.readIn : memory.unreadable;
  learnt.push_back(missing);
  if (memory.readIn.size() > kRememberedReadIns) memory.readIn.erase(memory.readIn.begin());
  return true;
}

void noteUnreadable(const char* path) {
  t_unreadable = path ? std::filesystem::path(path).filename().string() : std::string();
}

std::string unreadableFile() {
  if (t_unreadable.empty() || errorCode() != error::DriverError) return {};
  if (fileErrorCode() != std::to_string(SQLITE_IOERR_READ)) return {};
  return t_unreadable;
}

void setCacheOnlyUnsupportedHook(CacheOnlyUnsupportedHook hook) {
  Unsupported& u = unsupported();
  std::lock_guard lock(u.mutex);
  u.hook = std::move(hook);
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

void setUnreadableStretch(const std::string& path, sqlite3_int64 offset, sqlite3_int64 length) {
  UnreadableStretch& u = unreadableStretch();
  std::lock_guard lock(u.mutex);
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    g_unreadableSet = false;
    return;
  }
  u.device = st.st_dev;
  u.inode = st.st_ino;
  u.offset = offset;
  u.length = length;
  g_unreadableSet = true;
}

void setCacheOnlyUnsupported(bool on) {
  g_testUnsupported = on;
  g_cacheOnlyUnsupported = false;
  Unsupported& u = unsupported();
  std::lock_guard lock(u.mutex);
  u.told = false;
  u.path.clear();
}

}  // namespace testing
}  // namespace sql
}  // namespace rt
