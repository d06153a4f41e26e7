// The page reader reads any bytes as a plain data file's pages, as a repair
// does (its header as the pages show it should read): it never reads past
// what it was given, never loops, and on a file SQLite finds sound it reads
// what SQLite reads: the same tables, every row of each the same, nothing
// lost, nothing missing, every tree whole.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz/data_file_checks.h"
#include "platform/data/file_header.h"
#include "platform/data/page_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzzing::inputFile("Varneta.dat", data, size);
  rt::FileHeader header;
  rt::PageReader pages;
  if (!rt::readFileHeader(file, header) || !pages.open(file, header)) return 0;
  struct Table {
    std::string name;
    std::vector<rt::PageRow> rows;
    rt::PagesRead read;
  };
  std::vector<Table> tables;
  for (const rt::PageSchemaEntry& e : pages.schema()) {
    if (e.type != "table" || e.root == 0) continue;
    Table t{e.name, {}, {}};
    t.read = pages.tableRows(e.root, [&](rt::PageRow&& row) { t.rows.push_back(std::move(row)); });
    tables.push_back(std::move(t));
  }
  // What no tree reaches is read too (on a sound file: the overflow pages
  // of index cells among others, so nothing is asked of it).
  pages.orphanRows([](std::vector<rt::PageRow>&&) {},
                   [](const rt::PageRow& row) { return !row.values.empty(); });
  if (header.rebuilt) return 0;
  fuzzing::SqliteView sqlite(file);
  if (!sqlite.sound()) return 0;
  std::vector<std::string> names;
  for (const Table& t : tables) names.push_back(t.name);
  if (names != sqlite.tableNames()) std::abort();
  for (const Table& t : tables) {
    if (!t.read.whole || !t.read.lost.empty() || t.read.lostUnnumbered != 0 ||
        t.read.missingPages != 0) {
      std::abort();
    }
    sqlite.expectRows(t.name, t.rows);
  }
  return 0;
}
