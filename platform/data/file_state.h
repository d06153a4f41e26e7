#pragma once
// Whether a data file is whole, judged one way wherever it is asked: the
// start's look before anything is opened, the repair's test of a sound file
// and the checker. SQLite opens a file cut inside its last page and reads
// the bytes it lacks as zeros; such a file is damaged for every one of them.
#include <cstdint>
#include <string>

struct sqlite3;

namespace rt {

// The pages SQLite's header (its first 100 bytes) counts, when that count
// is valid: SQLite keeps it valid while the version it was written at
// matches the change counter. 0 when it is not valid.
std::uint32_t countedPages(const std::string& header);
// The page size the header gives.
std::uint32_t headerPageSize(const std::string& header);

// Whether a file of `size` bytes holds fewer bytes than the pages its
// header validly counts.
bool shortOfItsPages(const std::string& header, std::uintmax_t size);

// SQLite's integrity check of the schema `schema` of `db` ("main", or an
// attached file's), and no text holding a NUL byte (which the program never
// writes, and a zeroed stretch of the file leaves in a record SQLite reads
// as well formed): "ok", or the problems found, one per line. Another
// workstation holding the file at any step of it is no finding about the
// file: `held` says so, and the problems are then SQLite's busy answer.
// `unread`: the check stopped at a read the disk refused, so what lies past
// it was not judged.
struct IntegrityFinding {
  bool held = false;
  std::string problems;
  bool unread = false;
};
IntegrityFinding integrityFinding(sqlite3* db, const std::string& schema);
std::string integrityProblems(sqlite3* db, const std::string& schema);

// A file is sound when it has SQLite's header, holds every page that
// header counts and passes the integrity check above; `db` has it open as
// `schema`.
bool soundDataFile(sqlite3* db, const std::string& schema, const std::string& header,
                   std::uintmax_t size);

}  // namespace rt
