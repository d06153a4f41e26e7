#pragma once
// A rollback journal beside a data file that fails its checks: the repair
// undoes the interrupted write with every record of the journal that passes
// its own check, counts the pages whose record failed (left as the write
// left them), sets the journal aside under a name that says what it is and
// that SQLite never looks for (kept, never deleted), and then repairs the
// file.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace rt {

struct JournalSetAside {
  bool busy = false;  // another workstation holds the file: nothing done
  // The disk could not read the journal (an error, or less than it holds):
  // it is left where it is, and nothing more is done.
  bool unreadable = false;
  std::filesystem::path keptAs;       // where the damaged journal now is; empty when none was
  bool undone = false;                // its records were read and those that pass written back
  bool committed = false;             // its write had committed: there was nothing to undo
  bool changedFile = false;           // pages were written back into the file
  std::int64_t pagesNotRestored = 0;  // pages whose record failed: left as the write left them
  // The pages of the file as the write left them: those whose record failed,
  // and those the write added past the file's size before it (the file is
  // not cut back when no page could be restored).
  std::vector<std::uint32_t> pagesLeft;
  // Segments it had counted were gone (cut off): what their pages held
  // before the write is unknown, and they stay as the write left them.
  bool segmentsLost = false;
};

// The name a damaged file (a data file, a journal) is kept under beside
// its own: "<name>.dañado", numbered when that is taken.
std::filesystem::path damagedCopyName(const std::filesystem::path& file);

// Under the file's exclusive lock, as SQLite takes it before a rollback, so
// that no workstation is writing the journal or rolling it back meanwhile.
// A sound journal, or none, is left where it is, as is one the disk cannot
// read; a damaged one is played back as far as its records pass, then set
// aside. A sealed file's password is
// set (setCryptPassword) before.
JournalSetAside setAsideDamagedJournal(const std::filesystem::path& file);

}  // namespace rt
