#include "platform/repair/journal_set_aside.h"

#include <string>

#include "platform/base/safe_file.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/super_journals.h"
#include "platform/repair/disk_writes.h"

namespace rt {

namespace {

namespace fs = std::filesystem;

// SQLite undoes a transaction over several files while its super-journal
// is there, and takes it as committed once it is gone. The name a damaged
// journal gives may be damaged too: any super-journal beside the file that
// lists this journal keeps the transaction open as well. The super-journal
// found; empty when none is.
fs::path superJournalOf(const fs::path& journal, const std::string& named) {
  const fs::path folder = journal.parent_path().empty() ? fs::path(".") : journal.parent_path();
  std::error_code ec;
  const fs::path byName = folder / fs::path(named).filename();
  if (!fs::path(named).filename().empty() && fs::exists(byName, ec)) return byName;
  const std::string listed = journal.filename().string();
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().find("-mj") == std::string::npos) continue;
    for (const std::string& name : sql::journalsListedIn(entry.path())) {
      if (fs::path(name).filename() == listed) return entry.path();
    }
  }
  return {};
}

// The files whose journals `super` lists beside `journal`'s, still there.
std::vector<std::string> otherFilesOf(const fs::path& journal, const fs::path& super) {
  constexpr std::string_view kSuffix = "-journal";
  std::vector<std::string> out;
  std::error_code ec;
  for (const std::string& name : sql::journalsListedIn(super)) {
    const std::string other = fs::path(name).filename().string();
    if (other == journal.filename().string() || other.size() <= kSuffix.size() ||
        !other.ends_with(kSuffix) || !fs::exists(journal.parent_path() / other, ec))
      continue;
    out.push_back(other.substr(0, other.size() - kSuffix.size()));
  }
  return out;
}

}  // namespace

fs::path damagedCopyName(const fs::path& file) {
  std::error_code ec;
  fs::path kept = file;
  kept += ".dañado";
  for (int n = 2; fs::exists(fs::symlink_status(kept, ec)); ++n) {
    kept = file;
    kept += ".dañado" + std::to_string(n);
  }
  return kept;
}

DamagedJournal readDamagedJournal(const fs::path& journal, sqlite3_file* pages) {
  DamagedJournal out;
  out.path = journal;
  JournalPlayBack played;
  fs::path super;
  out.undone = withWritesHeld(pages, out.rollback, [&](sqlite3_file* held) {
    return playBackPassingRecords(
        journal.string(), held,
        [&](const std::string& named) {
          super = superJournalOf(journal, named);
          return !super.empty();
        },
        played);
  });
  // Its pages go back whole or not at all.
  if (!out.undone) out.rollback = {};
  out.unreadable = played.unreadable;
  out.pagesNotRestored = played.failed;
  out.pagesLeft = played.failedPages;
  out.segmentsLost = played.segmentsLost;
  out.recordsShort = played.recordsShort;
  out.committed = played.committed;
  if (!super.empty() && !out.committed) out.otherFiles = otherFilesOf(journal, super);
  // Pages past the size before the write hold only what the write added.
  // They are named whenever the journal gives a size: one its tag does not
  // vouch for may name more rows than the write added, never fewer, unless
  // the damage fell on the size itself.
  const std::uint32_t before = played.pagesBefore > 0 ? played.pagesBefore : played.pagesClaimed;
  if (out.undone && !out.committed && played.pageSize > 0 && before > 0) {
    const auto pagesNow = static_cast<std::uint32_t>(out.rollback.length / played.pageSize);
    for (std::uint32_t page = before + 1; page <= pagesNow; ++page) out.pagesLeft.push_back(page);
  }
  return out;
}

bool setJournalAside(const DamagedJournal& journal) {
  std::error_code ec;
  beforeDiskWrite("journal set aside");
  fs::rename(journal.path, journal.keptAs, ec);
  return !ec && syncFolderOf(journal.keptAs);
}

}  // namespace rt
