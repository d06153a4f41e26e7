#pragma once
// The journal of a repair's write into a data file ("<file>-reparación"):
// what undoes that write when it was cut short. A repair writes the whole
// file anew in place, and sets a damaged journal of the file aside only
// once that write is lasting; until then the file must be able to go back
// to what it was, so that the damaged journal still undoes what it undoes.
//
// What the file held is kept in two parts: the copy the repair took of it
// (the file as its damaged journal's rollback leaves it, kept beside it as
// "<file>.dañado"), and, in the journal, the file's own bytes wherever that
// copy differs from it (the pages the rollback gives back, and what it cuts
// off). The write is done once the damaged journal lies under the name it
// is kept under, or, without one, once this journal is removed.
//
// The start, and every repair, undo an interrupted repair before anything
// else (undoInterruptedRepair), under the file's exclusive lock.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/vfs_file.h"

namespace rt {

std::filesystem::path repairJournalPath(const std::filesystem::path& file);

struct RepairJournal {
  std::string copyName;  // the copy's name, beside the file
  std::uint64_t copySize = 0;
  std::uint64_t copySum = 0;   // of the copy's bytes (bytesSum)
  std::uint64_t fileSize = 0;  // the file's size before the write
  // The file's own bytes wherever the copy differs, by their offset.
  std::vector<std::pair<std::uint64_t, std::string>> fileBytes;
  // The name the damaged journal is kept under once set aside; empty when
  // there was none.
  std::string journalKeptAs;
};

// A sum of a file's bytes that tells one copy from another, taken as they
// are read in their order; and that of a file read whole (nullopt when it
// cannot be read).
class BytesSum {
 public:
  void add(const char* bytes, std::size_t n);
  std::uint64_t value() const { return sum_; }

 private:
  std::uint64_t sum_ = 0xcbf29ce484222325ULL;
};
std::optional<std::uint64_t> bytesSum(const std::filesystem::path& file);

// Writes the journal beside `file`, whole or not at all, and makes it
// lasting; 0, else the errno of what failed.
int writeRepairJournal(const std::filesystem::path& file, const RepairJournal& journal);
// Removes it, lastingly: the write it undoes is done. False when it cannot.
bool removeRepairJournal(const std::filesystem::path& file);

// An interrupted repair beside `file`, under the file's exclusive lock:
// none; undone (the file holds what it held before that repair, the copy
// it took removed); finished (its write was done: its journal removed);
// the file held by another workstation (nothing done); or one that cannot
// be undone (its journal or copy unreadable, or not the copy it took, or
// the file not written): `problem` names it, and nothing is removed.
enum class InterruptedRepair { None, Undone, Finished, Busy, CannotUndo };
InterruptedRepair undoInterruptedRepair(const std::filesystem::path& file, std::string& problem);
// The same for the file its caller holds under that lock through `locked`
// (SQLite's own VFS).
InterruptedRepair undoInterruptedRepair(const std::filesystem::path& file, VfsFile& locked,
                                        std::string& problem);

}  // namespace rt
