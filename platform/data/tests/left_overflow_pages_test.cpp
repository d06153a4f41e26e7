// A rewrite of long notes killed in the middle, its journal damaged in a part
// that holds only overflow pages: the rollback brings the notes' leaves back
// and leaves those pages as the write made them. The repair names every
// record whose note runs over them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/testing/test_environment.h"
#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/testing/table_rows.h"
#include "platform/repair/repair.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

const DataFile& notesFile() {
  static const DataFile f{"Varneta.dat", ""};
  return f;
}

const TableDef& consultations() {
  static const TableDef def = TableBuilder("Consultas", "CON", "CONSULTA", notesFile(), 1)
                                  .field<ULong>("Codigo")
                                  .key("CON01", "Codigo", KeyKind::Primary, true, "Codigo", 1)
                                  .memo("Notas", 30000)
                                  .build();
  return def;
}

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A note of `length` characters that tells its record and its version.
std::string note(int record, std::size_t length, char version) {
  std::string text;
  while (text.size() < length)
    text += version + std::to_string(record) + "-" + std::to_string(text.size()) + " ";
  text.resize(length);
  return text;
}

// Notes 1 to `records`, added or rewritten in one transaction.
void writeNotes(int records, std::size_t length, char version) {
  Table& t = table(consultations());
  ASSERT_EQ(t.open(), 0);
  ASSERT_EQ(beginTransaction(), 0);
  for (int i = 1; i <= records; ++i) {
    t.clear();
    setFieldNumber(consultations().fields[0], t.record(), i);
    const bool there = t.fetch(0) == Fetch::Found;
    t.buffer().memo(0) = note(i, length, version);
    ASSERT_EQ(there ? t.put() : t.add(), 0) << i;
  }
  ASSERT_EQ(commitTransaction(), 0);
  t.close();
}

// Where the folder is copied at the n-th sync of a write: what a kill at
// that moment leaves.
fs::path& killedFolder() {
  static fs::path folder;
  return folder;
}
int& syncsBeforeTheKill() {
  static int n = 0;
  return n;
}
void copyAtTheSync(const char* path) {
  if (syncsBeforeTheKill() <= 0 || --syncsBeforeTheKill() > 0) return;
  for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
    fs::copy_file(entry.path(), killedFolder() / entry.path().filename());
}

// The pages of each record's note as the file holds them (leaf, then its
// overflow pages), and the kind of every page.
struct Layout {
  std::map<std::int64_t, std::vector<std::uint32_t>> pagesOf;
  std::map<std::uint32_t, std::string> kinds;
};
Layout layoutOf(const fs::path& file) {
  Layout out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT pageno, pagetype, path, name FROM dbstat ORDER BY path", -1, &s,
                     nullptr);
  std::map<std::string, std::uint32_t> leaves;                // path of each leaf of the notes
  std::map<std::string, std::vector<std::uint32_t>> spilled;  // leaf path and cell: pages
  std::vector<std::string> order;
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const auto page = static_cast<std::uint32_t>(sqlite3_column_int64(s, 0));
    const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    const std::string path = reinterpret_cast<const char*>(sqlite3_column_text(s, 2));
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(s, 3));
    out.kinds[page] = kind;
    if (name != consultations().storageName) continue;
    if (kind == "leaf") {
      leaves[path] = page;
      order.push_back(path);
    } else if (kind == "overflow") {
      spilled[path.substr(0, path.find('+'))].push_back(page);
    }
  }
  sqlite3_finalize(s);
  std::vector<std::int64_t> ids;
  sqlite3_prepare_v2(db, "SELECT _id FROM CONSULTA ORDER BY _id", -1, &s, nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  std::size_t next = 0;
  for (const std::string& path : order) {
    for (int cell = 0; next < ids.size(); ++cell) {
      char name[16];
      std::snprintf(name, sizeof name, "%.3x", cell);
      const auto chain = spilled.find(path + name);
      if (chain == spilled.end()) break;
      std::vector<std::uint32_t>& pages = out.pagesOf[ids[next++]];
      pages.push_back(leaves[path]);
      pages.insert(pages.end(), chain->second.begin(), chain->second.end());
    }
  }
  return out;
}

// The page numbers of each part of a plain journal that its header counts.
std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> journalParts(
    const std::string& journal) {
  std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> parts;
  const std::size_t sector = bigEndianAt(journal, 20), page = bigEndianAt(journal, 24);
  for (std::size_t at = 0; at + sector <= journal.size(); at += sector) {
    if (journal.compare(at, 8, journal, 0, 8) != 0) continue;
    std::vector<std::uint32_t> pages;
    const std::uint32_t count = bigEndianAt(journal, at + 8);
    for (std::size_t record = at + sector, n = 0; n < count && record + page + 8 <= journal.size();
         ++n, record += page + 8)
      pages.push_back(bigEndianAt(journal, record));
    parts.emplace_back(at, std::move(pages));
  }
  return parts;
}

TEST(LeftOverflowPages, EveryRecordWhoseNoteRunsOverAPageTheRollbackLeftIsNamed) {
  struct Case {
    const char* name;
    int records;
    std::size_t length;
    // The journal part damaged: the n-th of those that hold overflow pages
    // alone.
    int part;
  };
  // 9,000 characters take two overflow pages, 25,000 six; a part of the
  // journal holds three pages.
  const Case cases[] = {
      {"the second page of note 1 and the pages of note 2", 40, 9000, 1},
      {"the pages of notes 3 and 4", 40, 9000, 2},
      {"the last pages of note 1", 12, 25000, 1},
      {"the first pages of note 2", 12, 25000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testing::freshFolder("notas");
    killedFolder() = testing::freshFolder("notas-matado");
    fs::create_directories(folder);
    fs::create_directories(killedFolder());
    ASSERT_EQ(openDatabase(folder, {&notesFile()}), 0);
    writeNotes(c.records, c.length, 'a');
    closeDatabase();
    const fs::path committed = folder.string() + "-guardado.dat";
    fs::copy_file(folder / notesFile().fileName, committed);
    // The rewrite, its cache so small that its journal grows part after part.
    ASSERT_EQ(openDatabase(folder, {&notesFile()}), 0);
    sql::Connection::get().exec("PRAGMA main.cache_size=8");
    syncsBeforeTheKill() = 12;
    setSyncHook(copyAtTheSync);
    writeNotes(c.records, c.length, 'b');
    setSyncHook(nullptr);
    closeDatabase();

    const fs::path journal = killedFolder() / (notesFile().fileName + "-journal");
    std::string bytes = bytesOf(journal);
    ASSERT_GT(bytes.size(), 28u) << "the write was not caught";
    const Layout layout = layoutOf(committed);
    std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> parts;
    for (auto& part : journalParts(bytes)) {
      if (!part.second.empty() &&
          std::all_of(part.second.begin(), part.second.end(), [&](std::uint32_t page) {
            return layout.kinds.count(page) && layout.kinds.at(page) == "overflow";
          }))
        parts.push_back(std::move(part));
    }
    ASSERT_GE(parts.size(), static_cast<std::size_t>(c.part));
    const auto& [at, pages] = parts[static_cast<std::size_t>(c.part - 1)];
    bytes[at + bigEndianAt(bytes, 20) + 4 + 1500] ^= 0x08;
    std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
    // The notes whose committed pages that part holds: the only ones the
    // repair may name.
    std::set<std::int64_t> touched;
    for (const auto& [id, onPages] : layout.pagesOf) {
      for (const std::uint32_t page : pages) {
        if (std::count(onPages.begin(), onPages.end(), page)) touched.insert(id);
      }
    }

    const fs::path structure = killedFolder() / "Varneta.tpe";
    ASSERT_EQ(writeStructureFile(notesFile(), {&consultations()}, structure), 0);
    const RepairOutcome outcome =
        repairDataFile({killedFolder() / notesFile().fileName, structure});
    EXPECT_EQ(outcome.code, RepairOutcome::Incomplete) << outcome.text;
    sqlite3* db = nullptr;
    sqlite3_open_v2(committed.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const testing::TableRows before = testing::rowsOf(db, consultations().storageName);
    sqlite3_close(db);
    sqlite3_open_v2((killedFolder() / notesFile().fileName).c_str(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    const testing::TableRows after = testing::rowsOf(db, consultations().storageName);
    sqlite3_close(db);
    const auto named = [](const std::vector<RepairOutcome::Row>& rows, std::int64_t id) {
      return std::count(rows.begin(), rows.end(), RepairOutcome::Row{"CONSULTA", id}) > 0;
    };
    std::int64_t differ = 0, lost = 0;
    for (const auto& [id, row] : before.byId) {
      if (!after.byId.count(id)) {
        ++lost;
        EXPECT_TRUE(named(outcome.unreadableLeftRows, id))
            << "note " << id << " lost, not named: " << outcome.text;
      } else if (after.byId.at(id) != row) {
        ++differ;
        EXPECT_TRUE(named(outcome.leftRows, id))
            << "note " << id << " changed, not named as the write left it: " << outcome.text;
      }
    }
    EXPECT_GT(differ + lost, 0) << "the damage changed no note";
    for (const auto* rows : {&outcome.leftRows, &outcome.unreadableLeftRows}) {
      for (const RepairOutcome::Row& row : *rows)
        EXPECT_TRUE(touched.count(row.id)) << "note " << row.id << " named: " << outcome.text;
    }
    EXPECT_EQ(outcome.unreadable, lost) << outcome.text;
    EXPECT_EQ(outcome.recovered, static_cast<std::int64_t>(after.byId.size())) << outcome.text;
  }
}

}  // namespace
}  // namespace rt
