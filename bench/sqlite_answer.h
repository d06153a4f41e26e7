#pragma once
// The time SQLite takes to answer a query over the open practice, read to
// its end: the peer a benchmark times the program beside.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/data/connection.h"

namespace bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What SQLite answered: the rows, and the time of the answer that went to
// the end.
struct Answer {
  long long rows = 0;
  double seconds = 0;
};

// Steps the query over `db` to its end. A file another process holds while
// it commits is waited for, and the query answered again from its start
// (the time is the answer's, not the wait's); one held past ten seconds, or
// any other failure, ends the run with a message: an answer cut short never
// gives a time.
inline Answer answerToTheEnd(sqlite3* db, const std::string& sql) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    Answer answer;
    const auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* statement = nullptr;
    // Preparing reads the schema: held as the answer may be.
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    if (rc == SQLITE_OK) {
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) ++answer.rows;
    }
    sqlite3_finalize(statement);
    if (rc == SQLITE_DONE) {
      answer.seconds = secondsSince(start);
      return answer;
    }
    const bool held = (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED;
    if (!held || std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

inline double sqliteAnswers(const std::string& sql) {
  return answerToTheEnd(rt::sql::Connection::get().db(), sql).seconds;
}

// The same on a connection of its own to the practice's file, opened for
// the question: SQLite with nothing of the file in its cache yet, as the
// program is at its first question after it opens the file.
inline double sqliteAnswersAfresh(const std::string& sql) {
  const char* file = sqlite3_db_filename(rt::sql::Connection::get().db(), "main");
  sqlite3* db = nullptr;
  const auto start = std::chrono::steady_clock::now();
  if (file == nullptr || sqlite3_open_v2(file, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", db ? sqlite3_errmsg(db) : "no file");
    std::abort();
  }
  const double opened = secondsSince(start);
  const double answered = answerToTheEnd(db, sql).seconds;
  sqlite3_close(db);
  return opened + answered;
}

// The same by SQLite alone: a read-only connection of its own to the
// practice's file, kept open between runs, with SQLite's own file access and
// cache (none of the program's settings or functions).
inline double sqliteAloneAnswers(const std::string& sql) {
  static sqlite3* const db = [] {
    const char* file = sqlite3_db_filename(rt::sql::Connection::get().db(), "main");
    sqlite3* opened = nullptr;
    if (file == nullptr ||
        sqlite3_open_v2(file, &opened, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      std::fprintf(stderr, "%s\n", opened ? sqlite3_errmsg(opened) : "no file");
      std::abort();
    }
    return opened;
  }();
  return answerToTheEnd(db, sql).seconds;
}

}  // namespace bench
