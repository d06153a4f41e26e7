#pragma once
// What the damaged file stores of its own structure, read as SQLite reads
// it and, where SQLite cannot, from the schema table's pages.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/repair/page_reader.h"

namespace rt {

// What the damaged file stores: the creating statement of each table and of
// its indexes, the structure version of each table, and the root page of
// each table's rows. From SQLite's own schema when it reads, else from the
// schema table's pages.
struct StoredSchema {
  bool readable = false;
  std::map<std::string, std::string> tables;
  std::multimap<std::string, std::string> indexes;
  std::map<std::string, int> versions;
  std::map<std::string, std::uint32_t> roots;
  std::map<std::string, std::int64_t> sequences;
  // The numbering table's pages read whole: a table it does not name never
  // had a record.
  bool sequencesWhole = false;
  // Rows of the numbering table that could not be read as a name and a number.
  std::int64_t sequencesUnreadable = 0;
};

// What SQLite reads of it through `db` ("main"): every statement, the
// versions, the numbering; `readable` when the schema reads whole.
void readWithSqlite(sqlite3* db, StoredSchema& out);
// The roots, and the numbering from its pages; every statement and version
// as well when SQLite could not read them.
void readFromPages(PageReader& pages, StoredSchema& out);

}  // namespace rt
