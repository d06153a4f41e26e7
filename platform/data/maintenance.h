#pragma once
// Maintenance of the data files: a consistent copy of the open files (for
// backups), rebuilding keys, packing, counting, copying a table into its
// current structure, and the description of a file's structure that the
// repair (platform/repair) reads. The long operations run on a connection of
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

}  // namespace rt
