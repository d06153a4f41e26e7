#include "platform/repair/header_overlay_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace rt {

// The VFS is the default one with its own open: the database file it opens
// is the default VFS's file, with the default methods but for reading and
// writing, which go through the overlay. Plain data, so that a file's
// methods lead back to it.
struct HeaderOverlayVfs::State {
  sqlite3_vfs vfs;                // first: SQLite hands it back to xOpen
  sqlite3_io_methods methods;     // the database file's
  sqlite3_vfs* base;              // the VFS below
  const sqlite3_io_methods* own;  // its methods for the file
  unsigned char header[100];
  bool shown;  // until SQLite writes the header's page
  char name[32];
};

namespace {

using State = HeaderOverlayVfs::State;
constexpr sqlite3_int64 kHeaderBytes = 100;

State* stateOf(sqlite3_file* f) {
  return reinterpret_cast<State*>(
      reinterpret_cast<char*>(const_cast<sqlite3_io_methods*>(f->pMethods)) -
      offsetof(State, methods));
}

int overlayRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  State* s = stateOf(f);
  int rc = s->own->xRead(f, buf, amount, offset);
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) {
    std::memset(buf, 0, static_cast<std::size_t>(amount));
    rc = SQLITE_OK;
  }
  if (s->shown && offset < kHeaderBytes && (rc == SQLITE_OK || rc == SQLITE_IOERR_SHORT_READ)) {
    const sqlite3_int64 end = std::min<sqlite3_int64>(kHeaderBytes, offset + amount);
    std::memcpy(buf, s->header + offset, static_cast<std::size_t>(end - offset));
  }
  return rc;
}

int overlayWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  State* s = stateOf(f);
  if (offset < kHeaderBytes) s->shown = false;
  return s->own->xWrite(f, buf, amount, offset);
}

int overlayOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags,
                int* outFlags) {
  State* s = reinterpret_cast<State*>(vfs);
  const int rc = s->base->xOpen(s->base, name, f, flags, outFlags);
  if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_MAIN_DB) || f->pMethods == nullptr) return rc;
  s->own = f->pMethods;
  s->methods = *f->pMethods;
  // No memory mapping: SQLite would read the file's own header through it.
  s->methods.iVersion = std::min(s->methods.iVersion, 2);
  s->methods.xRead = overlayRead;
  s->methods.xWrite = overlayWrite;
  f->pMethods = &s->methods;
  return rc;
}

}  // namespace

HeaderOverlayVfs::HeaderOverlayVfs(const std::string& header, const char* below)
    : state_(std::make_unique<State>()) {
  static std::atomic<int> made{0};
  State& s = *state_;
  s.base = sqlite3_vfs_find(below);
  s.vfs = *s.base;
  s.vfs.pNext = nullptr;
  std::snprintf(s.name, sizeof s.name, "varneta-header-%d", ++made);
  s.vfs.zName = s.name;
  s.vfs.xOpen = overlayOpen;
  std::memcpy(s.header, header.data(), std::min<std::size_t>(header.size(), sizeof s.header));
  s.shown = true;
  sqlite3_vfs_register(&s.vfs, 0);
}

HeaderOverlayVfs::~HeaderOverlayVfs() { sqlite3_vfs_unregister(&state_->vfs); }

const char* HeaderOverlayVfs::name() const { return state_->name; }

}  // namespace rt
