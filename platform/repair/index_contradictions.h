#pragma once
// A plain data file has no tag over its rows, but its indexes are a second
// copy of the values they key: a row whose value a damage changed is told
// by an index entry of its number that still holds the value it had.
#include <sqlite3.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace rt {

struct ContradictedRow {
  std::string table;
  std::int64_t id = 0;
  std::string index;  // the index whose entry holds other values
};

// The rows of `tables` in `repaired` (their number in _id) whose values an
// index of the same table in `damaged` contradicts: its entry of the row's
// number holds other values of the columns it keys. An index that cannot be
// read, or that holds no entry of the number, contradicts nothing (it may
// be the damaged copy, or lost). Each row once, at its first index that
// contradicts it.
std::vector<ContradictedRow> rowsIndexesContradict(sqlite3* damaged, sqlite3* repaired,
                                                   const std::vector<std::string>& tables);

// The numbers an index holds, read to its end without an error, and the
// condition of a partial index (" WHERE …", as its statement gives it;
// empty for one that holds every row).
struct IndexNumbers {
  std::set<std::int64_t> numbers;
  std::string where;
};
// Those of each index of `table` in `damaged` that reads whole. Every row
// of a table is in each of its indexes whose condition it meets, so a
// number that none of them holds is no row of the table.
std::vector<IndexNumbers> numbersOfWholeIndexes(sqlite3* damaged, const std::string& table);

}  // namespace rt
