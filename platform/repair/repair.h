#pragma once
// The repair of a damaged data file: only the repair program (datfix), which
// the maintenance window runs, its tests and the fuzz targets link it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/encoded_text.h"
#include "platform/data/table_dictionary.h"

namespace rt {

// Repair of a damaged data file from its structure description: takes the
// file's write lock (or changes nothing), copies every record it can read
// (through SQLite, and from the table pages themselves for what SQLite
// cannot reach: a damaged schema or page header, a lost interior page or
// root, a file cut short) into a fresh database of that structure. A
// damaged header of the file itself is rebuilt from its pages for the
// reading (file_header.h). A record found outside its table's tree goes to
// the table whose layout it fits among those whose tree was not read whole,
// and one that fits several (or that a key refuses) is set aside in a table
// of its own ("_varneta_apartados", counted and named in the outcome).
// Keeps the damaged file as "<name>.dañado" and writes the fresh one back
// into the same file page by page, so that workstations that have the file
// open go on with it. A sealed file is read page by page with its key (a
// page failing its check is a damaged page) and written back sealed; its
// kept copy is the sealed file as it was. A file that holds every page its
// header counts and passes the integrity check (file_state.h) is left as it
// is. A cell that cannot be a record of its table (one whose payload runs
// past its page or the file, of another layout, with a NUL byte in a text,
// a number out of the table's numbering or out of its tree's order) is
// counted unreadable, never stored; a row its table refuses is set aside.
// Nothing changes when a sound journal of an unfinished write lies beside
// the file (one that fails its check undoes that write as far as its
// records pass and is set aside, see journal_set_aside.h), or when no record
// could be read; a repair that changes nothing leaves no copy.
struct RepairRequest {
  std::filesystem::path file;
  std::filesystem::path structure;  // the description written by writeStructureFile
  // The owner-password file this is, whose key reads and seals its pages;
  // null for the plain file.
  const DataFile* sealedAs = nullptr;
};
struct RepairOutcome {
  enum Code {
    Repaired = 0,
    BadArguments = 1,
    Unreadable = 2,      // the file or its description cannot be read
    Locked = 3,          // another workstation holds the file, or a write on it is unfinished
    NewerStructure = 4,  // the file holds a table of a newer structure
    WriteFailed = 5,
    // Repaired, but not whole: records were unreadable, rows read could not
    // be given to their table, pages a table's tree names could not be read
    // whole, or pages a damaged journal could not bring back to what they
    // held before its write.
    Incomplete = 7,
    KeyDoesNotOpen = 8,  // a sealed file its key opens nowhere (nothing changed)
  };
  Code code = Unreadable;
  std::int64_t recovered = 0;   // records copied
  std::int64_t unreadable = 0;  // records that once were and could not be read
  std::int64_t setAside = 0;    // records read but kept in a table of their own
  // Pages a surviving tree names that the file does not hold or that cannot
  // be read, and the tables whose trees named them.
  std::int64_t missingPages = 0;
  std::vector<std::string> missingFrom;
  // Pages a surviving tree names that could be read only in part (a
  // damaged page header, a damaged interior page), when the table's
  // numbering does not show that every record of it came back; the tables.
  std::int64_t damagedPages = 0;
  std::vector<std::string> damagedFrom;
  // Pages a damaged journal of an interrupted write could not bring back to
  // what they held before it, and that may hold that write.
  std::int64_t pagesNotRestored = 0;
  // A row kept in its table, by its table and number (_id).
  struct Row {
    std::string table;
    std::int64_t id = 0;
    bool operator==(const Row&) const = default;
  };
  // Rows kept whose values the damaged file's own indexes contradict (the
  // row or the index was changed by the damage).
  std::vector<Row> contradictedRows;
  // Rows kept in their table that a damage may have changed, their indexes
  // saying nothing against them: read from a leaf that shows a damage (read
  // only in part, or holding a row of another layout, of a number out of
  // place, of a record SQLite would not write, or of a value that is not of
  // the kind its column holds).
  std::vector<Row> doubtfulRows;
  // Rows on pages a damaged journal of an interrupted write could not bring
  // back (its records failed, or the write added the pages): they may hold
  // what that write left, never committed.
  std::vector<Row> leftRows;
  // That journal had lost segments it counted (cut off): pages of its write
  // are unknown, and stay as it left them.
  bool writeCutOff = false;
  std::filesystem::path keptAs;
  Utf8Text text;  // one line of outcome, for a terminal
};
RepairOutcome repairDataFile(const RepairRequest& request);

// Rows as the outcome's line names them: each table once, its numbers in
// order, a run of numbers as its first and last ("PACIENTE 12, 40 a 52,
// USUARIOS 3").
std::string namedRows(std::vector<RepairOutcome::Row> rows);

}  // namespace rt
