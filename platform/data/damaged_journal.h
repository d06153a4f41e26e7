#pragma once
// A rollback journal beside a data file that fails its checks can never be
// rolled back: the pages it holds are those from before an interrupted
// write, and whether they are whole cannot be told. A repair sets it aside
// under a name that says what it is and that SQLite never looks for (kept,
// never applied nor deleted), and repairs the file as the write left it.
#include <filesystem>

namespace rt {

struct JournalSetAside {
  bool busy = false;             // another workstation holds the file: nothing done
  std::filesystem::path keptAs;  // where the damaged journal now is; empty when none was
};

// The name a damaged file (a data file, a journal) is kept under beside
// its own: "<name>.dañado", numbered when that is taken.
std::filesystem::path damagedCopyName(const std::filesystem::path& file);

// Under the file's exclusive lock, as SQLite takes it before a rollback, so
// that no workstation is writing the journal or rolling it back meanwhile.
// A sound journal, or none, is left where it is. A sealed file's password is
// set (setCryptPassword) before.
JournalSetAside setAsideDamagedJournal(const std::filesystem::path& file);

}  // namespace rt
