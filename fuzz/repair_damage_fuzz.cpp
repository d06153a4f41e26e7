// The repair held to its word: a copy of a small practice file made by the
// table layer (the plain file, or the sealed one) is damaged as the input
// says, repaired as datfix repairs it, and what the repair gives back and
// says is checked against the file as it was written.
//
// Input: its first byte chooses the file (even plain, odd sealed); the rest
// is a list of damages, each a kind byte and its numbers (big-endian):
//   0 cut at a byte (3 bytes: the length kept, modulo the size + 1)
//   1 a stretch zeroed (3: offset, 2: length)
//   2 a stretch of other bytes (3: offset, 2: length, 1: seed)
//   3 a bit flipped (3: offset, 1: bit)
//   4 two pages swapped (1, 1: page numbers, modulo the pages)
#include <sqlite3.h>
#include <unistd.h>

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
#include "platform/data/database.h"
#include "platform/data/file_state.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/testing/table_rows.h"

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
};

struct Fixture {
  fs::path folder;
  fs::path work;
  std::uint32_t pageSize = 0;
  Practice plain, sealed;
};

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
    f.plain = {&plainFile(), {&people(), &cities()}, {}, f.folder / "Varneta.tpe", {}};
    f.sealed = {&sealedFile(), {&secrets()}, {}, f.folder / "VarnetaC.tpe", {}};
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
      for (const rt::TableDef* def : p->tables)
        p->rows[def->storageName] = rowsOf(db, def->storageName);
      sqlite3_close(db);
    }
    f.pageSize = rt::headerPageSize(f.plain.bytes.substr(0, 100));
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

// Damages `bytes` as the input says; true when every damage only cut it.
bool damage(Input& in, std::string& bytes, std::uint32_t pageSize) {
  bool cutOnly = true;
  for (int n = 0; in.more() && n < 8; ++n) {
    const std::uint32_t kind = in.take(1) % 5;
    cutOnly = cutOnly && kind == 0;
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

void check(const Practice& practice, const fs::path& file, const std::string& damaged, bool cutOnly,
           bool sealed, const fs::path& structure) {
  spill(file, damaged);
  rt::RepairRequest request{file, structure, sealed ? practice.file : nullptr};
  const rt::RepairOutcome outcome = rt::repairDataFile(request);
  const std::string& said = outcome.text.utf8();
  const std::string now = slurp(file);
  const bool written =
      outcome.code == rt::RepairOutcome::Repaired || outcome.code == rt::RepairOutcome::Incomplete;
  const bool sound = said.find("no tiene daños") != std::string::npos;
  if (damaged == practice.bytes && !sound) fault("a sound file not said sound: " + said);
  if ((sound || !written) && now != damaged) fault("a file not repaired was changed: " + said);
  if (sound && outcome.code != rt::RepairOutcome::Repaired) fault("sound, but not 0: " + said);
  if (!written && outcome.code != rt::RepairOutcome::Unreadable &&
      outcome.code != rt::RepairOutcome::KeyDoesNotOpen &&
      outcome.code != rt::RepairOutcome::NewerStructure)
    fault("an unexpected refusal: " + said);
  if (!written) return;
  sqlite3* db = openFile(file, sealed);
  if (!db) fault("the repaired file does not open: " + said);
  if (!sealed && rt::shortOfItsPages(now.substr(0, 100), now.size()))
    fault("the repaired file is short of its pages: " + said);
  const std::string integrity = rt::integrityProblems(db, "main");
  if (integrity != "ok") fault("the repaired file fails its check: " + integrity + "; " + said);
  std::int64_t rows = 0, lost = 0;
  for (const auto& [table, original] : practice.rows) {
    const TableRows back = rowsOf(db, table);
    rows += static_cast<std::int64_t>(back.byId.size());
    for (const auto& [id, row] : back.byId) {
      const auto was = original.byId.find(id);
      if (was == original.byId.end())
        fault(table + " holds a row numbered " + std::to_string(id) + " never held: " + said);
      if ((cutOnly || sealed) && row != was->second)
        fault(table + " row " + std::to_string(id) + " came back changed: " + said);
    }
    if (back.nul) fault(table + " holds a text with NUL bytes: " + said);
    for (const auto& [id, row] : original.byId) lost += back.byId.count(id) ? 0 : 1;
  }
  sqlite3_close(db);
  if (!sound && rows != outcome.recovered)
    fault("said " + std::to_string(outcome.recovered) + " recovered, holds " +
          std::to_string(rows) + ": " + said);
  if (lost > 0) {
    if (outcome.code == rt::RepairOutcome::Repaired) fault("rows lost, said repaired: " + said);
    const bool uncountable = outcome.missingPages > 0 || outcome.damagedPages > 0;
    if (!uncountable && outcome.unreadable + outcome.setAside < lost)
      fault(std::to_string(lost) + " rows lost, not counted: " + said);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  if (size == 0) return 0;
  Input in{data, size, 1};
  const bool sealed = data[0] % 2 == 1;
  const Practice& practice = sealed ? f.sealed : f.plain;
  std::string bytes = practice.bytes;
  const bool cutOnly = damage(in, bytes, f.pageSize);
  for (const auto& entry : fs::directory_iterator(f.work)) fs::remove_all(entry.path());
  const fs::path structure = f.work / practice.structure.filename();
  fs::copy_file(practice.structure, structure);
  check(practice, f.work / practice.file->fileName, bytes, cutOnly, sealed, structure);
  return 0;
}
