#include "platform/data/damaged_journal.h"

#include <sqlite3.h>

#include "platform/data/crypt_vfs.h"
#include "platform/data/vfs_file.h"

namespace rt {

namespace {

// The data file opened as SQLite's own default VFS opens it, for its locks.
class LockedFile : public VfsFile {
 public:
  explicit LockedFile(const std::filesystem::path& file)
      : VfsFile(file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE) {}
};

}  // namespace

bool journalBeside(const std::filesystem::path& file, std::filesystem::path& journal) {
  journal = file;
  journal += "-journal";
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::symlink_status(journal, ec)) &&
         std::filesystem::file_size(journal, ec) > 0 && !ec &&
         std::filesystem::is_regular_file(file, ec);
}

JournalState journalState(const std::filesystem::path& file, UnwrittenJournal unwritten) {
  namespace fs = std::filesystem;
  fs::path journal = file;
  journal += "-journal";
  std::error_code ec;
  // Any journal counts here, an empty one too: a writer's journal is empty
  // between its creation and its header. What it is is judged under the
  // lock alone.
  if (!fs::is_regular_file(fs::symlink_status(journal, ec)) || !fs::is_regular_file(file, ec))
    return JournalState::None;
  registerCryptVfs();
  LockedFile locked(file);
  // A file this process may not write is judged by its own open.
  if (!locked.opened()) return JournalState::None;
  if (!locked.lockExclusive()) return JournalState::Busy;
  // Gone by the time the lock was had: the journal of a write that was
  // under way at the look, which its commit then ended.
  if (!fs::exists(fs::symlink_status(journal, ec))) return JournalState::Busy;
  bool hot = false;
  if (journalBeside(file, journal)) {
    // Through the data files' VFS, which opens only a journal that passes.
    VfsFile opened(journal, SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_READONLY, kCryptVfsName);
    const JournalVerdict verdict = journalVerdictOfOpen(opened.openResult());
    if (verdict == JournalVerdict::Damaged) return JournalState::Damaged;
    if (verdict == JournalVerdict::Unreadable) return JournalState::Unreadable;
    // Read as SQLite reads it to tell a hot journal: past its end (one that
    // counts nothing reads as empty) the byte is zero; a read the disk
    // refused says nothing.
    unsigned char first = 0;
    const int rc = opened.get()->pMethods->xRead(opened.get(), &first, 1, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return JournalState::Unreadable;
    hot = first != 0;
  }
  if (hot) return JournalState::Pending;
  // A journal whose header was never completed (a write cut before its
  // first sync, or before its first byte) is not hot: SQLite never reads
  // it, and it holds nothing the file needs. Under the exclusive lock no
  // workstation is writing it.
  if (unwritten == UnwrittenJournal::Leave) return JournalState::Unwritten;
  fs::remove(journal, ec);
  return JournalState::None;
}

}  // namespace rt
