/*
 * Turns a table's declared columns into Column records, read from the live file or from a stored
 * statement run in a scratch memory database. It then judges page values against them: fitsColumn
 * for one value, ownKind more strictly, and fitsLayout for a whole row.
 */
#include "platform/repair/table_layout.h"

#include <cctype>

#include "platform/data/connection.h"
#include "platform/repair/sqlite_calls.h"

namespace rt {

using repair_sql::Db;
using repair_sql::exec;
using repair_sql::textOf;
using sql::quoteName;
using sql::Statement;

namespace {

// SQLite's affinity rules, checked in its order: "FLOATING POINT" contains INT and is 'i',
// "VARCHAR(10)" is 't', an empty type is 'b', and "DECIMAL" falls through to 'n'.
char affinityOf(std::string type) {
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (type.find("INT") != std::string::npos) return 'i';
  if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
      type.find("TEXT") != std::string::npos) {
    return 't';
  }
  if (type.empty() || type.find("BLOB") != std::string::npos) return 'b';
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
      type.find("DOUB") != std::string::npos) {
    return 'r';
  }
  return 'n';
}

}  // namespace

std::vector<Column> layoutOf(sqlite3* db, const std::string& table) {
  std::vector<Column> out;
  Statement s(db, "PRAGMA main.table_info(" + quoteName(table) + ")");
  while (s.valid() && s.step() == SQLITE_ROW) {
    // table_info gives the name in column 1, the declared type in column 2 and the not-null flag
    // in column 3.
    out.push_back(
        {textOf(s.get(), 1), affinityOf(textOf(s.get(), 2)), sqlite3_column_int(s.get(), 3) != 0});
  }
  return out;
}

std::vector<std::string> namesOf(const std::vector<Column>& layout) {
  std::vector<std::string> out;
  for (const Column& c : layout) out.push_back(c.name);
  return out;
}

std::vector<Column> declaredLayout(const std::string& createSql, const std::string& table) {
  Db scratch;
  sqlite3_open(":memory:", &scratch.db);
  // Collations the statement names must exist for it to run; otherwise the layout comes back
  // empty.
  sql::registerCollations(scratch.db);
  if (exec(scratch.db, createSql) != SQLITE_OK) return {};
  return layoutOf(scratch.db, table);
}

bool fitsColumn(const PageValue& v, const Column& c) {
  switch (v.kind) {
    case PageValue::Null:
      return !c.notNull;
    case PageValue::Integer:
      return c.affinity != 't';
    case PageValue::Real:
      return c.affinity != 't';
    case PageValue::Text:
      return c.affinity == 't' || c.affinity == 'b' || c.affinity == 'n';
    case PageValue::Blob:
      return true;
  }
  return false;
}

bool ownKind(const PageValue& v, const Column& c) {
  switch (c.affinity) {
    case 'i':
      // Stricter than fitsColumn: a real in an integer column fits but is not its own kind.
      return v.kind == PageValue::Integer || (v.kind == PageValue::Null && !c.notNull);
    case 't':
      return v.kind == PageValue::Text || (v.kind == PageValue::Null && !c.notNull);
    default:
      return fitsColumn(v, c);
  }
}

bool fitsLayout(const PageRow& row, const std::vector<Column>& layout) {
  // The first column is the row-number alias, whose record slot holds NULL, which is why the loop
  // starts at 1.
  if (row.values.size() != layout.size() || layout.empty() || row.values[0].kind != PageValue::Null)
    return false;
  for (std::size_t i = 1; i < layout.size(); ++i) {
    if (!fitsColumn(row.values[i], layout[i])) return false;
  }
  return true;
}

}  // namespace rt
