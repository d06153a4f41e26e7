#pragma once
// Maintenance of the data files: a consistent copy of the open files (for
// backups), rebuilding keys, packing, counting, copying a table into its
// current structure, describing a file's structure and repairing a damaged
// file from that description. The long operations run on a connection of
// their own, made by the calling OS thread (a worker), never on the windows'
// connection; every operation answers 0 or a runtime error code.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/encoded_text.h"
#include "platform/data/table_dictionary.h"

struct sqlite3;

namespace rt::sql {
class WriteTransaction;
}

namespace rt {

// The folder of the files the windows' connection has open; empty when none.
std::filesystem::path openDataFolder();

// A connection of a worker's own to the files of a data folder, attached as
// the windows' connection attaches them (the owner-password files through
// the encrypting VFS). Nothing is created: a missing file is an error.
class MaintenanceConnection {
 public:
  MaintenanceConnection(std::filesystem::path folder, std::vector<const DataFile*> files);
  ~MaintenanceConnection();
  MaintenanceConnection(const MaintenanceConnection&) = delete;
  MaintenanceConnection& operator=(const MaintenanceConnection&) = delete;

  // Opens on first use; 0 or the runtime error.
  int open();
  void close();

  // A consistent copy of every file into `target` (files of the same names,
  // the sealed ones sealed under their own password): one read transaction
  // spans all the files while they are copied, so no commit of any
  // workstation falls between two of them. A workstation that is writing is
  // waited for, up to `limitMs`. `heldMs` receives how long the files were
  // held against writers. `whileHeld`, when given, runs once the files are
  // copied, still inside the read transaction: what it copies of the folder
  // belongs to the same moment as the data.
  int copyFilesTo(const std::filesystem::path& target, int limitMs = 10000,
                  double* heldMs = nullptr, const std::function<void()>& whileHeld = {});

  // Rebuilds the table's keys one by one under the file's write lock, in one
  // transaction: `onKey` hears each key's index before it is built. `cancel`
  // abandons the rebuild (rolled back) and answers 0 with *cancelled true.
  // 32 when another workstation reads or writes the file.
  int rebuildKeys(const TableDef& def, const std::function<void(int key)>& onKey,
                  const std::atomic<bool>& cancel, bool* cancelled);
  // Packs the file (frees unused pages); needs that nobody else uses it.
  int pack(const DataFile& file);
  // Counts the table's records under the file's write lock; `onProgress`
  // hears the percentage read (100 at the end, also for an empty table).
  int countRecords(const TableDef& def, std::int64_t* count,
                   const std::function<void(int percent)>& onProgress);
  // Copies the table into a fresh one of its registered structure (see
  // copyIntoCurrentStructure). A table stored under a newer structure than
  // the program's is refused (47): the copy would lose its new fields.
  int freshen(const TableDef& def);

  // SQLite's message of the last failure.
  Utf8Text message() const { return Utf8Text(message_); }
  // Whether the last operation failed on a full disk (its work undone):
  // every later write there would fail the same way.
  bool diskFull() const;

 private:
  int fail(int sqliteResult);
  int fail(const sql::WriteTransaction& write);
  std::string schemaOf(const DataFile& file) const;
  // Takes the file's write lock alone in `write` (begun deferred).
  int lockForWriting(sql::WriteTransaction& write, const DataFile& file);

  std::filesystem::path folder_;
  std::vector<const DataFile*> files_;
  sqlite3* db_ = nullptr;
  std::string message_;
  int failure_ = 0;  // SQLite's result of the last operation's failure
};

// What the windows' connection knows of a table without changing anything:
// error 0 with its record count; 2 when the table is not stored in its file
// (or the file's own error); `version` the structure version recorded.
struct TableProbe {
  int error = 0;
  std::int64_t records = 0;
  int version = -1;
};
TableProbe probeTable(const TableDef& def);
// Creates a table missing from its file (or brings it up to date): 0 or the error.
int createTableStorage(const TableDef& def);
// Rebuilds the table's keys on the windows' connection (no transaction
// open), in one transaction: 0 or the error.
int rebuildTableKeys(const TableDef& def);
// Whether any of the tables is stored under an older structure than its own.
bool olderStructureStored(const std::vector<const TableDef*>& tables);

// Writes the structure description of every table of `tables` that lies in
// `file` (tables sharing another's storage are described once) into `path`:
// the statements that create them, their keys and their recorded versions.
int writeStructureFile(const DataFile& file, const std::vector<const TableDef*>& tables,
                       const std::filesystem::path& path);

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
// records pass and is set aside, see damaged_journal.h), or when no record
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

}  // namespace rt
