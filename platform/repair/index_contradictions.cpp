#include "platform/repair/index_contradictions.h"

#include <cstdio>
#include <map>
#include <set>

#include "platform/data/connection.h"

namespace rt {

namespace {

using sql::quoteName;
using sql::Statement;

std::string textOf(sqlite3_stmt* s, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return p ? p : "";
}

// A value as stored: its kind and its bytes (a real in 17 digits, which
// tells any two apart).
using Values = std::vector<std::pair<int, std::string>>;

Values valuesOf(sqlite3_stmt* s, int from) {
  Values out;
  for (int i = from; i < sqlite3_column_count(s); ++i) {
    const int kind = sqlite3_column_type(s, i);
    if (kind == SQLITE_FLOAT) {
      char digits[32];
      std::snprintf(digits, sizeof digits, "%.17g", sqlite3_column_double(s, i));
      out.emplace_back(kind, digits);
      continue;
    }
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
    out.emplace_back(
        kind, bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, i)))
                    : std::string());
  }
  return out;
}

struct IndexColumns {
  std::string name;
  std::vector<std::string> columns;
  std::string where;  // the condition of a partial index, as its statement gives it
};

// The indexes of a table in `db` that key plain columns.
std::vector<IndexColumns> indexesOf(sqlite3* db, const std::string& table) {
  std::vector<IndexColumns> out;
  Statement list(db,
                 "SELECT name, sql FROM main.sqlite_master WHERE type = 'index' AND tbl_name = ?1");
  list.bind(1, table);
  while (list.valid() && list.step() == SQLITE_ROW) {
    IndexColumns index{textOf(list.get(), 0), {}, {}};
    // A partial index is read under its own condition (SQLite reads it for
    // no other query).
    const std::string created = textOf(list.get(), 1);
    if (const std::size_t where = created.rfind(") WHERE "); where != std::string::npos)
      index.where = created.substr(where + 1);
    Statement info(db, "PRAGMA main.index_info(" + quoteName(index.name) + ")");
    bool plain = info.valid();
    while (plain && info.step() == SQLITE_ROW) {
      plain = sqlite3_column_type(info.get(), 2) == SQLITE_TEXT;
      index.columns.push_back(textOf(info.get(), 2));
    }
    if (plain && !index.columns.empty()) out.push_back(std::move(index));
  }
  return out;
}

}  // namespace

std::vector<ContradictedRow> rowsIndexesContradict(sqlite3* damaged, sqlite3* repaired,
                                                   const std::vector<std::string>& tables) {
  std::vector<ContradictedRow> out;
  for (const std::string& table : tables) {
    std::set<std::int64_t> told;
    for (const IndexColumns& index : indexesOf(damaged, table)) {
      std::string columns;
      for (const std::string& c : index.columns) columns += ", " + quoteName(c);
      // Only the columns the index keys, and the row's number: SQLite reads
      // them from the index itself, not from the rows.
      std::map<std::int64_t, Values> entries;
      Statement scan(damaged, "SELECT _id" + columns + " FROM main." + quoteName(table) +
                                  " INDEXED BY " + quoteName(index.name) + index.where);

      while (scan.valid() && scan.step() == SQLITE_ROW)
        entries[sqlite3_column_int64(scan.get(), 0)] = valuesOf(scan.get(), 1);
      Statement rows(repaired, "SELECT _id" + columns + " FROM main." + quoteName(table));
      while (rows.valid() && rows.step() == SQLITE_ROW) {
        const std::int64_t id = sqlite3_column_int64(rows.get(), 0);
        const auto entry = entries.find(id);
        if (entry == entries.end() || told.count(id) || entry->second == valuesOf(rows.get(), 1))
          continue;
        told.insert(id);
        out.push_back({table, id, index.name});
      }
    }
  }
  return out;
}

std::vector<IndexNumbers> numbersOfWholeIndexes(sqlite3* damaged, const std::string& table) {
  std::vector<IndexNumbers> out;
  for (const IndexColumns& index : indexesOf(damaged, table)) {
    IndexNumbers read{{}, index.where.empty() ? "" : " " + index.where};
    // A partial index is read under its own condition (SQLite reads it for
    // no other query).
    Statement scan(damaged, "SELECT _id FROM main." + quoteName(table) + " INDEXED BY " +
                                quoteName(index.name) + read.where);
    if (!scan.valid()) continue;
    int rc = SQLITE_ROW;
    while ((rc = scan.step()) == SQLITE_ROW)
      read.numbers.insert(sqlite3_column_int64(scan.get(), 0));
    if (rc == SQLITE_DONE) out.push_back(std::move(read));
  }
  return out;
}

}  // namespace rt
