#pragma once
// The process's connection to the database files of the working folder: the
// plain main file with the files of the owner-password tables attached, so a
// transaction over any tables is atomic.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/data/damaged_journal.h"
#include "platform/data/file_state.h"
#include "platform/data/table_dictionary.h"

namespace rt {

// Opens (creating when missing) `files` in `folder`; the first one is the main
// file and must have no owner password. An encrypted file that does not open
// under its password (a wrong password, a damaged file) is left out: its
// tables refuse to open. Returns 0 or a runtime error code.
// Why an existing data file (or a journal beside it) cannot be used, as a
// sentence naming it; empty when it can, or when it is missing (a missing
// file is created). An empty file is a problem only beside another file of
// `all` that holds data (alone it is a new folder whose first start was cut
// short). Looks only: nothing is opened or changed.
// Why the account this program runs under may not use a data file, from the
// errno of a look at it for reading and writing (0: nothing forbade it): a
// sentence naming the file, the account and who can mend it; empty when the
// look found no permission problem.
std::string permissionProblem(const std::string& fileName, const std::string& account,
                              int lookError);
// The account this process runs under, by name when the system knows it.
std::string accountName();
// The same for the file at `path`, looked at now under this process's account.
std::string permissionProblemOf(const std::filesystem::path& path, const std::string& fileName);
std::string dataFileProblem(const std::filesystem::path& folder, const DataFile& file,
                            const std::vector<const DataFile*>& all);
// The sentence that says the disk could not read a part of the data file
// `fileName` (its own name in its folder), or of the journal of one
// ("<file>-journal"): no damage to the file itself.
std::string diskCouldNotRead(const std::string& fileName);
// The sentence the start refuses a file with when the journal beside it is
// in `state` (journalState): one that fails its checks (kept, not rolled
// back: it is the only copy of what the file held before that write), or
// one the disk could not read (said as the disk's error, never as damage).
// Empty for any other state.
std::string journalSentence(const DataFile& file, JournalState state);
// What the journals beside the files hold, without opening any file or
// changing anything but removing a journal that counts nothing (its header
// never completed; SQLite's open rolls a hot journal back): a sentence
// for each file whose journal holds an interrupted write (pending, or
// failing its checks) or is another workstation's live one; empty when
// none does. `inUse`, when given, is set when one of them is another
// workstation's (the same look that wrote its sentence). With `unwritten`
// given, a journal that counts nothing is left where it is and named
// there instead (a check that changes nothing).
std::vector<std::string> journalsPending(const std::filesystem::path& folder,
                                         const std::vector<const DataFile*>& files,
                                         bool* inUse = nullptr,
                                         std::vector<std::string>* unwritten = nullptr);
// The sentence that says another workstation holds the file for its write.
std::string dataFileInUse(const DataFile& file);
// The problem that made the last openDatabase() refuse, empty after a good open.
const std::string& refusedDataFile();
// The same when it was this file's problem, else empty. Beside the problems
// dataFileProblem() sees, the open refuses a file SQLite cannot read (a
// sealed file of another key or of random bytes) or whose journal fails its
// tags.
std::string refusalOf(const DataFile& file);

// SQLite's integrity check of one open data file, with the program's
// collations and keys (an outside sqlite3 cannot check the keys, which use
// them): "ok", or the problems found, one per line.
std::string integrityCheck(const DataFile& file);
// The same, telling a file another workstation held at some step of the
// check (its attach included) from a finding about the file: `held`, and
// the text is then dataFileInUse()'s.
IntegrityFinding integrityCheckOf(const DataFile& file);

// The error with which a file of the open database could not be attached;
// 0 when it is attached.
int dataFileError(const DataFile& file);

// The path of a data file in a folder: an existing file whatever the case
// of its name, else the name as declared.
std::filesystem::path dataFilePath(const std::filesystem::path& folder, const DataFile& file);
// The first of `files` missing from `folder` while another of them holds
// data; nullptr when none is. The open refuses it unless told to create it.
const DataFile* missingBesideData(const std::filesystem::path& folder,
                                  const std::vector<const DataFile*>& files);

// A file the open creates is written at once (its meta table), so it is
// never later taken for an empty file beside files with data. A journal
// whose header was never completed counts nothing and is removed first, and
// a super-journal no journal names any more once the files are open, unless
// `unwritten` says to leave them (a check that changes nothing: SQLite
// itself never reads nor removes that journal).
int openDatabase(const std::filesystem::path& folder, const std::vector<const DataFile*>& files,
                 bool createMissing = false, UnwrittenJournal unwritten = UnwrittenJournal::Remove);
void closeDatabase();
bool databaseIsOpen();

// One transaction over any tables of any of the files. Begin takes the write
// lock at once and never waits: another workstation's lock answers 32.
int beginTransaction();
int commitTransaction();  // a commit that cannot finish rolls back and answers 32
// Leaves the thread's error as it was (the failure that asked for it),
// unless the rollback itself fails.
int rollbackTransaction();
bool transactionIsOpen();
// Whether SQLite ended the open transaction by itself after one of its
// statements failed (a full disk, a disk that failed a write): what it held
// is gone. Every later part, write and commit of it answers
// TransactionNotSaved (48) until the caller rolls back; a retry begins the
// whole write again, never a part alone.
bool transactionEnded();

// A part of the open transaction that stands or falls by itself: begun
// inside the transaction, then kept (its changes commit with the
// transaction) or undone alone (the transaction goes on). Parts nest.
// FileNotOpen when no transaction is open; TransactionNotSaved when SQLite
// ended it (see transactionEnded).
int beginTransactionPart();
int keepTransactionPart();
// Leaves the thread's error as it was, as rollbackTransaction does.
int undoTransactionPart();

// Resets every open statement, so no lock is held while a logical thread
// waits. The fiber layer calls it before a fiber suspends; cursors seek again
// from their last key when next used.
void resetTableStatements();

}  // namespace rt
