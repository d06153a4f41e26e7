#pragma once
// Writes into a data file held in memory instead: the rollback of a damaged
// journal is played against the file as it stands, and what it would write
// is kept, to go into the copy the repair reads and into the file itself
// only at the repair's own commit.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>

#include "platform/data/vfs_file.h"

namespace rt {

struct HeldWrites {
  std::map<sqlite3_int64, std::string> bytes;  // written, by their offset
  sqlite3_int64 length = 0;                    // the file's length after them
  bool lengthChanged = false;                  // cut, or grown

  bool empty() const { return bytes.empty() && !lengthChanged; }
  // Writes them into `target` (through the VFS that seals a sealed file's
  // pages), gives it their length, and makes it lasting; false when it
  // refuses.
  bool writeInto(VfsFile& target) const;
};

// Writes `n` bytes at `offset` into `target`, a page of `pageSize` at a
// time, as SQLite writes a database file (and as the VFS of a sealed file
// takes them); then gives it its `length` when `cut`, and makes it lasting.
bool writePages(VfsFile& target, const char* bytes, std::size_t n, sqlite3_int64 offset,
                std::size_t pageSize);
bool endWrites(VfsFile& target, sqlite3_int64 length, bool cut);

// Runs `use` on a file that reads as `below` with the writes held so far in
// their places, and that holds every write, cut and sync `use` makes in
// `held` without passing any on; `use`'s answer.
bool withWritesHeld(sqlite3_file* below, HeldWrites& held,
                    const std::function<bool(sqlite3_file*)>& use);

}  // namespace rt
