#pragma once
// A rollback journal beside a data file that fails its checks: the repair
// reads it whole before it writes anything, playing back in memory every
// record of it that passes its own check (HeldWrites), and counting the
// pages whose record failed (left as the write left them). Nothing of it
// reaches the file, and it stays where the start finds it, until the
// repair's own commit: its pages go into the file with the rebuilt file,
// and it is set aside under a name that says what it is and that SQLite
// never looks for (kept, never deleted).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/repair/held_writes.h"

namespace rt {

struct DamagedJournal {
  std::filesystem::path path;  // where it lies; empty when there is none
  bool undone = false;         // its records were read, and those that pass played back
  // The disk could not read it (an error, or less than it holds): nothing is
  // known of what it holds, and it stays where it is with the file.
  bool unreadable = false;
  bool committed = false;             // its write had committed: there was nothing to undo
  std::int64_t pagesNotRestored = 0;  // pages whose record failed: left as the write left them
  // The pages of the file as the write left them: those whose record failed,
  // and those the write added past the file's size before it (the file is
  // not cut back when no page could be restored).
  std::vector<std::uint32_t> pagesLeft;
  // Segments it had counted were gone (cut off, or their header lost): what their pages held
  // before the write is unknown, and they stay as the write left them.
  bool segmentsLost = false;
  // It ends before records its header counts: the same, inside a segment.
  bool recordsShort = false;
  // What its rollback writes into the file, held until the repair's commit.
  HeldWrites rollback;
  // The other files of its transaction whose own journals the next start
  // rolls back (its super-journal still there), by name.
  std::vector<std::string> otherFiles;
  // The name it is set aside under, chosen before the commit that sets it
  // aside (damagedCopyName).
  std::filesystem::path keptAs;

  bool present() const { return !path.empty(); }
  // Pages of its write that it no longer names stay as the write left them.
  bool pagesUnknown() const { return segmentsLost || recordsShort; }
  // Whether the file keeps part of the write once it is set aside.
  bool writeStays() const {
    return !undone || (!committed && (pagesNotRestored > 0 || pagesUnknown()));
  }
};

// The name a damaged file (a data file, a journal) is kept under beside
// its own: "<name>.dañado", numbered when that is taken.
std::filesystem::path damagedCopyName(const std::filesystem::path& file);

// The damaged journal at `journal`, under the file's exclusive lock: its
// rollback played against `pages`, the file opened through the data files'
// VFS (a sealed file's password set before), nothing written.
DamagedJournal readDamagedJournal(const std::filesystem::path& journal, sqlite3_file* pages);

// Renames it to its `keptAs`, lastingly; false when it cannot.
bool setJournalAside(const DamagedJournal& journal);

}  // namespace rt
