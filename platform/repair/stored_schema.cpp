/*
 * Fills a StoredSchema in two passes, readWithSqlite and then readFromPages. The second always
 * records roots and the numbering, but takes statements and versions from the pages only when the
 * first left readable false, so the order matters.
 */
#include "platform/repair/stored_schema.h"

#include <algorithm>
#include <functional>

#include "platform/data/connection.h"
#include "platform/repair/sqlite_calls.h"

namespace rt {

using repair_sql::textOf;
using sql::Statement;

void readWithSqlite(sqlite3* db, StoredSchema& out) {
  Statement s(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL");
  // An unprepared statement leaves rc at SQLITE_ERROR, so the loop is skipped and readable ends
  // false.
  int rc = s.valid() ? SQLITE_ROW : SQLITE_ERROR;
  while (rc == SQLITE_ROW && (rc = s.step()) == SQLITE_ROW) {
    const std::string type = textOf(s.get(), 0), name = textOf(s.get(), 1);
    // SQLite's internal objects are kept out of tables and indexes.
    if (name.rfind("sqlite_", 0) == 0) continue;
    if (type == "table") out.tables[name] = textOf(s.get(), 3);
    // Indexes are keyed by the table they belong to (column 2), so one table can hold several.
    if (type == "index") out.indexes.emplace(textOf(s.get(), 2), textOf(s.get(), 3));
  }
  out.readable = rc == SQLITE_DONE;
  if (!out.readable) return;
  Statement v(db, "SELECT tbl, version FROM main._varneta_meta");
  // A missing meta or numbering table only leaves its map empty; readable stays as the schema
  // decided.
  while (v.valid() && v.step() == SQLITE_ROW)
    out.versions[textOf(v.get(), 0)] = sqlite3_column_int(v.get(), 1);
  Statement q(db, "SELECT name, seq FROM main.sqlite_sequence");
  while (q.valid() && q.step() == SQLITE_ROW)
    out.sequences[textOf(q.get(), 0)] = sqlite3_column_int64(q.get(), 1);
}

void readFromPages(PageReader& pages, StoredSchema& out) {
  const bool fromPages = !out.readable;
  for (const PageSchemaEntry& e : pages.schema()) {
    if (e.type != "table") {
      if (fromPages && e.type == "index" && !e.sql.empty()) out.indexes.emplace(e.table, e.sql);
      continue;
    }
    out.roots[e.name] = e.root;
    auto rows = [&](const std::function<void(const PageRow&)>& onRow) {
      return pages.peekRows(e.root, [&](PageRow&& row) { onRow(row); }).whole;
    };
    auto pair = [](const PageRow& row) {
      return row.values.size() >= 2 && row.values[0].kind == PageValue::Text &&
             row.values[1].kind == PageValue::Integer;
    };
    if (e.name == "sqlite_sequence") {
      out.sequencesWhole = rows([&](const PageRow& row) {
        if (!pair(row)) {
          ++out.sequencesUnreadable;
          return;
        }
        std::int64_t& seq = out.sequences[row.values[0].bytes];
        // A name already read, by SQLite or from an earlier row, keeps the larger number.
        seq = std::max(seq, row.values[1].integer);
      });
    } else if (fromPages && e.name == "_varneta_meta") {
      rows([&](const PageRow& row) {
        if (pair(row)) out.versions[row.values[0].bytes] = static_cast<int>(row.values[1].integer);
      });
    }
    if (fromPages && e.name.rfind("sqlite_", 0) != 0) out.tables[e.name] = e.sql;
  }
}

}  // namespace rt
