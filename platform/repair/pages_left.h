#pragma once
// The records on pages a repair could not bring back to what they held
// before an interrupted write (their journal's records failed, or were cut
// off): they hold what that write left, which may not be what anyone
// saved. Named by table, for someone to review.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/repair/page_reader.h"

namespace rt {

// The records (table, record position; each once, in that order) whose cell
// stands on one of those pages that is a table leaf, or whose record runs
// over one of them (an overflow page of its chain): those read, and those
// whose record could not be read, an overflow page of it lost, by the number
// their cell gives.
struct RecordsLeft {
  std::vector<std::pair<std::string, std::int64_t>> read, unread;
};

// Walks every table of the file through `reader` (opened on it, and used
// for nothing else). The tables of SQLite's and the program's own
// bookkeeping are left out.
RecordsLeft recordsOnPages(PageReader& reader, const std::vector<std::uint32_t>& pages);

}  // namespace rt
