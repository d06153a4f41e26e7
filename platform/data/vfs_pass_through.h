#pragma once
// A VFS that stands over another and changes only some of its calls: every
// other method of the VFS and of its files passes the call to the one below,
// written here once for every such layer (the data files' VFS, the power
// cuts the tests make).
#include <sqlite3.h>

namespace rt::vfs {

// Every method of `vfs` but xOpen passing to `below` (kept as its
// pAppData), with its path length; the layer sets its own xOpen, its file
// size and any method it changes after.
void passToBelow(sqlite3_vfs& vfs, sqlite3_vfs* below);
// The VFS below a layer set up by passToBelow.
inline sqlite3_vfs* below(sqlite3_vfs* vfs) { return static_cast<sqlite3_vfs*>(vfs->pAppData); }

// What a read below answered (`rc`), for `amount` bytes at `offset` of the
// file below. SQLite's own VFS answers a read that came back short with
// zeros for what it lacks, as past the file's end, and SQLite reads those
// zeros as the page (or as a journal's end). Inside the file's length
// nothing was past its end: the disk gave less than the file holds, a read
// error.
int shortInsideTheFile(sqlite3_file* below, int rc, int amount, sqlite3_int64 offset);

// The methods of a file that stands over a file of the VFS below, found by
// `Below`, each passing the call to it (a file whose open failed below has
// nothing to close). The layer changes the methods it needs after.
template <sqlite3_file* (*Below)(sqlite3_file*)>
sqlite3_io_methods passingMethods() {
  sqlite3_io_methods m{};
  m.iVersion = 3;
  m.xClose = [](sqlite3_file* f) {
    return Below(f)->pMethods ? Below(f)->pMethods->xClose(Below(f)) : SQLITE_OK;
  };
  m.xRead = [](sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
    return Below(f)->pMethods->xRead(Below(f), buf, amount, offset);
  };
  m.xWrite = [](sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
    return Below(f)->pMethods->xWrite(Below(f), buf, amount, offset);
  };
  m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    return Below(f)->pMethods->xTruncate(Below(f), size);
  };
  m.xSync = [](sqlite3_file* f, int flags) { return Below(f)->pMethods->xSync(Below(f), flags); };
  m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return Below(f)->pMethods->xFileSize(Below(f), size);
  };
  m.xLock = [](sqlite3_file* f, int level) { return Below(f)->pMethods->xLock(Below(f), level); };
  m.xUnlock = [](sqlite3_file* f, int level) {
    return Below(f)->pMethods->xUnlock(Below(f), level);
  };
  m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return Below(f)->pMethods->xCheckReservedLock(Below(f), out);
  };
  m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return Below(f)->pMethods->xFileControl(Below(f), op, arg);
  };
  m.xSectorSize = [](sqlite3_file* f) { return Below(f)->pMethods->xSectorSize(Below(f)); };
  m.xDeviceCharacteristics = [](sqlite3_file* f) {
    return Below(f)->pMethods->xDeviceCharacteristics(Below(f));
  };
  m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return Below(f)->pMethods->xShmMap(Below(f), page, size, extend, out);
  };
  m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return Below(f)->pMethods->xShmLock(Below(f), offset, n, flags);
  };
  m.xShmBarrier = [](sqlite3_file* f) { Below(f)->pMethods->xShmBarrier(Below(f)); };
  m.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
    return Below(f)->pMethods->xShmUnmap(Below(f), deleteFlag);
  };
  m.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    return Below(f)->pMethods->xFetch(Below(f), offset, amount, out);
  };
  m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
    return Below(f)->pMethods->xUnfetch(Below(f), offset, page);
  };
  return m;
}

// Methods of version 1: no shared memory (no WAL) and no memory-mapped
// reads, so every byte SQLite reads comes through xRead.
inline sqlite3_io_methods withoutSharedMemoryOrMapping(sqlite3_io_methods m) {
  m.iVersion = 1;
  m.xShmMap = nullptr;
  m.xShmLock = nullptr;
  m.xShmBarrier = nullptr;
  m.xShmUnmap = nullptr;
  m.xFetch = nullptr;
  m.xUnfetch = nullptr;
  return m;
}

}  // namespace rt::vfs
