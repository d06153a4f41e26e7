/*
 * Builds VFS layers whose methods, except xOpen, hand each call to the VFS below, found through
 * the layer's pAppData by below(). passToBelow fills a layer's table with these forwarders, and
 * the layer sets its own xOpen and changed methods after. shortInsideTheFile sorts short reads:
 * past the file's end they stay short reads, inside it they become read errors.
 */
#include "platform/data/vfs_pass_through.h"

namespace rt::vfs {
namespace {

int passDelete(sqlite3_vfs* v, const char* name, int syncFolder) {
  return below(v)->xDelete(below(v), name, syncFolder);
}
int passAccess(sqlite3_vfs* v, const char* name, int flags, int* out) {
  return below(v)->xAccess(below(v), name, flags, out);
}
int passFullPathname(sqlite3_vfs* v, const char* name, int size, char* out) {
  return below(v)->xFullPathname(below(v), name, size, out);
}
void* passDlOpen(sqlite3_vfs* v, const char* name) { return below(v)->xDlOpen(below(v), name); }
void passDlError(sqlite3_vfs* v, int n, char* out) { below(v)->xDlError(below(v), n, out); }
void (*passDlSym(sqlite3_vfs* v, void* handle, const char* symbol))(void) {
  return below(v)->xDlSym(below(v), handle, symbol);
}
void passDlClose(sqlite3_vfs* v, void* handle) { below(v)->xDlClose(below(v), handle); }
int passRandomness(sqlite3_vfs* v, int n, char* out) {
  return below(v)->xRandomness(below(v), n, out);
}
int passSleep(sqlite3_vfs* v, int microseconds) { return below(v)->xSleep(below(v), microseconds); }
int passCurrentTime(sqlite3_vfs* v, double* out) { return below(v)->xCurrentTime(below(v), out); }
int passGetLastError(sqlite3_vfs* v, int n, char* out) {
  return below(v)->xGetLastError(below(v), n, out);
}
int passCurrentTimeInt64(sqlite3_vfs* v, sqlite3_int64* out) {
  return below(v)->xCurrentTimeInt64(below(v), out);
}

}  // namespace

void passToBelow(sqlite3_vfs& vfs, sqlite3_vfs* below) {
  // Version 2: the system calls below are not offered to replace through
  // this layer.
  vfs.iVersion = 2;
  // SQLite sizes the buffers for full path names by this, so it must match what the VFS below
  // writes.
  vfs.mxPathname = below->mxPathname;
  // Every forwarder reads the VFS below from here, so a layer must not put its own data in
  // pAppData.
  vfs.pAppData = below;
  vfs.xDelete = passDelete;
  vfs.xAccess = passAccess;
  vfs.xFullPathname = passFullPathname;
  vfs.xDlOpen = passDlOpen;
  vfs.xDlError = passDlError;
  vfs.xDlSym = passDlSym;
  vfs.xDlClose = passDlClose;
  vfs.xRandomness = passRandomness;
  vfs.xSleep = passSleep;
  vfs.xCurrentTime = passCurrentTime;
  vfs.xGetLastError = passGetLastError;
  vfs.xCurrentTimeInt64 = passCurrentTimeInt64;
}

// With a file of 8192 bytes, a short read of 4096 at offset 4096 ends at 8192, inside the file,
// and answers SQLITE_IOERR_READ; one at 8192 ends past it and stays a short read.
int shortInsideTheFile(sqlite3_file* below, int rc, int amount, sqlite3_int64 offset) {
  if (rc != SQLITE_IOERR_SHORT_READ) return rc;
  sqlite3_int64 size = 0;
  // When the size cannot be told, the read counts as failed, so the zeros are never taken as a
  // page.
  if (below->pMethods->xFileSize(below, &size) != SQLITE_OK) return SQLITE_IOERR_READ;
  return offset + amount <= size ? SQLITE_IOERR_READ : rc;
}

}  // namespace rt::vfs
