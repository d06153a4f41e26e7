#pragma once
// A file opened through an SQLite VFS, as SQLite opens it, closed with this
// object. Through SQLite's own VFS a data file's locks are those every
// workstation's SQLite takes, and its close never drops the locks another
// connection of this process holds on the file: the VFS keeps the
// descriptor until they go, where closing any other descriptor of the file
// (an ifstream's, a copy's) drops every POSIX lock the process holds on it.
#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace rt {

class VfsFile {
 public:
  // `vfsName` null: SQLite's default VFS (the bytes as stored). `flags` as
  // SQLite's xOpen takes them (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE).
  VfsFile(const std::filesystem::path& path, int flags, const char* vfsName = nullptr);
  ~VfsFile();
  VfsFile(const VfsFile&) = delete;
  VfsFile& operator=(const VfsFile&) = delete;

  bool opened() const { return opened_; }
  // What the VFS's open answered (SQLITE_OK when opened).
  int openResult() const { return openResult_; }
  sqlite3_file* get() { return file_; }

  // Shared, reserved, then exclusive, as SQLite steps up to a rollback;
  // false when another workstation holds any of them.
  bool lockExclusive();

  // The file's size; -1 when it cannot be told.
  sqlite3_int64 size();
  // `amount` bytes at `offset`; false when they are not all there.
  bool read(void* buf, int amount, sqlite3_int64 offset);
  // Writes `amount` bytes at `offset` (a page or so at a time: SQLite's own
  // VFS writes no more than 128 KiB in one call), cuts the file to `size`,
  // makes what was written lasting; false when the VFS refuses.
  bool write(const void* buf, int amount, sqlite3_int64 offset);
  bool truncate(sqlite3_int64 size);
  bool sync();

 private:
  std::vector<std::max_align_t> memory_;
  std::string name_;
  sqlite3_file* file_ = nullptr;
  bool opened_ = false;
  int openResult_ = SQLITE_CANTOPEN;
};

}  // namespace rt
