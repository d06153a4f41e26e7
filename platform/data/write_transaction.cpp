/*
 * Wraps one write on an SQLite connection either as a transaction of its own or, when the
 * connection is already inside one, as the savepoint rt_write within it. The first failure is kept
 * in rc_ and message_, and every later run is refused. ended() notices when SQLite has left the
 * transaction by itself (autocommit back on) and reports it as SQLITE_ABORT. commit commits or
 * releases only when nothing failed and rolls back otherwise; the destructor rolls back whatever
 * is still open.
 */
#include "platform/data/write_transaction.h"

namespace rt::sql {

namespace {
int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
// In SQLite's words, as the driver's message of the failure.
constexpr char kEnded[] = "transaction ended by an earlier error";
}  // namespace

WriteTransaction::WriteTransaction(sqlite3* db, Begin begin) : db_(db) {
  // Taken before the begin: autocommit off means some transaction is already open, so this write
  // becomes a savepoint inside it.
  nested_ = !sqlite3_get_autocommit(db_);
  const int rc = exec(db_, nested_                     ? "SAVEPOINT rt_write"
                           : begin == Begin::Immediate ? "BEGIN IMMEDIATE"
                                                       : "BEGIN");
  open_ = rc == SQLITE_OK;
  if (!open_) {
    failed(rc, sqlite3_errmsg(db_));
    sqlite3_db_release_memory(db_);
  }
}

int WriteTransaction::failed(int rc, const char* message) {
  // Only the first failure is kept; later calls return it unchanged. A null message falls back to
  // SQLite's text for the code.
  if (rc_ == SQLITE_OK) {
    rc_ = rc;
    message_ = message ? message : sqlite3_errstr(rc);
  }
  return rc_;
}

WriteTransaction::~WriteTransaction() { rollback(); }

bool WriteTransaction::ended() {
  // Checked only while open, and sticky once seen, so a write that never began or already finished
  // is never reported as ended.
  if (open_ && !ended_ && sqlite3_get_autocommit(db_)) ended_ = true;
  return ended_;
}

int WriteTransaction::note(int stepResult) {
  if (stepResult != SQLITE_OK && stepResult != SQLITE_DONE && stepResult != SQLITE_ROW)
    failed(stepResult, sqlite3_errmsg(db_));
  // A step that failed may have ended the transaction.
  if (ended()) failed(SQLITE_ABORT, kEnded);
  return rc_;
}

int WriteTransaction::run(const std::string& sql) {
  if (rc_ != SQLITE_OK || !open_) return rc_;
  // Never a statement outside the transaction: one SQLite ended runs nothing more.
  if (ended()) return failed(SQLITE_ABORT, kEnded);
  return note(exec(db_, sql.c_str()));
}

int WriteTransaction::commit() {
  if (rc_ == SQLITE_OK && open_ && !ended()) {
    const int rc = exec(db_, nested_ ? "RELEASE rt_write" : "COMMIT");
    if (rc == SQLITE_OK) {
      // Closed here so that the destructor's rollback does nothing after a successful commit.
      open_ = false;
      return rc_;
    }
    failed(rc, sqlite3_errmsg(db_));
  }
  if (ended()) failed(SQLITE_ABORT, kEnded);
  rollback();
  return rc_;
}

void WriteTransaction::rollback() {
  if (!open_) return;
  // ROLLBACK TO undoes the savepoint's work but leaves it and the outer transaction open, so
  // RELEASE follows to remove it.
  if (!ended()) exec(db_, nested_ ? "ROLLBACK TO rt_write; RELEASE rt_write" : "ROLLBACK");
  open_ = false;
  sqlite3_db_release_memory(db_);
}

}  // namespace rt::sql
