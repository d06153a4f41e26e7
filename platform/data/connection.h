#pragma once
// Inside the table layer: the SQLite connection, prepared statements and the
// registry of cursors whose statements must be reset before a suspend.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/damaged_journal.h"
#include "platform/data/table_dictionary.h"

namespace rt {
class RecordBuffer;
}

namespace rt::sql {

class Statement {
 public:
  Statement() = default;
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool valid() const { return stmt_ != nullptr; }
  int prepareError() const { return prepareError_; }
  sqlite3_stmt* get() const { return stmt_; }
  int step() { return sqlite3_step(stmt_); }
  void reset() {
    if (stmt_) sqlite3_reset(stmt_);
  }
  void bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); }
  void bind(int i, std::string_view text) {
    // Never a null pointer: SQLite would store NULL instead of empty text.
    sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int prepareError_ = SQLITE_OK;
};

// Anything holding statements: reset before a suspend, finalized before the
// connection closes.
class Resettable {
 public:
  virtual void resetStatement() = 0;
  virtual void finalizeStatements() = 0;
  // Whether `statement` is a walk of this one's that, once reset, seeks
  // again from where it stood.
  virtual bool reseeks(const sqlite3_stmt* /*statement*/) const { return false; }

 protected:
  ~Resettable() = default;
};

std::string quoteName(std::string_view name);
// A text as an SQL string literal ('it''s').
std::string quoteText(std::string_view text);

// The runtime's collations ("rt_case", "rt_nocase"), which the keys use, on a
// connection of the program's own (the windows' one, a worker's, a tool's).
void registerCollations(sqlite3* db);
// The windows' connection also offers rt_match(value, pattern, mode): the
// expression language's MATCH over a stored value as the program holds it in
// memory (CP1252 text, numbers as the runtime writes them), so a query can
// test rows as a filter on the record buffers would; and rt_member(value,
// set): whether a whole number is in a set bound as a pointer of the kind
// kNumberSet (a sorted std::vector<std::int64_t>); and rt_pass(n): true once
// in every n calls within a run of a statement.
inline constexpr char kNumberSet[] = "rt_number_set";
// A file's path as an SQLite URI ("file:..."), query characters escaped.
std::string uriPath(const std::filesystem::path& path);

// Makes every commit of the file open as `schema` last once it is answered:
// after a commit SQLite deletes the file's journal, and a deletion lasts
// only once its folder is synced; until then a power cut brings the journal
// back and the next start rolls the commit back. The setting is the
// schema's own, so every file a writing connection opens or attaches needs
// it. SQLite's answer.
int syncFolderAfterEachCommit(sqlite3* db, const std::string& schema);

// Makes SQLite overwrite with zeros what a write frees in the file open as
// `schema` (a removed record, a dropped table's pages), so no old record is
// left in its free pages: the repair places the rows it finds outside every
// table, and a freed page holding an old row would bring it back. Also the
// schema's own setting, for every file a writing connection opens or
// attaches. SQLite's answer.
int eraseFreedPages(sqlite3* db, const std::string& schema);

class Connection {
 public:
  static Connection& get();

  // Super-journals no journal names any more are removed once the files are
  // open, unless `leftovers` says to leave them (a check that changes
  // nothing leaves them, as it leaves a journal whose header was never
  // completed).
  int open(const std::filesystem::path& folder, const std::vector<const DataFile*>& files,
           UnwrittenJournal leftovers = UnwrittenJournal::Remove);
  void close();
  bool isOpen() const { return db_ != nullptr; }
  sqlite3* db() const { return db_; }

  // The schema name a file is attached under; empty when it did not open,
  // with the error in fileError.
  std::string schemaOf(const DataFile& file) const;
  int fileError(const DataFile& file) const;
  // SQLite's result of the last file the open could not open, attach or
  // write (SQLITE_OK when none).
  int lastFailure() const { return lastFailure_; }
  const DataFile* lastFailedFile() const { return lastFailedFile_; }
  // "schema"."table"
  std::string qualifiedName(const TableDef& def) const;

  // A statement kept for reuse, reset before it is handed out.
  Statement& cached(const std::string& sql);
  // A statement of this SQL that a walk has handed back, taken over by the
  // caller alone; a newly prepared one when none waits.
  Statement takeStatement(const std::string& sql);
  // Hands a walk's statement back for the next walk of the same SQL (a list
  // opened again, a search's read that ends), reset and unbound; the oldest
  // of more than kIdleStatements are finalized.
  void giveBackStatement(std::string sql, Statement statement);
  static constexpr std::size_t kIdleStatements = 48;
  int exec(const std::string& sql);
  // Drops the pages this connection keeps in memory that no statement holds
  // and no open transaction changed, so that the next read reads the files:
  // after a write was undone (a rollback, a commit or a statement that a
  // full disk failed), whose journal, cut short, may not have given back
  // what the pages held before.
  void forgetCachedPages();

  void track(Resettable* r) { cursors_.insert(r); }
  void untrack(Resettable* r) { cursors_.erase(r); }
  void resetCursors();
  // Whether a tracked walk would seek again from where it stood, were
  // `statement` (in progress) reset.
  bool reseeks(const sqlite3_stmt* statement) const;

  // Changes at every open: statements of an earlier connection are stale.
  int generation() const { return generation_; }

  bool inTransaction() const { return transaction_; }
  void setInTransaction(bool v) {
    transaction_ = v;
    transactionEnded_ = false;
  }
  // Whether the program's transaction is open for the program while SQLite
  // has ended it by itself after a failure (see rt::transactionEnded); once
  // seen, it stays so until the program's transaction ends.
  bool transactionEnded() {
    if (transaction_ && !transactionEnded_ && db_ && sqlite3_get_autocommit(db_))
      transactionEnded_ = true;
    return transactionEnded_;
  }

  // Storages already checked against their definitions in this process.
  std::set<std::string>& checkedStorages() { return checked_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<const DataFile*, std::string> schemas_;
  std::map<const DataFile*, int> fileErrors_;
  std::map<std::string, Statement> cache_;
  struct IdleStatement {
    std::uint64_t givenBack = 0;
    Statement statement;
  };
  std::multimap<std::string, IdleStatement> idle_;
  std::uint64_t givenBack_ = 0;
  std::set<Resettable*> cursors_;
  std::set<std::string> checked_;
  bool transaction_ = false;
  bool transactionEnded_ = false;
  int generation_ = 0;
  int lastFailure_ = SQLITE_OK;
  const DataFile* lastFailedFile_ = nullptr;
};

// 0 when a write may run in the program's transaction, or none is open;
// TransactionNotSaved (48, set as the thread's error) when SQLite ended that
// transaction by itself: the write would run, and commit, alone.
int refuseWriteInEndedTransaction();

// The stored form of a field: numbers as integers, text without its padding,
// in UTF-8.
void bindField(Statement& s, int index, const FieldDef& field, const char* record);
// A memo whole: one over its limit is refused before it is bound, never cut.
void bindMemo(Statement& s, int index, const std::string& memo);
// Fills the record's fields and memos from a row whose columns start at `first`
// in the order of the definition's fields, then memos.
void loadRow(sqlite3_stmt* row, int first, const TableDef& def, RecordBuffer& buffer);

}  // namespace rt::sql
