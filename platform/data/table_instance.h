#pragma once
// The calling logical thread's instance of a table, named without the
// table's operations (table.h): what a table's declaration needs.
namespace rt {

class Table;
struct TableDef;

// The calling logical thread's instance of a table.
Table& table(const TableDef& def);

}  // namespace rt
