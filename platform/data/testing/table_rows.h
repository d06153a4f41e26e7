#pragma once
// The rows of a table as a data file holds them, by record number, for
// comparing a file before and after damage and repair: each value with its
// kind, and whether any text holds a NUL byte.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

namespace rt::testing {

struct TableRows {
  std::map<std::int64_t, std::string> byId;
  bool nul = false;
  bool read = false;  // the table was read to its end
};

inline TableRows rowsOf(sqlite3* db, const std::string& table) {
  TableRows out;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &s, nullptr);
  int rc = s ? SQLITE_ROW : SQLITE_ERROR;
  while (s && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      const int kind = sqlite3_column_type(s, i);
      const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
      const std::string value(bytes ? bytes : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
      if (kind == SQLITE_TEXT && value.find('\0') != std::string::npos) out.nul = true;
      row += std::to_string(kind) + ":" + value + "|";
    }
    out.byId[sqlite3_column_int64(s, 0)] = row;
  }
  sqlite3_finalize(s);
  out.read = rc == SQLITE_DONE;
  return out;
}

}  // namespace rt::testing
