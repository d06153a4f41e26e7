/*
 * Opens a file through a named SQLite VFS, in memory sized for that VFS's file struct, and
 * forwards lock, size, read, write, truncate and sync to the method table the open filled in. Each
 * call answers false (or -1 for the size) when the open failed, so callers need not check opened()
 * before every call. The destructor releases every lock before closing.
 */
#include "platform/data/vfs_file.h"

namespace rt {

VfsFile::VfsFile(const std::filesystem::path& path, int flags, const char* vfsName) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(vfsName);
  if (vfs == nullptr) return;
  // Rounds szOsFile up to whole max_align_t units so the VFS's struct starts aligned: 100 bytes
  // with a 16-byte max_align_t gives 7 units, 112 bytes.
  memory_.resize((static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
                 sizeof(std::max_align_t));
  file_ = reinterpret_cast<sqlite3_file*>(memory_.data());
  // SQLite hands a VFS names followed by an empty list of parameters, and
  // the VFS keeps the name while the file is open.
  name_ = path.string() + std::string(4, '\0');
  openResult_ = vfs->xOpen(vfs, name_.c_str(), file_, flags, nullptr);
  // A failed open may leave pMethods null; only with both is the file usable, and otherwise the
  // destructor calls nothing.
  opened_ = openResult_ == SQLITE_OK && file_->pMethods != nullptr;
}

VfsFile::~VfsFile() {
  if (!opened_) return;
  // Dropping to no lock first releases whatever lockExclusive took, even when it stopped partway.
  file_->pMethods->xUnlock(file_, SQLITE_LOCK_NONE);
  file_->pMethods->xClose(file_);
}

bool VfsFile::lockExclusive() {
  if (!opened_) return false;
  // xLock raises one level at a time, so the levels go in order; a refusal leaves the lower ones
  // held until the destructor unlocks.
  for (int level : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
    if (file_->pMethods->xLock(file_, level) != SQLITE_OK) return false;
  }
  return true;
}

sqlite3_int64 VfsFile::size() {
  sqlite3_int64 size = 0;
  return opened_ && file_->pMethods->xFileSize(file_, &size) == SQLITE_OK ? size : -1;
}

bool VfsFile::read(void* buf, int amount, sqlite3_int64 offset) {
  return opened_ && file_->pMethods->xRead(file_, buf, amount, offset) == SQLITE_OK;
}

bool VfsFile::write(const void* buf, int amount, sqlite3_int64 offset) {
  return opened_ && file_->pMethods->xWrite(file_, buf, amount, offset) == SQLITE_OK;
}

bool VfsFile::truncate(sqlite3_int64 size) {
  return opened_ && file_->pMethods->xTruncate(file_, size) == SQLITE_OK;
}

bool VfsFile::sync() {
  return opened_ && file_->pMethods->xSync(file_, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

}  // namespace rt
