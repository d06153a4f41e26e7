#pragma once
// The rows of a table as a data file holds them, by record number, for
// comparing a file before and after damage and repair: each value with its
// kind, and whether any text holds a NUL byte. What SQLite reads of a
// damaged file, and what a repair kept aside or of a kind its column does
// not hold, to hold the repair to what SQLite reads.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>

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

// The condition a row of a table meets when it holds no value but its
// columns' defaults or NULLs (_id aside): how SQLite reads the zeros over a
// cell (a record that declares no value, or only NULLs), which no program
// writes. Empty when the table's columns cannot be read.
inline std::string blankRow(sqlite3* db, const std::string& table) {
  std::string blank;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    const auto* given = reinterpret_cast<const char*>(sqlite3_column_text(s, 4));
    if (column == "_id") continue;
    blank += (blank.empty() ? "(\"" : " AND (\"") + column + "\" IS NULL" +
             (given ? " OR \"" + column + "\" IS " + given : "") + ")";
  }
  sqlite3_finalize(s);
  return blank;
}

// The numbers of the rows SQLite reads of a table, every value of each, by
// their own tree: in the order of their numbers as far as the tree reads,
// and each number of `written` looked up; but the blank rows (blankRow) of
// a table whose writer never writes one: zeros, no record.
inline std::set<std::int64_t> numbersSqliteReads(sqlite3* db, const std::string& table,
                                                 const TableRows& written) {
  std::set<std::int64_t> out;
  const std::string blank = blankRow(db, table);
  const std::string from = "SELECT rowid, * FROM \"" + table + "\" NOT INDEXED WHERE " +
                           (blank.empty() ? "1" : "NOT (" + blank + ")");
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, (from + " ORDER BY rowid").c_str(), -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) out.insert(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  sqlite3_prepare_v2(db, (from + " AND rowid = ?1").c_str(), -1, &s, nullptr);
  for (const auto& [id, row] : written.byId) {
    if (!s) break;
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, id);
    if (sqlite3_step(s) == SQLITE_ROW) out.insert(sqlite3_column_int64(s, 0));
  }
  sqlite3_finalize(s);
  return out;
}

// The rows a repair set aside: each table it names for a row, with the
// row's number.
inline std::set<std::pair<std::string, std::int64_t>> rowsSetAside(sqlite3* db) {
  std::set<std::pair<std::string, std::int64_t>> out;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT tablas, fila FROM _varneta_apartados", -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    std::stringstream tables(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    for (std::string t; std::getline(tables >> std::ws, t, ',');)
      out.emplace(t, sqlite3_column_int64(s, 1));
  }
  sqlite3_finalize(s);
  return out;
}

// The numbers (_id) of the rows of a table holding a value that is not of
// the kind its column is declared for (every column of the program's tables
// holds integers or texts); nullopt when the table cannot be read.
inline std::optional<std::set<std::int64_t>> rowsOfOtherKinds(sqlite3* db,
                                                              const std::string& table) {
  std::string where;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    if (column == "_id") continue;
    where += (where.empty() ? "" : " OR ") +
             ("typeof(\"" + column + "\") <> '" + (type == "INTEGER" ? "integer" : "text") + "'");
  }
  sqlite3_finalize(s);
  if (where.empty()) return std::nullopt;
  sqlite3_prepare_v2(db, ("SELECT _id FROM \"" + table + "\" WHERE " + where).c_str(), -1, &s,
                     nullptr);
  if (!s) return std::nullopt;
  std::set<std::int64_t> out;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.insert(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) return std::nullopt;
  return out;
}

}  // namespace rt::testing
