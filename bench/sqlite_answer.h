#pragma once
// The time SQLite takes to answer a query over the open practice, read to
// its end: the peer a benchmark times the program beside.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/data/connection.h"

namespace bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double sqliteAnswers(const std::string& sql) {
  sqlite3* db = rt::sql::Connection::get().db();
  sqlite3_stmt* statement = nullptr;
  const auto start = std::chrono::steady_clock::now();
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    std::abort();
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
  }
  sqlite3_finalize(statement);
  return secondsSince(start);
}

}  // namespace bench
