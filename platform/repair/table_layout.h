#pragma once
// The columns a table declares, and whether a row read from a page can be
// one of its rows: what the repair judges every row it reads by.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "platform/repair/page_reader.h"

namespace rt {

// A column as a table declares it: what a value read from a page must be to
// belong in it.
struct Column {
  std::string name;
  char affinity = 'b';  // SQLite's: integer, text, real, numeric, blob (none)
  bool notNull = false;
};

// The columns of a table of the file `db` holds as "main".
std::vector<Column> layoutOf(sqlite3* db, const std::string& table);
std::vector<std::string> namesOf(const std::vector<Column>& layout);
// The columns a stored creating statement declares; empty when it is not a
// valid statement.
std::vector<Column> declaredLayout(const std::string& createSql, const std::string& table);

// Whether a value as stored can be one of the column: SQLite stores a
// column's value in the kinds its affinity leaves it.
bool fitsColumn(const PageValue& v, const Column& c);
// Whether a value is of the kind SQLite leaves in the column from a value of
// the kind the column is declared for: what the program writes. Anything else
// there (a blob, a text in a column of numbers) was put there by a damage.
bool ownKind(const PageValue& v, const Column& c);
// A row fits a table's layout when it has its columns, each value of a kind
// the column stores, and the row's own number in place of the first (_id).
bool fitsLayout(const PageRow& row, const std::vector<Column>& layout);

}  // namespace rt
