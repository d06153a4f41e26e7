#pragma once
// One write on a connection of the program's own (the windows' one, a
// worker's, a tool's) that stands or falls whole: a transaction of its own
// when none is open on the connection, else a savepoint inside the one that
// is, undone alone. One left uncommitted is rolled back when it goes.
//
// SQLite may end a transaction by itself when a statement fails (a full
// disk, an I/O error): what it held is undone, and a statement run after it
// would run, and commit, alone. The write then runs nothing more, answers
// the failure, and says so (`ended`): a transaction it joined is gone with
// it, and the caller's own work must begin again, never go on.
//
// Whatever failed, the connection's cached pages are dropped at the
// rollback, so the next read reads the files.
#include <sqlite3.h>

#include <string>

namespace rt::sql {

class WriteTransaction {
 public:
  // A transaction of its own takes the write lock at once (Immediate), or
  // at its first write (Deferred: a write that locks only the files it
  // touches).
  enum class Begin { Immediate, Deferred };
  explicit WriteTransaction(sqlite3* db, Begin begin = Begin::Immediate);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // SQLITE_OK while everything so far worked: the begin, every step run or
  // noted. Otherwise the first failure.
  int result() const { return rc_; }
  bool ok() const { return rc_ == SQLITE_OK; }
  // SQLite's message of that failure, as it was when it failed.
  const std::string& message() const { return message_; }
  sqlite3* db() const { return db_; }
  // Whether it joined a transaction already open (a savepoint).
  bool nested() const { return nested_; }
  // Runs a statement when nothing failed yet; result() after it.
  int run(const std::string& sql);
  // Takes the result of a step the caller ran itself (SQLITE_DONE and
  // SQLITE_ROW are success); result() after it.
  int note(int stepResult);
  // Whether SQLite has ended the transaction the write is in by itself.
  bool ended();
  // Commits it (releases the savepoint) when everything worked, and rolls it
  // back otherwise, or when the commit fails; result() after it.
  int commit();
  // Undoes it now (nothing when SQLite already did).
  void rollback();

 private:
  sqlite3* db_;
  bool nested_ = false;
  bool open_ = false;
  bool ended_ = false;
  int rc_ = SQLITE_OK;
  std::string message_;

  int failed(int rc, const char* message);
};

}  // namespace rt::sql
