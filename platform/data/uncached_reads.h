#pragma once
// Reads the windows never wait for. A page of a data file that is not in the
// system's file cache takes one disk read, a fraction of a millisecond on a
// quiet disk but a second or more when another program floods the disk with
// writes; a list walked on the windows' thread then freezes every window for
// as long.
//
// Inside a ReadsWithoutDiskWaits region (an export reading a list, a listing
// walking its records) a walk's step or a record's lookup that needs a page
// the file cache does not hold gives up instead of waiting: SQLite ends the
// statement (and every other one of the connection, which is why it is done
// only while every statement in progress is a keyed walk that seeks again
// from its last key), a worker reads the missing stretch of the file into
// the cache while the windows are served, and the step or lookup runs again.
// Outside a region, in a transaction, with the file locked for writing, or
// when a statement in progress could not start again where it stood, a read
// waits on the disk as it always did.
//
// A stretch the worker could not read (the disk answers an error) is not
// waited for again: for the rest of the region it is read from the disk as
// outside a region, so that a page the disk cannot read ends the step that
// meets it with SQLite's own error instead of a wait without end, even when
// the walk starts again from its beginning after each wait. A stretch read
// in that is missing again when met (the cache does not keep what is read
// in) makes every read of the rest of the region read from the disk.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>

namespace rt {

class ReadsWithoutDiskWaits {
 public:
  ReadsWithoutDiskWaits();
  ~ReadsWithoutDiskWaits();
  ReadsWithoutDiskWaits(const ReadsWithoutDiskWaits&) = delete;
  ReadsWithoutDiskWaits& operator=(const ReadsWithoutDiskWaits&) = delete;
};

namespace sql {

// What the data files' VFS asks of a read. `descriptor` is the file's open
// descriptor (-1 when unknown) and `lockedForReadOnly` whether the file holds
// only a shared lock. The read goes on (`proceed`) with its bytes already in
// `buf` from the file cache (`done`), or to be read from the disk as usual;
// or it gives up, the stretch left for a worker to bring in (the caller
// answers SQLITE_IOERR_READ).
struct CachedRead {
  bool proceed = true;      // false: give up, the stretch is missing
  bool done = false;        // the bytes are in the caller's buffer
  bool unreadable = false;  // with proceed false: the disk cannot read it
};
CachedRead readFromCacheOnly(int descriptor, bool lockedForReadOnly, void* buf, int amount,
                             sqlite3_int64 offset);

// After a step or a lookup answered `rc`: when it gave up on a missing
// stretch, resets every walk of the connection, waits (serving the windows)
// while a worker reads the stretch into the file cache, and answers true:
// the caller runs the step again (a walk seeks again from its last key).
bool waitedForMissingRead(int rc);

// One step of `statement` whose reads may give up inside a region: the
// statement stepped and keyed walks are the only ones that may be in
// progress for a read to give up. Its caller hands the answer to
// waitedForMissingRead.
int stepGivingUp(sqlite3_stmt* statement);
// The first step of a statement, run again from its start after each wait
// for a missing read. `ready` hands the statement out ready to step, each
// time: bound again when it is a kept one, which another logical thread may
// have used meanwhile, or only reset when it is the caller's own. The
// statement stepped last is left in `stepped`.
template <typename Ready>
int firstStepGivingUp(Ready ready, sqlite3_stmt*& stepped) {
  for (;;) {
    stepped = ready();
    const int rc = stepGivingUp(stepped);
    if (!waitedForMissingRead(rc)) return rc;
  }
}
// The same for a statement of the caller's own (no other logical thread
// binds it): reset between tries, its bindings kept.
int firstStepGivingUp(sqlite3_stmt* statement);

// Notes, for the thread's next error, that a read of the data file `path`
// failed (the disk answered an error); the data files' VFS calls it.
void noteUnreadable(const char* path);
// The name in its folder of the data file the disk could not read, when the
// thread's last error is such a read (SQLite's read error); empty otherwise.
std::string unreadableFile();

// Told once in the process, outside any step, when the file system of a data
// file cannot tell whether a stretch is in the file cache (a network share,
// a user-space file system): reads then wait on the disk as outside a
// region. `path` names the file.
using CacheOnlyUnsupportedHook = std::function<void(const std::string& path)>;
void setCacheOnlyUnsupportedHook(CacheOnlyUnsupportedHook hook);

namespace testing {
// Replaces the file cache's answer (whether the stretch is cached) for the
// tests: `missing` says whether a stretch counts as not cached, and is told
// when a worker has read it in. Empty functions restore the real cache.
void setCacheOracle(std::function<bool(sqlite3_int64 offset, int amount)> missing,
                    std::function<void(sqlite3_int64 offset, int amount)> readIn);
// How many times a read gave up and was waited for since the process began.
std::uint64_t missingReadsWaited();
// Makes the stretch of `length` bytes at `offset` of the file at `path` one
// the disk cannot read: the data files' reads of it and the worker's answer
// EIO, as a failing disk does. An empty path restores the file.
void setUnreadableStretch(const std::string& path, sqlite3_int64 offset, sqlite3_int64 length);
// Makes the file system answer that it cannot tell what the cache holds
// (false restores it); the real answer is asked again afterwards.
void setCacheOnlyUnsupported(bool unsupported);
}  // namespace testing

}  // namespace sql
}  // namespace rt
