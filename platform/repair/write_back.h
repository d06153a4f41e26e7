#pragma once
// The repair's one commit: the file written anew in place, under the lock
// the repair holds, and its damaged journal set aside with it. Until the
// commit is lasting the journal stays where the start finds it, and the
// file can go back to what it was (repair_journal.h): the repair's journal
// is made first, then the file written and synced, then the damaged
// journal renamed aside (the commit, when there is one), then the repair's
// journal removed (the commit, when there is none). A write that fails is
// undone at once; one whose undoing fails too is undone by the next start.
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/data/vfs_file.h"
#include "platform/repair/damaged_copy.h"
#include "platform/repair/held_writes.h"
#include "platform/repair/journal_set_aside.h"

namespace rt {

// What the commit writes into the file: whether anything, its length
// after, and the writes themselves (through the data files' VFS, cut and
// synced).
struct FileAnew {
  bool writes = false;
  sqlite3_int64 length = 0;
  std::function<bool(VfsFile& pages)> writeInto;
};
// The rollback of a damaged journal alone (a file sound as that leaves it).
FileAnew anewFrom(const HeldWrites& rollback);
// The pages of `fresh` ("main", a database of SQLite's memory VFS, which
// keeps them until it changes) in place of the file's `pages`: its header
// tells every connection that has the file open that the file changed, its
// pages and its schema. False when they cannot be had.
bool rebuiltFile(sqlite3* fresh, VfsFile& pages, FileAnew& out);

struct WriteBack {
  enum Result {
    Done,
    NoRoom,      // the disk has no room for it: nothing written
    Undone,      // a write failed and was undone: the file as it was
    LeftToUndo,  // a write failed, and so did its undoing: the next start undoes it
  } result = Done;
  std::string why;  // what failed, as the outcome says it
};

// Writes `anew` into the file (`locked`: the descriptor that holds the
// lock, its bytes as stored; `pages`: through the data files' VFS) and sets
// `journal` aside (none when it is not present). `copy` is the file as the
// journal's rollback leaves it, taken before.
WriteBack commitRepair(const std::filesystem::path& file, VfsFile& locked, VfsFile& pages,
                       const FileAnew& anew, const DamagedCopy& copy, DamagedJournal& journal);

}  // namespace rt
