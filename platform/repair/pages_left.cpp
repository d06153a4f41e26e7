#include "platform/repair/pages_left.h"

#include <set>

namespace rt {

namespace {

// No one reviews the records of SQLite's bookkeeping or the program's own.
bool ownBookkeeping(const std::string& table) {
  return table.rfind("sqlite_", 0) == 0 || table.rfind("_varneta", 0) == 0;
}

}  // namespace

std::vector<std::pair<std::string, std::int64_t>> recordsOnPages(
    PageReader& reader, const std::vector<std::uint32_t>& pages) {
  // Each once, though a write cut short may leave a record's cell on two
  // pages (a page split half undone).
  std::set<std::pair<std::string, std::int64_t>> records;
  const std::set<std::uint32_t> wanted(pages.begin(), pages.end());
  for (const PageSchemaEntry& entry : reader.schema()) {
    if (entry.type != "table" || entry.root == 0 || ownBookkeeping(entry.name)) continue;
    reader.peekRows(entry.root, [&](PageRow&& row) {
      if (wanted.count(row.page)) records.emplace(entry.name, row.rowid);
    });
  }
  return {records.begin(), records.end()};
}

}  // namespace rt
