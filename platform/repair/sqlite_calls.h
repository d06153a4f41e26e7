#pragma once
// The few SQLite calls every part of the repair makes the same way.
#include <sqlite3.h>

#include <string>

namespace rt::repair_sql {

inline int exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// A connection closed with this object.
struct Db {
  sqlite3* db = nullptr;
  Db() = default;
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  ~Db() { close(); }
  void close() {
    sqlite3_close_v2(db);
    db = nullptr;
  }
};

inline std::string textOf(sqlite3_stmt* s, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return p ? p : "";
}

inline bool sameName(const std::string& a, const std::string& b) {
  return sqlite3_stricmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace rt::repair_sql
