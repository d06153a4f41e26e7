#include "platform/data/damaged_journal.h"

#include <sqlite3.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/data/crypt_vfs.h"

namespace rt {

namespace {

// The data file opened as SQLite's own default VFS opens it, for its locks
// alone: the same locks every workstation's SQLite takes.
class LockedFile {
 public:
  explicit LockedFile(const std::filesystem::path& file)
      : vfs_(sqlite3_vfs_find(nullptr)),
        memory_((static_cast<std::size_t>(vfs_->szOsFile) + sizeof(std::max_align_t) - 1) /
                sizeof(std::max_align_t)),
        name_(sqlite3_create_filename(file.c_str(), "", "", 0, nullptr)) {
    if (name_ && vfs_->xOpen(vfs_, name_, handle(), SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE,
                             nullptr) == SQLITE_OK) {
      open_ = handle()->pMethods != nullptr;
    }
  }
  ~LockedFile() {
    if (open_) {
      handle()->pMethods->xUnlock(handle(), SQLITE_LOCK_NONE);
      handle()->pMethods->xClose(handle());
    }
    sqlite3_free_filename(name_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Shared, reserved, then exclusive, as SQLite steps up to a rollback.
  bool lockExclusive() {
    if (!open_) return false;
    for (int level : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
      if (handle()->pMethods->xLock(handle(), level) != SQLITE_OK) return false;
    }
    return true;
  }

 private:
  sqlite3_file* handle() { return reinterpret_cast<sqlite3_file*>(memory_.data()); }

  sqlite3_vfs* vfs_;
  std::vector<std::max_align_t> memory_;
  sqlite3_filename name_;
  bool open_ = false;
};

}  // namespace

std::filesystem::path damagedCopyName(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path kept = file;
  kept += ".dañado";
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(kept, ec)); ++n) {
    kept = file;
    kept += ".dañado" + std::to_string(n);
  }
  return kept;
}

JournalSetAside setAsideDamagedJournal(const std::filesystem::path& file) {
  JournalSetAside out;
  std::filesystem::path journal = file;
  journal += "-journal";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(journal, ec)) ||
      !std::filesystem::is_regular_file(file, ec)) {
    return out;
  }
  LockedFile locked(file);
  if (!locked.lockExclusive()) {
    out.busy = true;
    return out;
  }
  if (journalPassesChecks(journal.string())) return out;
  const std::filesystem::path kept = damagedCopyName(journal);
  std::filesystem::rename(journal, kept, ec);
  if (!ec) out.keptAs = kept;
  return out;
}

}  // namespace rt
