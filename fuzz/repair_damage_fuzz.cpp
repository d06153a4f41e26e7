// The repair held to its word: a copy of a small practice file made by the
// table layer (the plain file, or the sealed one) is damaged as the input
// says, repaired as datfix repairs it, and what the repair gives back and
// says is checked against the file as it was written.
//
// Input: its first byte chooses the file (bit 0: plain or sealed) and
// whether a write was cut short in it (bit 1: the file as that write left it,
// with its hot journal); the rest is a list of damages, each a kind byte and
// its numbers (big-endian):
//   0 cut at a byte (3 bytes: the length kept, modulo the size + 1)
//   1 a stretch zeroed (3: offset, 2: length)
//   2 a stretch of other bytes (3: offset, 2: length, 1: seed)
//   3 a bit flipped (3: offset, 1: bit)
//   4 two pages swapped (1, 1: page numbers, modulo the pages)
//   5 a bit of the journal flipped (3: offset, 1: bit; nothing without one)
//   6 the first pages zeroed (1: how many, 1 to 8)
//
// Besides the rows, what is said is held to: the word and the code come
// from one outcome; a sealed file gives back the row of every page (and
// overflow page) its key still opens where it was written; a row that came
// back changed while the damaged file's index still held its values is
// named as one its indexes contradict, never passed as sound. What SQLite
// reads of the damaged file is kept: each row it reads of a table is in
// that table under its number, or set aside under it. A row a repair
// copied into its table with a value of a kind its column never holds is
// named for review, and so is one that came back changed from a leaf whose
// header or cell pointers the damage changed. No row is made of zeros (a
// record of no value, or of NULLs alone: no row the practice holds is
// blank), kept in its table or aside. Every row of the file as written is
// back, set aside, or counted unreadable, but where the damage took the
// head of its leaf, a page the file no longer holds, or pages a damaged
// journal left as its write made them. Where a damaged journal was the only
// damage and its write was undone as far as its records pass, every row
// that came back otherwise than it was committed is named; one named among
// the unreadable is neither back nor set aside.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/database.h"
#include "platform/data/file_state.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/testing/table_rows.h"
#include "platform/repair/repair.h"

namespace {

namespace fs = std::filesystem;

const rt::DataFile& plainFile() {
  static const rt::DataFile f{"Varneta.dat", ""};
  return f;
}
const rt::DataFile& sealedFile() {
  static const rt::DataFile f{"VarnetaC.dat", "fuzz7clave"};
  return f;
}

const rt::TableDef& people() {
  static const rt::TableDef def =
      rt::TableBuilder("Personas", "PER", "PERSONAS", plainFile(), 1)
          .field<rt::UShort>("Codigo")
          .field<rt::String<30>>("Nombre")
          .field<rt::ULong>("Ciudad")
          .key("PER01", "Codigo", rt::KeyKind::Primary, true, "Codigo", 1)
          .key("PER02", "Nombre", rt::KeyKind::Duplicates, true, "Nombre")
          .memo("Notas", 6000)
          .build();
  return def;
}
const rt::TableDef& cities() {
  static const rt::TableDef def = rt::TableBuilder("Ciudades", "CIU", "CIUDADES", plainFile(), 1)
                                      .field<rt::ULong>("Codigo")
                                      .field<rt::String<20>>("Nombre")
                                      .key("CIU01", "Codigo", rt::KeyKind::Primary, true, "Codigo")
                                      .build();
  return def;
}
const rt::TableDef& secrets() {
  static const rt::TableDef def = rt::TableBuilder("Secretos", "SEC", "SECRETOS", sealedFile(), 1)
                                      .field<rt::ULong>("Codigo")
                                      .field<rt::String<20>>("Texto")
                                      .key("SEC01", "Codigo", rt::KeyKind::Primary, true, "Codigo")
                                      .memo("Nota", 6000)
                                      .build();
  return def;
}

// The scratch folder, removed when the process ends (kept after a fault,
// for a look at the files).
fs::path& scratch() {
  static fs::path folder;
  return folder;
}

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "repair fault: %s (the files are in %s)\n", what.c_str(), scratch().c_str());
  std::abort();
}

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void spill(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

using rt::testing::TableRows;

sqlite3* openFile(const fs::path& file, bool sealed) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY,
                      sealed ? rt::kCryptVfsName : nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  rt::sql::registerCollations(db);
  return db;
}

TableRows rowsOf(sqlite3* db, const std::string& table) {
  TableRows out = rt::testing::rowsOf(db, table);
  if (!out.read) fault("the rows of " + table + " cannot be read: " + sqlite3_errmsg(db));
  return out;
}

// A practice file as the table layer wrote it, its structure description
// and its rows.
struct Practice {
  const rt::DataFile* file;
  std::vector<const rt::TableDef*> tables;
  std::string bytes;
  fs::path structure;
  std::map<std::string, TableRows> rows;
  // The pages each row was written on (its leaf, its overflow pages).
  std::map<std::string, std::map<std::int64_t, std::vector<std::uint32_t>>> pagesOfRows;
  // A write cut short: the file as it left it, its hot journal, and the
  // rows it would have left (some rows' values changed).
  std::string bytesMidWrite, journal;
  std::map<std::string, std::string> superJournals;  // by name
  std::map<std::string, TableRows> rowsAfterWrite;
  std::uint32_t pageSize = 0;
  fs::path original;  // a copy of `bytes`, for reading its values
};

struct Fixture {
  fs::path folder;
  fs::path work;
  Practice plain, sealed;
};

// The pages of each row of a table, from SQLite's page statistics: a
// table's leaves in the tree's order hold its rows in the order of their
// numbers, and an overflow page's path names its leaf and cell.
std::map<std::int64_t, std::vector<std::uint32_t>> pagesOfRows(sqlite3* db,
                                                               const std::string& table) {
  std::map<std::int64_t, std::vector<std::uint32_t>> out;
  std::vector<std::int64_t> ids;
  {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, ("SELECT _id FROM \"" + table + "\" ORDER BY _id").c_str(), -1, &s,
                       nullptr);
    while (s && sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
  }
  std::map<std::string, std::pair<std::uint32_t, int>> leaves;  // path: page, cells
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::uint32_t>> overflow;  // leaf path + cell: pages
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db,
                     ("SELECT path, pageno, pagetype, ncell FROM dbstat WHERE name = '" + table +
                      "' ORDER BY path")
                         .c_str(),
                     -1, &s, nullptr);
  if (!s) fault("no page statistics");
  while (sqlite3_step(s) == SQLITE_ROW) {
    const std::string path = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    const auto page = static_cast<std::uint32_t>(sqlite3_column_int64(s, 1));
    const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    if (type == "leaf") {
      leaves[path] = {page, sqlite3_column_int(s, 3)};
      order.push_back(path);
    } else if (type == "overflow") {
      overflow[path.substr(0, path.find('+'))].push_back(page);
    }
  }
  sqlite3_finalize(s);
  std::size_t next = 0;
  for (const std::string& path : order) {
    const auto [page, cells] = leaves[path];
    for (int cell = 0; cell < cells && next < ids.size(); ++cell, ++next) {
      char name[16];
      std::snprintf(name, sizeof name, "%.3x", cell);
      std::vector<std::uint32_t>& pages = out[ids[next]];
      pages.push_back(page);
      const auto spilled = overflow.find(path + name);
      if (spilled != overflow.end())
        pages.insert(pages.end(), spilled->second.begin(), spilled->second.end());
    }
  }
  if (next != ids.size()) fault("the leaves of " + table + " do not hold its rows");
  return out;
}

// The moment a write's first journal (or the super-journal of a write
// over both files) is about to go, before its commit point: every file of
// the folder copied where `midWrite()` says, once.
fs::path& midWrite() {
  static fs::path folder;
  return folder;
}

void copyBeforeTheWriteCommits(const char* path, bool done) {
  const std::string name = fs::path(path).filename().string();
  const bool journal = name.size() > 8 && name.substr(name.size() - 8) == "-journal";
  if (done || midWrite().empty() || (!journal && name.find("-mj") == std::string::npos)) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path(), ec))
    fs::copy_file(entry.path(), midWrite() / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
  midWrite().clear();
}

// A write over a table of the file: the text of every third row changed.
void changeRows(const rt::TableDef& def) {
  rt::Table& t = rt::table(def);
  if (t.open() != 0) fault("cannot open " + def.label);
  if (rt::beginTransaction() != 0) fault("no transaction");
  const rt::FieldDef* text = nullptr;
  for (const rt::FieldDef& f : def.fields) {
    if (rt::isTextField(f)) text = &f;
  }
  for (int i = 3; text && i <= 60; i += 3) {
    t.clear();
    rt::setFieldNumber(def.fields[0], t.record(), i);
    if (t.fetch(0) != rt::Fetch::Found) continue;
    rt::setFieldText(*text, t.record(), "Cambiado " + std::to_string(i));
    if (t.put() != 0) fault("cannot change " + def.label);
  }
  if (rt::commitTransaction() != 0) fault("no commit");
  t.close();
}

void addRows(const rt::TableDef& def, int count) {
  rt::Table& t = rt::table(def);
  if (t.open() != 0) fault("cannot open " + def.label);
  for (int i = 1; i <= count; ++i) {
    t.clear();
    for (const rt::FieldDef& f : def.fields) {
      if (rt::isTextField(f)) {
        rt::setFieldText(f, t.record(), def.label.substr(0, 3) + " " + std::to_string(i));
      } else {
        rt::setFieldNumber(f, t.record(), i);
      }
    }
    // Notes of many lengths, a few spilling over pages of their own.
    for (std::size_t m = 0; m < def.memos.size(); ++m) {
      const std::size_t length = i % 9 == 0 ? 4500 : static_cast<std::size_t>(i * 37 % 300);
      t.buffer().memo(static_cast<int>(m)) = std::string(length, static_cast<char>('a' + i % 26));
    }
    if (t.add() != 0) fault("cannot add to " + def.label);
  }
  t.close();
}

const Fixture& fixture() {
  static const Fixture made = [] {
    Fixture f;
    // In memory where the system has it: a repair syncs what it writes.
    std::string pattern =
        (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") + std::string("/repair-fuzz-XXXXXX");
    if (!::mkdtemp(pattern.data())) fault("no scratch folder");
    scratch() = pattern;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(scratch(), ec);
    });
    f.folder = fs::path(pattern) / "practica";
    f.work = fs::path(pattern) / "reparar";
    fs::create_directories(f.folder);
    fs::create_directories(f.work);
    if (rt::openDatabase(f.folder, {&plainFile(), &sealedFile()}) != 0) fault("no practice");
    addRows(people(), 40);
    addRows(cities(), 60);
    addRows(secrets(), 50);
    f.plain.file = &plainFile();
    f.plain.tables = {&people(), &cities()};
    f.plain.structure = f.folder / "Varneta.tpe";
    f.sealed.file = &sealedFile();
    f.sealed.tables = {&secrets()};
    f.sealed.structure = f.folder / "VarnetaC.tpe";
    const std::vector<const rt::TableDef*> all = {&people(), &cities(), &secrets()};
    for (Practice* p : {&f.plain, &f.sealed}) {
      if (rt::writeStructureFile(*p->file, all, p->structure) != 0) fault("no structure");
    }
    rt::closeDatabase();
    for (Practice* p : {&f.plain, &f.sealed}) {
      const fs::path file = f.folder / p->file->fileName;
      p->bytes = slurp(file);
      sqlite3* db = openFile(file, p == &f.sealed);
      if (!db) fault("the practice does not open");
      for (const rt::TableDef* def : p->tables) {
        p->rows[def->storageName] = rowsOf(db, def->storageName);
        p->pagesOfRows[def->storageName] = pagesOfRows(db, def->storageName);
      }
      sqlite3_stmt* size = nullptr;
      sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &size, nullptr);
      if (size && sqlite3_step(size) == SQLITE_ROW)
        p->pageSize = static_cast<std::uint32_t>(sqlite3_column_int(size, 0));
      sqlite3_finalize(size);
      sqlite3_close(db);
      p->original = fs::path(pattern) / ("original-" + p->file->fileName);
      spill(p->original, p->bytes);
    }
    // A write in each file, caught before it commits: the file then holds
    // the write, and its journal (with the super-journal of a write over
    // both files) undoes it.
    if (rt::openDatabase(f.folder, {&plainFile(), &sealedFile()}) != 0) fault("no practice");
    rt::setDeleteHook(copyBeforeTheWriteCommits);
    for (Practice* p : {&f.plain, &f.sealed}) {
      const fs::path caught = fs::path(pattern) / ("escritura-" + p->file->fileName);
      fs::create_directories(caught);
      midWrite() = caught;
      changeRows(*p->tables.front());
      p->bytesMidWrite = slurp(caught / p->file->fileName);
      p->journal = slurp(caught / (p->file->fileName + "-journal"));
      if (p->bytesMidWrite.empty() || p->journal.empty()) fault("no write caught");
      for (const auto& entry : fs::directory_iterator(caught)) {
        const std::string name = entry.path().filename().string();
        if (name.find("-mj") != std::string::npos) p->superJournals[name] = slurp(entry.path());
      }
    }
    rt::setDeleteHook(nullptr);
    rt::closeDatabase();
    for (Practice* p : {&f.plain, &f.sealed}) {
      sqlite3* db = openFile(f.folder / p->file->fileName, p == &f.sealed);
      if (!db) fault("the practice does not open");
      for (const rt::TableDef* def : p->tables)
        p->rowsAfterWrite[def->storageName] = rowsOf(db, def->storageName);
      sqlite3_close(db);
    }
    return f;
  }();
  return made;
}

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint32_t take(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (at < size ? data[at++] : 0);
    return v;
  }
};

// Damages `bytes` (and `journal`, when there is one) as the input says;
// true when every damage only cut the file.
bool damage(Input& in, std::string& bytes, std::string& journal, std::uint32_t pageSize) {
  bool cutOnly = true;
  for (int n = 0; in.more() && n < 8; ++n) {
    const std::uint32_t kind = in.take(1) % 7;
    if (kind == 5) {
      const std::uint32_t at = in.take(3), bit = in.take(1) % 8;
      if (!journal.empty())
        journal[at % journal.size()] = static_cast<char>(journal[at % journal.size()] ^ (1 << bit));
      continue;
    }
    cutOnly = cutOnly && kind == 0;
    if (kind == 6) {
      const std::size_t zeroed =
          std::min<std::size_t>(bytes.size(), (1 + in.take(1) % 8) * pageSize);
      std::fill(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(zeroed), '\0');
      continue;
    }
    const std::size_t size = bytes.size();
    if (kind == 0) {
      bytes.resize(in.take(3) % (size + 1));
      continue;
    }
    if (size == 0) continue;
    if (kind == 4) {
      const std::size_t pages = size / pageSize;
      const std::size_t a = in.take(1) % (pages + 1), b = in.take(1) % (pages + 1);
      if (a == b || a >= pages || b >= pages) continue;
      for (std::size_t i = 0; i < pageSize; ++i)
        std::swap(bytes[a * pageSize + i], bytes[b * pageSize + i]);
      continue;
    }
    const std::size_t offset = in.take(3) % size;
    if (kind == 3) {
      bytes[offset] = static_cast<char>(bytes[offset] ^ (1 << (in.take(1) % 8)));
      continue;
    }
    const std::size_t length = std::min<std::size_t>(1 + in.take(2) % 2048, size - offset);
    std::uint32_t x = kind == 2 ? in.take(1) * 2654435761u + 1 : 0;
    for (std::size_t i = 0; i < length; ++i) {
      x = x * 1103515245u + 12345u;
      bytes[offset + i] = kind == 1 ? '\0' : static_cast<char>(x >> 24);
    }
  }
  return cutOnly;
}

// A value list as SQLite gives it, one text.
std::string valuesText(sqlite3_stmt* s, int from) {
  std::string out;
  for (int i = from; i < sqlite3_column_count(s); ++i) {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
    out += std::to_string(sqlite3_column_type(s, i)) + ":" +
           std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(s, i))) +
           "|";
  }
  return out;
}

std::string valuesOf(sqlite3* db, const std::string& table, const std::string& columns,
                     std::int64_t id) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("SELECT " + columns + " FROM \"" + table + "\" WHERE _id = ?1").c_str(),
                     -1, &s, nullptr);
  sqlite3_bind_int64(s, 1, id);
  std::string out = s && sqlite3_step(s) == SQLITE_ROW ? valuesText(s, 0) : "";
  sqlite3_finalize(s);
  return out;
}

// Whether an index of the table in the damaged file holds the row's
// number with the values the row was written with, while the row came back
// with others: the row its own indexes contradict.
bool contradictedByItsIndex(sqlite3* damaged, sqlite3* original, sqlite3* repaired,
                            const std::string& table, std::int64_t id) {
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(damaged,
                     "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1",
                     -1, &list, nullptr);
  sqlite3_bind_text(list, 1, table.c_str(), -1, SQLITE_TRANSIENT);
  bool contradicted = false;
  while (list && !contradicted && sqlite3_step(list) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(list, 0));
    const char* created = reinterpret_cast<const char*>(sqlite3_column_text(list, 1));
    const std::string sql = created ? created : "";
    const std::size_t where = sql.rfind(") WHERE ");
    std::string columns = "_id";
    sqlite3_stmt* info = nullptr;
    sqlite3_prepare_v2(damaged, ("PRAGMA index_info(\"" + name + "\")").c_str(), -1, &info,
                       nullptr);
    while (info && sqlite3_step(info) == SQLITE_ROW) {
      const char* column = reinterpret_cast<const char*>(sqlite3_column_text(info, 2));
      if (column) columns += std::string(", \"") + column + "\"";
    }
    sqlite3_finalize(info);
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(damaged,
                       ("SELECT " + columns + " FROM \"" + table + "\" INDEXED BY \"" + name +
                        "\"" + (where == std::string::npos ? "" : sql.substr(where + 1)))
                           .c_str(),
                       -1, &scan, nullptr);
    const std::string was = valuesOf(original, table, columns, id);
    const std::string back = valuesOf(repaired, table, columns, id);
    while (scan && sqlite3_step(scan) == SQLITE_ROW) {
      if (sqlite3_column_int64(scan, 0) != id) continue;
      contradicted = valuesText(scan, 0) == was && back != was;
      break;
    }
    sqlite3_finalize(scan);
  }
  sqlite3_finalize(list);
  return contradicted;
}

// Whether the damage changed the header or the cell pointers of the leaf a
// row was written on, the leaf still in its place (most of the cells it
// holds as written): the page shows its damage. (A page moved, another in
// its place, is read where it went.)
bool leafHeadChanged(const Practice& practice, const std::string& damaged, std::uint32_t leaf) {
  const std::size_t page = (leaf - 1) * std::size_t{practice.pageSize};
  const std::size_t at = page + (leaf == 1 ? 100 : 0);
  if (page + practice.pageSize > damaged.size()) return false;
  auto twoBytes = [&](std::size_t offset) {
    return static_cast<std::size_t>(static_cast<unsigned char>(practice.bytes[offset]) << 8 |
                                    static_cast<unsigned char>(practice.bytes[offset + 1]));
  };
  const std::size_t cells = twoBytes(at + 3);
  std::size_t kept = 0;
  const std::size_t content = page + twoBytes(at + 5), end = page + practice.pageSize;
  for (std::size_t i = content; i < end; ++i) kept += damaged[i] == practice.bytes[i];
  if (2 * kept < end - content) return false;
  const std::size_t head = 8 + 2 * cells;
  return damaged.compare(at, head, practice.bytes, at, head) != 0;
}

// The rows of `from` (a table, or the rows set aside) that meet
// `condition`; -1 when they cannot be counted.
std::int64_t rowsWhere(sqlite3* db, const std::string& from, const std::string& condition) {
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("SELECT count(*) FROM \"" + from + "\" WHERE " + condition).c_str(), -1,
                     &s, nullptr);
  const std::int64_t n = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : -1;
  sqlite3_finalize(s);
  return n;
}

// The condition a row set aside meets when it holds no value at all.
std::string blankAside(sqlite3* db) {
  std::string blank;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA table_info(_varneta_apartados)", -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    if (column[0] == 'v') blank += (blank.empty() ? "\"" : " AND \"") + column + "\" IS NULL";
  }
  sqlite3_finalize(s);
  return blank.empty() ? "1" : blank;
}

// Whether the leaf a row was written on is still in the file, its head (its
// kind and count of cells, where they start, its free space) as the damage
// found it: the leaf still counts its cells, lost or not. A sealed page
// any damage changed fails its check whole.
bool leafHeadKept(const Practice& practice, const std::string& before, const std::string& damaged,
                  std::uint32_t leaf, bool sealed) {
  const std::size_t page = (leaf - 1) * std::size_t{practice.pageSize};
  const std::size_t at = page + (leaf == 1 && !sealed ? 100 : 0);
  const std::size_t head = sealed ? practice.pageSize : 8;
  return page + practice.pageSize <= std::min(damaged.size(), before.size()) &&
         damaged.compare(at, head, before, at, head) == 0;
}

// Whether every page a row was written on is still as it was written.
bool pagesIntact(const Practice& practice, const std::string& damaged,
                 const std::vector<std::uint32_t>& pages) {
  const std::size_t size = practice.pageSize;
  for (const std::uint32_t page : pages) {
    const std::size_t at = (page - 1) * size;
    if (at + size > damaged.size() || damaged.compare(at, size, practice.bytes, at, size) != 0)
      return false;
  }
  return true;
}

// `before` is the file the damage was made to: as written, or as a write
// caught before its commit left it (with its journal); `journalOnly` when
// only that journal was damaged.
void check(const Practice& practice, const fs::path& file, const std::string& before,
           const std::string& damaged, const std::string& journal, bool cutOnly, bool journalOnly,
           bool sealed, const fs::path& structure) {
  spill(file, damaged);
  fs::path journalPath = file;
  journalPath += "-journal";
  if (!journal.empty()) {
    spill(journalPath, journal);
    for (const auto& [name, bytes] : practice.superJournals)
      spill(file.parent_path() / name, bytes);
  }
  rt::RepairRequest request{file, structure, sealed ? practice.file : nullptr};
  const rt::RepairOutcome outcome = rt::repairDataFile(request);
  const std::string& said = outcome.text.utf8();
  const std::string now = slurp(file);
  const bool written =
      outcome.code == rt::RepairOutcome::Repaired || outcome.code == rt::RepairOutcome::Incomplete;
  // ("no se modificó" unless a damaged journal's records were written back.)
  const bool sound =
      said.rfind("El archivo ", 0) == 0 && said.find(" no tiene daños") != std::string::npos;
  // The word and the code come from one outcome.
  const bool saysRepaired = said.rfind("Reparado ", 0) == 0 || sound;
  const bool saysIncomplete = said.rfind("Reparación incompleta de ", 0) == 0;
  if (saysRepaired != (outcome.code == rt::RepairOutcome::Repaired) ||
      saysIncomplete != (outcome.code == rt::RepairOutcome::Incomplete))
    fault("said one outcome, ended with " + std::to_string(outcome.code) + ": " + said);
  // A journal left where it lay: a sound one, the program's to roll back, or
  // a damaged one beside a repair that wrote nothing. Nothing is touched.
  if (!journal.empty() && fs::exists(journalPath)) {
    if (rt::judgeJournal(journalPath.string()) == rt::JournalVerdict::Sound &&
        outcome.code != rt::RepairOutcome::Locked)
      fault("a sound journal, not left: " + said);
    if (written) fault("a damaged journal left beside a written file: " + said);
    if (now != damaged || slurp(journalPath) != journal) fault("changed beside a journal: " + said);
    return;
  }
  // A damaged journal was undone as far as it passes before the repair, and
  // what its rollback wrote is never called unmodified.
  const bool journalPlayed = !journal.empty();
  if (said.find("no se modificó") != std::string::npos && now != damaged)
    fault("said not modified, was changed: " + said);
  if (!journalPlayed && damaged == practice.bytes && !sound)
    fault("a sound file not said sound: " + said);
  if (!journalPlayed && (sound || !written) && now != damaged)
    fault("a file not repaired was changed: " + said);
  if (sound && outcome.code != rt::RepairOutcome::Repaired) fault("sound, but not 0: " + said);
  if (!written && outcome.code != rt::RepairOutcome::Unreadable &&
      outcome.code != rt::RepairOutcome::KeyDoesNotOpen &&
      outcome.code != rt::RepairOutcome::NewerStructure)
    fault("an unexpected refusal: " + said);
  // A sealed file gives back the row of every page its key opens.
  std::int64_t intactRows = 0;
  if (sealed && !journalPlayed) {
    for (const auto& [table, rows] : practice.pagesOfRows) {
      for (const auto& [id, pages] : rows) intactRows += pagesIntact(practice, damaged, pages);
    }
  }
  if (!written) {
    if (intactRows > 0)
      fault(std::to_string(intactRows) + " rows on pages the key opens, none given back: " + said);
    return;
  }
  sqlite3* db = openFile(file, sealed);
  if (!db) fault("the repaired file does not open: " + said);
  if (!sealed && rt::shortOfItsPages(now.substr(0, 100), now.size()))
    fault("the repaired file is short of its pages: " + said);
  const std::string integrity = rt::integrityProblems(db, "main");
  if (integrity != "ok") fault("the repaired file fails its check: " + integrity + "; " + said);
  // The write the journal held stays where the journal could not undo it:
  // a page left as the write made it may hold rows of either state, or a
  // row whose leaf went back and whose overflow page did not (counted as
  // the pages not restored, rows nobody can count).
  const bool writeMayStay = journalPlayed && (outcome.pagesNotRestored > 0 || outcome.writeCutOff ||
                                              said.find("no pudo deshacerse") != std::string::npos);
  sqlite3* damagedCopy = nullptr;
  sqlite3* original = nullptr;
  // Its indexes as the repair can read them: a file cut inside a page (or
  // short of the pages its header counts) shows SQLite zeros for the bytes
  // it lacks, index entries the repair is never shown.
  if (!sealed && !journalPlayed && !outcome.keptAs.empty() &&
      damaged.size() % practice.pageSize == 0 &&
      !rt::shortOfItsPages(damaged.substr(0, 100), damaged.size())) {
    damagedCopy = openFile(outcome.keptAs, false);
    original = openFile(practice.original, false);
  }
  // A file whose structure is sound is left as it is, its rows not copied.
  const bool leftAsItIs = sound || said.find(": su estructura no tiene daños") != std::string::npos;
  const auto aside = rt::testing::rowsSetAside(db);
  auto named = [&](const std::vector<rt::RepairOutcome::Row>& list, const std::string& table,
                   std::int64_t id) {
    return std::find(list.begin(), list.end(), rt::RepairOutcome::Row{table, id}) != list.end();
  };
  // Each row named for review is named once, and is in its table.
  std::set<std::pair<std::string, std::int64_t>> namedRows;
  for (const auto* list : {&outcome.contradictedRows, &outcome.doubtfulRows, &outcome.leftRows}) {
    for (const rt::RepairOutcome::Row& row : *list) {
      if (!namedRows.emplace(row.table, row.id).second)
        fault(row.table + " " + std::to_string(row.id) + " named twice: " + said);
    }
  }
  // The write was undone as far as the journal's records pass, and nothing
  // else was damaged: what differs from the commit is what that write left.
  const bool undoneInPart = journalOnly && !outcome.writeCutOff &&
                            said.find("no pudo deshacerse") == std::string::npos &&
                            said.find("se había completado") == std::string::npos;
  if (rowsWhere(db, "_varneta_apartados", blankAside(db)) > 0)
    fault("a row of no value set aside: " + said);
  const std::int64_t setAside = std::max<std::int64_t>(
      0, rowsWhere(db, "_varneta_apartados", "NOT (" + blankAside(db) + ")"));
  // The rows lost (neither back nor set aside) whose leaf still counts them.
  std::int64_t rows = 0, lost = 0, countable = 0;
  std::set<std::pair<std::string, std::int64_t>> keptRows;
  for (const auto& [table, wrote] : practice.rows) {
    const TableRows back = rowsOf(db, table);
    for (const auto& [id, row] : back.byId) keptRows.emplace(table, id);
    if (const std::string blank = rt::testing::blankRow(db, table);
        !blank.empty() && rowsWhere(db, table, blank) > 0)
      fault(table + " holds a row of no value: " + said);
    rows += static_cast<std::int64_t>(back.byId.size());
    const TableRows& after = practice.rowsAfterWrite.at(table);
    const auto otherKinds = rt::testing::rowsOfOtherKinds(db, table);
    if (!otherKinds) fault("the kinds of " + table + " cannot be read: " + sqlite3_errmsg(db));
    for (const auto& [id, row] : back.byId) {
      namedRows.erase({table, id});
      const auto was = wrote.byId.find(id);
      if (was == wrote.byId.end())
        fault(table + " holds a row numbered " + std::to_string(id) + " never held: " + said);
      const bool asWritten = row == was->second || (writeMayStay && row == after.byId.at(id));
      if ((cutOnly || sealed) && !asWritten && !writeMayStay)
        fault(table + " row " + std::to_string(id) + " came back changed: " + said);
      const std::string name = table + " " + std::to_string(id);
      // Named once, for its first cause: rows an interrupted write left
      // are named for that.
      const bool toReview = named(outcome.contradictedRows, table, id) ||
                            named(outcome.doubtfulRows, table, id) ||
                            named(outcome.leftRows, table, id);
      if (!asWritten && damagedCopy && original &&
          contradictedByItsIndex(damagedCopy, original, db, table, id) &&
          (outcome.code == rt::RepairOutcome::Repaired ||
           !named(outcome.contradictedRows, table, id)))
        fault(name + " came back changed, its index holding what it was, not named: " + said);
      if (!leftAsItIs && otherKinds->count(id) && !toReview)
        fault(name + " kept with a value of another kind, not named for review: " + said);
      if (!asWritten && damagedCopy && !toReview &&
          leafHeadChanged(practice, damaged, practice.pagesOfRows.at(table).at(id).front()))
        fault(name + " came back changed from a leaf that shows its damage, not named: " + said);
      if (undoneInPart && row != was->second && !toReview)
        fault(name + " came back otherwise than committed, not named: " + said);
    }
    if (damagedCopy) {
      for (std::int64_t id : rt::testing::numbersSqliteReads(damagedCopy, table, wrote)) {
        if (!back.byId.count(id) && !aside.count({table, id}))
          fault(table + " row " + std::to_string(id) +
                " SQLite reads in the damaged file, not kept: " + said);
      }
    }
    if (back.nul) fault(table + " holds a text with NUL bytes: " + said);
    for (const auto& [id, row] : wrote.byId) {
      if (back.byId.count(id)) continue;
      ++lost;
      if (aside.count({table, id})) continue;
      if (leafHeadKept(practice, before, damaged, practice.pagesOfRows.at(table).at(id).front(),
                       sealed))
        ++countable;
    }
    if (sealed && !journalPlayed) {
      for (const auto& [id, pages] : practice.pagesOfRows.at(table)) {
        if (pagesIntact(practice, damaged, pages) && !back.byId.count(id))
          fault(table + " row " + std::to_string(id) + " on pages its key opens, lost: " + said);
      }
    }
  }
  sqlite3_close(damagedCopy);
  sqlite3_close(original);
  sqlite3_close(db);
  for (const auto& [table, id] : namedRows)
    fault(table + " " + std::to_string(id) + " named for review, not in its table: " + said);
  // Each row named among the unreadable is lost (neither back nor set
  // aside), and counted.
  for (const rt::RepairOutcome::Row& row : outcome.unreadableLeftRows) {
    if (keptRows.count({row.table, row.id}) || aside.count({row.table, row.id}))
      fault(row.table + " " + std::to_string(row.id) + " named unreadable, kept: " + said);
  }
  if (static_cast<std::int64_t>(outcome.unreadableLeftRows.size()) > outcome.unreadable)
    fault("more rows named unreadable than counted: " + said);
  if (!leftAsItIs && rows != outcome.recovered)
    fault("said " + std::to_string(outcome.recovered) + " recovered, holds " +
          std::to_string(rows) + ": " + said);
  if (lost > 0 && outcome.code == rt::RepairOutcome::Repaired)
    fault("rows lost, said repaired: " + said);
  // A page the file no longer holds, or one the write left, held rows
  // nobody can count.
  const bool uncountable = outcome.missingPages > 0 || writeMayStay;
  if (!uncountable && outcome.unreadable + setAside < countable)
    fault(std::to_string(countable) + " rows lost, not counted: " + said);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  if (size == 0) return 0;
  Input in{data, size, 1};
  const bool sealed = data[0] % 2 == 1;
  const bool midWrite = (data[0] >> 1) % 2 == 1;
  const Practice& practice = sealed ? f.sealed : f.plain;
  std::string bytes = midWrite ? practice.bytesMidWrite : practice.bytes;
  std::string journal = midWrite ? practice.journal : std::string();
  const bool cutOnly = damage(in, bytes, journal, practice.pageSize);
  for (const auto& entry : fs::directory_iterator(f.work)) fs::remove_all(entry.path());
  const fs::path structure = f.work / practice.structure.filename();
  fs::copy_file(practice.structure, structure);
  const std::string& before = midWrite ? practice.bytesMidWrite : practice.bytes;
  check(practice, f.work / practice.file->fileName, before, bytes, journal, cutOnly && !midWrite,
        midWrite && bytes == before, sealed, structure);
  return 0;
}
