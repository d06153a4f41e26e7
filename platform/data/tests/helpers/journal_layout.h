#pragma once
// Where the parts of a rollback journal lie, plain or sealed, for tests that
// damage one part at a time: its headers (each with the tags the data files'
// VFS keeps in their padding), the first and last page record each header
// counts, and the super-journal record at its end. Read as SQLite sees the
// journal (a sealed one through the data files' VFS), given as places of
// the bytes on disk.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/crypt_cipher.h"
#include "platform/data/table_dictionary.h"

namespace rt::testing {

struct JournalPart {
  std::string name;     // "header 2 record count", "segment 1 last record's page", ...
  std::int64_t at = 0;  // a byte of it, as stored on disk
  // Its sector begins a part (a header, a record, the salt, the
  // super-journal record): the one to lose whole.
  bool begins = false;
};

// Where the first header keeps the tag of the super-journal record, after
// SQLite's fields and the two tags of the count (see journal_tags.h).
constexpr std::int64_t kSuperTagAt = 28 + 2 * crypt::kTagBytes;
constexpr std::int64_t kSuperTagBytes = crypt::kTagBytes;

// A header and the page records it counts (those written, while its count
// is still zero), as stored.
struct JournalSegment {
  std::int64_t header = 0;
  std::int64_t records = 0;
};

struct JournalLayout {
  std::int64_t size = 0;   // on disk
  std::int64_t clear = 0;  // where SQLite's view begins on disk (after a sealed journal's salt)
  std::int64_t sectorSize = 0;
  std::int64_t pageSize = 0;
  std::vector<JournalSegment> segments;
  std::int64_t superRecord = -1;   // where it begins, as stored; -1: none
  std::vector<JournalPart> parts;  // every part named above, in the journal's order
};

// The layout of the journal beside `file` in `folder`, whose key (a sealed
// file's) the data files' VFS is given; empty (size 0) when it cannot be read.
JournalLayout journalLayout(const std::filesystem::path& folder, const DataFile& file);

// The part of the journal a stored byte lies in: "salt", "header 2",
// "segment 2, record 17", "super-journal record", "past the records".
std::string partAt(const JournalLayout& layout, std::int64_t at);

}  // namespace rt::testing
