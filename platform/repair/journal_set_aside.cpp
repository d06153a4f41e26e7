#include "platform/repair/journal_set_aside.h"

#include <sqlite3.h>

#include <string>

#include "platform/data/crypt_vfs.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/super_journals.h"
#include "platform/data/vfs_file.h"

namespace rt {

namespace {

// SQLite undoes a transaction over several files while its super-journal
// is there, and takes it as committed once it is gone. The name a damaged
// journal gives may be damaged too: any super-journal beside the file that
// lists this journal keeps the transaction open as well.
bool transactionStillOpen(const std::filesystem::path& journal, const std::string& named) {
  namespace fs = std::filesystem;
  const fs::path folder = journal.parent_path().empty() ? fs::path(".") : journal.parent_path();
  std::error_code ec;
  if (!fs::path(named).filename().empty() && fs::exists(folder / fs::path(named).filename(), ec))
    return true;
  const std::string listed = journal.filename().string();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().find("-mj") == std::string::npos) continue;
    for (const std::string& name : sql::journalsListedIn(entry.path())) {
      if (fs::path(name).filename() == listed) return true;
    }
  }
  return false;
}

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
  std::filesystem::path journal;
  if (!journalBeside(file, journal)) return out;
  registerCryptVfs();
  // Through the data files' VFS, so a sealed file's pages are written back
  // sealed.
  VfsFile locked(file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE, kCryptVfsName);
  if (!locked.lockExclusive()) {
    out.busy = true;
    return out;
  }
  if (!journalBeside(file, journal)) return out;
  const JournalVerdict verdict = judgeJournal(journal.string());
  out.unreadable = verdict == JournalVerdict::Unreadable;
  if (verdict != JournalVerdict::Damaged) return out;
  JournalPlayBack played;
  out.undone = playBackPassingRecords(
      journal.string(), locked.get(),
      [&](const std::string& super) { return transactionStillOpen(journal, super); }, played);
  out.pagesNotRestored = played.failed;
  out.changedFile = played.written > 0 || played.cut;
  // What could not be read may still be had from the disk by other means:
  // the journal stays where it is.
  out.unreadable = played.unreadable;
  if (out.unreadable) return out;
  out.pagesLeft = played.failedPages;
  out.segmentsLost = played.segmentsLost;
  out.committed = played.committed;
  // Pages past the size before the write hold only what the write added.
  sqlite3_int64 bytes = 0;
  if (out.undone && !out.committed && played.pageSize > 0 && played.pagesBefore > 0 &&
      locked.get()->pMethods->xFileSize(locked.get(), &bytes) == SQLITE_OK) {
    const auto pagesNow = static_cast<std::uint32_t>(bytes / played.pageSize);
    for (std::uint32_t page = played.pagesBefore + 1; page <= pagesNow; ++page)
      out.pagesLeft.push_back(page);
  }
  const std::filesystem::path kept = damagedCopyName(journal);
  std::error_code ec;
  std::filesystem::rename(journal, kept, ec);
  if (!ec) out.keptAs = kept;
  return out;
}

}  // namespace rt
