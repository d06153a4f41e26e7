#include "platform/repair/pages_left.h"

#include <algorithm>
#include <set>

namespace rt {

namespace {

// No one reviews the records of SQLite's bookkeeping or the program's own.
bool ownBookkeeping(const std::string& table) {
  return table.rfind("sqlite_", 0) == 0 || table.rfind("_varneta", 0) == 0;
}

}  // namespace

RecordsLeft recordsOnPages(PageReader& reader, const std::vector<std::uint32_t>& pages) {
  // Each once, though a write cut short may leave a record's cell on two
  // pages (a page split half undone).
  std::set<std::pair<std::string, std::int64_t>> read, unread;
  const std::set<std::uint32_t> wanted(pages.begin(), pages.end());
  // A record whose leaf came back but whose overflow page did not holds
  // the part that page has now: another record's, or the write's.
  const auto left = [&](std::uint32_t leaf, const std::vector<std::uint32_t>& overflow) {
    return wanted.count(leaf) > 0 || std::any_of(overflow.begin(), overflow.end(),
                                                 [&](std::uint32_t p) { return wanted.count(p); });
  };
  for (const PageSchemaEntry& entry : reader.schema()) {
    if (entry.type != "table" || entry.root == 0 || ownBookkeeping(entry.name)) continue;
    // A stray row is none of its leaf's records.
    const PagesRead lost = reader.peekRows(entry.root, [&](PageRow&& row) {
      if (!row.stray && left(row.page, row.overflow)) read.emplace(entry.name, row.rowid);
    });
    for (const LostCell& cell : lost.lost) {
      if (left(cell.leaf, cell.overflow)) unread.emplace(entry.name, cell.number);
    }
  }
  return {{read.begin(), read.end()}, {unread.begin(), unread.end()}};
}

}  // namespace rt
