// A sealed data file's pages as a repair reads them, from any bytes: a page
// opens only under its own key and at its own place, what opens seals and
// opens again to the same page, the header shown is page 1's own when that
// page opens, the pages counted as failing are those that fail, and the page
// reader over them reads a file whose every page opens as SQLite reads it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/data_file_checks.h"
#include "platform/data/crypt_cipher.h"
#include "platform/data/crypt_vfs.h"
#include "platform/repair/sealed_pages.h"

namespace {

rt::crypt::CipherKeys keysOf(const char* fileName, const char* password) {
  rt::setCryptPassword(fileName, password);
  rt::crypt::CipherKeys keys;
  if (!rt::sealedPageKeys(fileName, keys)) std::abort();
  return keys;
}

// A page that opens at its place: not at the next, not under another key,
// and sealed again it opens to the same bytes.
void expectBound(rt::SealedPages& pages, const std::string& sealed, const std::string& opened,
                 std::uint32_t number, const rt::crypt::CipherKeys& keys,
                 const rt::crypt::CipherKeys& otherKeys) {
  const int size = static_cast<int>(sealed.size());
  std::string page = sealed;
  if (pages.unseal(number + 1, page)) std::abort();
  page = sealed;
  rt::crypt::PageCipher other(otherKeys);
  if (other.open(reinterpret_cast<unsigned char*>(page.data()), size, number)) std::abort();
  rt::crypt::PageCipher own(keys);
  std::string resealed(sealed.size(), '\0');
  if (!own.seal(reinterpret_cast<const unsigned char*>(opened.data()),
                reinterpret_cast<unsigned char*>(resealed.data()), size, number) ||
      !own.open(reinterpret_cast<unsigned char*>(resealed.data()), size, number) ||
      resealed != opened) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const rt::crypt::CipherKeys keys = keysOf("VarnetaC.dat", "k3y9pass1");
  static const rt::crypt::CipherKeys otherKeys = keysOf("OtraC.dat", "otra clave");
  const auto file = fuzzing::inputFile("VarnetaC.dat", data, size);
  rt::SealedPages sealed(keys);
  if (!sealed.open(file)) return 0;
  const rt::FileHeader header = sealed.header();
  const std::uint32_t pageSize = header.pageSize;
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 ||
      header.reserved != rt::crypt::kPageReserve || header.bytes.size() != 100) {
    std::abort();
  }
  std::uint32_t failing = size % pageSize != 0 ? 1 : 0;
  for (std::uint32_t number = 1; std::size_t{number} * pageSize <= size; ++number) {
    const std::string stored(reinterpret_cast<const char*>(data) + (number - 1) * pageSize,
                             pageSize);
    std::string page = stored;
    if (!sealed.unseal(number, page)) {
      ++failing;
      if (number == 1 && !header.rebuilt) std::abort();
      continue;
    }
    expectBound(sealed, stored, page, number, keys, otherKeys);
    if (number == 1 && (header.rebuilt || page.compare(0, 100, header.bytes) != 0)) std::abort();
  }
  if (size < pageSize && !header.rebuilt) std::abort();
  if (sealed.pagesFailing() != failing) std::abort();

  rt::PageReader pages;
  if (!pages.open(file, header,
                  [&](std::uint32_t n, std::string& p) { return sealed.unseal(n, p); }))
    return 0;
  struct Table {
    std::string name;
    std::vector<rt::PageRow> rows;
  };
  std::vector<Table> tables;
  for (const rt::PageSchemaEntry& e : pages.schema()) {
    if (e.type != "table" || e.root == 0) continue;
    Table t{e.name, {}};
    pages.tableRows(e.root, [&](rt::PageRow&& row) { t.rows.push_back(std::move(row)); });
    tables.push_back(std::move(t));
  }
  pages.orphanRows([](std::vector<rt::PageRow>&&, const rt::PagesRead&) {},
                   [](const rt::PageRow& row) { return !row.values.empty(); });
  if (failing != 0) return 0;
  rt::registerCryptVfs();
  fuzzing::SqliteView sqlite(file, rt::kCryptVfsName);
  if (!sqlite.sound()) return 0;
  std::vector<std::string> names;
  for (const Table& t : tables) {
    names.push_back(t.name);
    sqlite.expectRows(t.name, t.rows);
  }
  if (names != sqlite.tableNames()) std::abort();
  return 0;
}
