// The page reader reads any bytes as a plain data file's pages, as a repair
// does (its header as the pages show it should read): it never reads past
// what it was given and never loops. On a file SQLite finds sound it reads
// what SQLite reads: the same tables, every row of each the same, nothing
// lost, nothing missing, every tree whole; and so it does once the file's
// header is gone (a damaged header hides nothing).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/data_file_checks.h"
#include "platform/repair/file_header.h"
#include "platform/repair/page_reader.h"

namespace {

struct Table {
  std::string name;
  std::vector<rt::PageRow> rows;
  rt::PagesRead read;
};

// Every table of the schema, then the pages no tree reaches (on a sound
// file: the overflow pages of index cells among others, so nothing is asked
// of them). False when the file has no pages to read.
bool readTables(const std::filesystem::path& file, rt::FileHeader& header,
                std::vector<Table>& tables) {
  rt::PageReader pages;
  if (!rt::readFileHeader(file, header) || !pages.open(file, header)) return false;
  for (const rt::PageSchemaEntry& e : pages.schema()) {
    if (e.type != "table" || e.root == 0) continue;
    Table t{e.name, {}, {}};
    t.read = pages.tableRows(e.root, [&](rt::PageRow&& row) { t.rows.push_back(std::move(row)); });
    tables.push_back(std::move(t));
  }
  pages.orphanRows([](std::vector<rt::PageRow>&&, const rt::PagesRead&) {},
                   [](const rt::PageRow& row) { return !row.values.empty(); });
  return true;
}

bool sameRows(const std::vector<rt::PageRow>& a, const std::vector<rt::PageRow>& b) {
  auto sameValue = [](const rt::PageValue& x, const rt::PageValue& y) {
    return x.kind == y.kind && x.integer == y.integer && x.bytes == y.bytes &&
           (x.real == y.real || (x.real != x.real && y.real != y.real));
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].rowid != b[i].rowid || a[i].values.size() != b[i].values.size()) return false;
    for (std::size_t v = 0; v < a[i].values.size(); ++v) {
      if (!sameValue(a[i].values[v], b[i].values[v])) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = fuzzing::inputFile("Varneta.dat", data, size);
  rt::FileHeader header;
  std::vector<Table> tables;
  if (!readTables(file, header, tables) || header.rebuilt) return 0;
  {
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
  }
  // The header gone: the program's files reserve no bytes of their pages,
  // and nothing but the header could tell that some do.
  if (header.reserved != 0) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.replace(0, 100, 100, '\0');
  const auto damaged = fuzzing::inputFile(
      "Varneta.dat", reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  rt::FileHeader rebuilt;
  std::vector<Table> again;
  if (!readTables(damaged, rebuilt, again) || rebuilt.pageSize != header.pageSize ||
      again.size() != tables.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < tables.size(); ++i) {
    if (again[i].name != tables[i].name || !sameRows(again[i].rows, tables[i].rows)) std::abort();
  }
  return 0;
}
