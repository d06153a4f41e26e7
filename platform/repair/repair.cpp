// Repair of a damaged plain data file from the description of its structure.
#include "platform/repair/repair.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "platform/base/cp1252.h"
#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/database.h"
#include "platform/data/file_state.h"
#include "platform/data/super_journals.h"
#include "platform/data/write_transaction.h"
#include "platform/repair/damaged_copy.h"
#include "platform/repair/file_header.h"
#include "platform/repair/header_overlay_vfs.h"
#include "platform/repair/index_contradictions.h"
#include "platform/repair/journal_set_aside.h"
#include "platform/repair/page_reader.h"
#include "platform/repair/pages_left.h"
#include "platform/repair/sealed_pages.h"

namespace rt {

using sql::quoteName;
using sql::Statement;

namespace {

bool busy(int rc) { return (rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED; }

int exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close_v2(db); }
};

std::string textOf(sqlite3_stmt* s, int column) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  return p ? p : "";
}

bool sameName(const std::string& a, const std::string& b) {
  return sqlite3_stricmp(a.c_str(), b.c_str()) == 0;
}

// A column as a table declares it: what a value read from a page must be to
// belong in it.
struct Column {
  std::string name;
  char affinity = 'b';  // SQLite's: integer, text, real, numeric, blob (none)
  bool notNull = false;
};

char affinityOf(std::string type) {
  for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (type.find("INT") != std::string::npos) return 'i';
  if (type.find("CHAR") != std::string::npos || type.find("CLOB") != std::string::npos ||
      type.find("TEXT") != std::string::npos) {
    return 't';
  }
  if (type.empty() || type.find("BLOB") != std::string::npos) return 'b';
  if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
      type.find("DOUB") != std::string::npos) {
    return 'r';
  }
  return 'n';
}

std::vector<Column> layoutOf(sqlite3* db, const std::string& table) {
  std::vector<Column> out;
  Statement s(db, "PRAGMA main.table_info(" + quoteName(table) + ")");
  while (s.valid() && s.step() == SQLITE_ROW) {
    out.push_back(
        {textOf(s.get(), 1), affinityOf(textOf(s.get(), 2)), sqlite3_column_int(s.get(), 3) != 0});
  }
  return out;
}

std::vector<std::string> namesOf(const std::vector<Column>& layout) {
  std::vector<std::string> out;
  for (const Column& c : layout) out.push_back(c.name);
  return out;
}

// The columns a stored creating statement declares; empty when it is not a
// valid statement.
std::vector<Column> declaredLayout(const std::string& createSql, const std::string& table) {
  Db scratch;
  sqlite3_open(":memory:", &scratch.db);
  sql::registerCollations(scratch.db);
  if (exec(scratch.db, createSql) != SQLITE_OK) return {};
  return layoutOf(scratch.db, table);
}

// Whether a value as stored can be one of the column: SQLite stores a
// column's value in the kinds its affinity leaves it.
bool fitsColumn(const PageValue& v, const Column& c) {
  switch (v.kind) {
    case PageValue::Null:
      return !c.notNull;
    case PageValue::Integer:
      return c.affinity != 't';
    case PageValue::Real:
      return c.affinity != 't';
    case PageValue::Text:
      return c.affinity == 't' || c.affinity == 'b' || c.affinity == 'n';
    case PageValue::Blob:
      return true;
  }
  return false;
}

// Whether a value is of the kind SQLite leaves in the column from a value of
// the kind the column is declared for: what the program writes. Anything else
// there (a blob, a text in a column of numbers) was put there by a damage.
bool ownKind(const PageValue& v, const Column& c) {
  switch (c.affinity) {
    case 'i':
      return v.kind == PageValue::Integer || (v.kind == PageValue::Null && !c.notNull);
    case 't':
      return v.kind == PageValue::Text || (v.kind == PageValue::Null && !c.notNull);
    default:
      return fitsColumn(v, c);
  }
}

// A row fits a table's layout when it has its columns, each value of a kind
// the column stores, and the row's own number in place of the first (_id).
bool fitsLayout(const PageRow& row, const std::vector<Column>& layout) {
  if (row.values.size() != layout.size() || layout.empty() || row.values[0].kind != PageValue::Null)
    return false;
  for (std::size_t i = 1; i < layout.size(); ++i) {
    if (!fitsColumn(row.values[i], layout[i])) return false;
  }
  return true;
}

// What the damaged file stores: the creating statement of each table and of
// its indexes, the structure version of each table, and the root page of
// each table's rows. From SQLite's own schema when it reads, else from the
// schema table's pages.
struct StoredSchema {
  bool readable = false;
  std::map<std::string, std::string> tables;
  std::multimap<std::string, std::string> indexes;
  std::map<std::string, int> versions;
  std::map<std::string, std::uint32_t> roots;
  std::map<std::string, std::int64_t> sequences;
  // The numbering table's pages read whole: a table it does not name never
  // had a record.
  bool sequencesWhole = false;
  // Rows of the numbering table that could not be read as a name and a number.
  std::int64_t sequencesUnreadable = 0;
};

void readWithSqlite(sqlite3* db, StoredSchema& out) {
  Statement s(db, "SELECT type, name, tbl_name, sql FROM main.sqlite_master WHERE sql IS NOT NULL");
  int rc = s.valid() ? SQLITE_ROW : SQLITE_ERROR;
  while (rc == SQLITE_ROW && (rc = s.step()) == SQLITE_ROW) {
    const std::string type = textOf(s.get(), 0), name = textOf(s.get(), 1);
    if (name.rfind("sqlite_", 0) == 0) continue;
    if (type == "table") out.tables[name] = textOf(s.get(), 3);
    if (type == "index") out.indexes.emplace(textOf(s.get(), 2), textOf(s.get(), 3));
  }
  out.readable = rc == SQLITE_DONE;
  if (!out.readable) return;
  Statement v(db, "SELECT tbl, version FROM main._varneta_meta");
  while (v.valid() && v.step() == SQLITE_ROW)
    out.versions[textOf(v.get(), 0)] = sqlite3_column_int(v.get(), 1);
  Statement q(db, "SELECT name, seq FROM main.sqlite_sequence");
  while (q.valid() && q.step() == SQLITE_ROW)
    out.sequences[textOf(q.get(), 0)] = sqlite3_column_int64(q.get(), 1);
}

void readFromPages(PageReader& pages, StoredSchema& out) {
  const bool fromPages = !out.readable;
  for (const PageSchemaEntry& e : pages.schema()) {
    if (e.type != "table") {
      if (fromPages && e.type == "index" && !e.sql.empty()) out.indexes.emplace(e.table, e.sql);
      continue;
    }
    out.roots[e.name] = e.root;
    auto rows = [&](const std::function<void(const PageRow&)>& onRow) {
      return pages.peekRows(e.root, [&](PageRow&& row) { onRow(row); }).whole;
    };
    auto pair = [](const PageRow& row) {
      return row.values.size() >= 2 && row.values[0].kind == PageValue::Text &&
             row.values[1].kind == PageValue::Integer;
    };
    if (e.name == "sqlite_sequence") {
      out.sequencesWhole = rows([&](const PageRow& row) {
        if (!pair(row)) {
          ++out.sequencesUnreadable;
          return;
        }
        std::int64_t& seq = out.sequences[row.values[0].bytes];
        seq = std::max(seq, row.values[1].integer);
      });
    } else if (fromPages && e.name == "_varneta_meta") {
      rows([&](const PageRow& row) {
        if (pair(row)) out.versions[row.values[0].bytes] = static_cast<int>(row.values[1].integer);
      });
    }
    if (fromPages && e.name.rfind("sqlite_", 0) != 0) out.tables[e.name] = e.sql;
  }
}

void bindPageValue(sqlite3_stmt* s, int index, const PageValue& v) {
  switch (v.kind) {
    case PageValue::Integer:
      sqlite3_bind_int64(s, index, v.integer);
      break;
    case PageValue::Real:
      sqlite3_bind_double(s, index, v.real);
      break;
    case PageValue::Text:
      // A text holding a NUL byte is no text the program wrote: kept as its
      // bytes, it leaves no text the file's check refuses.
      if (v.bytes.find('\0') == std::string::npos) {
        sqlite3_bind_text(s, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                          SQLITE_TRANSIENT);
        break;
      }
      [[fallthrough]];
    case PageValue::Blob:
      sqlite3_bind_blob(s, index, v.bytes.data(), static_cast<int>(v.bytes.size()),
                        SQLITE_TRANSIENT);
      break;
    case PageValue::Null:
      sqlite3_bind_null(s, index);
      break;
  }
}

PageValue pageValueOf(sqlite3_value* v) {
  PageValue out;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
      out.kind = PageValue::Integer;
      out.integer = sqlite3_value_int64(v);
      break;
    case SQLITE_FLOAT:
      out.kind = PageValue::Real;
      out.real = sqlite3_value_double(v);
      break;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      out.kind = sqlite3_value_type(v) == SQLITE_TEXT ? PageValue::Text : PageValue::Blob;
      out.bytes.assign(static_cast<const char*>(sqlite3_value_blob(v)),
                       static_cast<std::size_t>(sqlite3_value_bytes(v)));
      break;
    default:
      break;
  }
  return out;
}

// A row read but not stored in a table: its layout fits several tables (or
// none), or a key another record holds refuses it, or the table refuses it
// otherwise, or its number is none a record of its table can have. It is
// kept in a table of its own in the repaired file, never guessed into one.
struct AsideRow {
  std::vector<std::string> tables;  // the tables it may belong to, or its own refusing it
  std::int64_t rowid = 0;
  std::vector<PageValue> values;
  // Why: its table could not be told, it repeats a key of another record
  // of its table, its table refuses it otherwise, an earlier repair set it
  // aside, or its number is out of place (below 1, out of its tree's order,
  // past its table's numbering): a damage changed it, or the numbering.
  enum Why { Untold, Repeats, Refused, Earlier, Misnumbered } why = Untold;
  // Set aside untold from a page no walk reached: the tree it stood in.
  std::uint32_t tree = 0;
  std::uint32_t page = 0;  // the leaf it was read from
};
constexpr const char* kAsideTable = "_varneta_apartados";

// Whether a text the pages give holds a NUL byte: the program never writes
// one, a zeroed stretch of the file does.
bool holdsNul(const PageRow& row) {
  return std::any_of(row.values.begin(), row.values.end(), [](const PageValue& v) {
    return v.kind == PageValue::Text && v.bytes.find('\0') != std::string::npos;
  });
}

// The positions of the longest run of ever greater numbers that `ids`
// hold in their order: a table's tree holds its records in the order of
// their numbers, and a number a damage changed falls out of that order.
std::vector<bool> inOrder(const std::vector<std::int64_t>& ids) {
  std::vector<std::size_t> ends;  // the position ending the best run of each length
  std::vector<std::ptrdiff_t> before(ids.size(), -1);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto at = std::lower_bound(ends.begin(), ends.end(), ids[i],
                                     [&](std::size_t e, std::int64_t id) { return ids[e] < id; });
    if (at != ends.begin()) before[i] = static_cast<std::ptrdiff_t>(*(at - 1));
    if (at == ends.end()) {
      ends.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<bool> kept(ids.size(), false);
  for (std::ptrdiff_t i = ends.empty() ? -1 : static_cast<std::ptrdiff_t>(ends.back()); i >= 0;
       i = before[static_cast<std::size_t>(i)])
    kept[static_cast<std::size_t>(i)] = true;
  return kept;
}

// The numbers of `walk` still in `ids`, each leaf's (a run of one page)
// kept together, the leaves in the order of their least numbers.
std::vector<std::int64_t> inLeafOrder(
    const std::vector<std::pair<std::uint32_t, std::int64_t>>& walk,
    const std::set<std::int64_t>& ids) {
  std::vector<std::vector<std::int64_t>> leaves;
  std::uint32_t page = 0;
  for (const auto& [on, id] : walk) {
    if (!ids.count(id)) continue;
    if (leaves.empty() || on != page) leaves.emplace_back();
    page = on;
    leaves.back().push_back(id);
  }
  // Each leaf's least number, taken once, beside the leaf.
  std::vector<std::pair<std::int64_t, std::size_t>> order;
  for (std::size_t i = 0; i < leaves.size(); ++i)
    order.emplace_back(*std::min_element(leaves[i].begin(), leaves[i].end()), i);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::int64_t> out;
  for (const auto& [least, i] : order) out.insert(out.end(), leaves[i].begin(), leaves[i].end());
  return out;
}

// The records of the damaged file copied into the fresh one, read from the
// pages of each table's tree (the same cells SQLite reads, each read once
// and checked), then from the pages no tree reaches. Every cell found is
// counted: stored, set aside, or unreadable; a page of a tree that could
// not be read whole is counted unless the table's numbering shows that
// none of its records is missing.
class Salvage {
 public:
  Salvage(sqlite3* from, sqlite3* into, PageReader* pages, const StoredSchema& stored)
      : from_(from),
        into_(into),
        pages_(pages),
        stored_(stored),
        sequences_(stored.sequences),
        numberingWhole_(stored.sequencesWhole),
        unreadable_(stored.sequencesUnreadable) {}

  // The records of the table's tree.
  void table(const std::string& table);
  // The rows of the pages no table's tree reaches, each given to the table
  // whose layout it fits among those whose tree could not be read whole
  // (the others lost no page); then what was set aside, in its table.
  void orphans();
  // The counts of the outcome; the numbering of each table past its
  // highest record.
  void finish(RepairOutcome& outcome);
  std::int64_t failed() const { return failed_; }
  // Whether the record is stored in its table (not set aside, not lost).
  bool kept(const std::string& table, std::int64_t id) const {
    for (const auto& copy : copies_) {
      if (copy->table == table) return copy->ids.count(id) > 0;
    }
    return false;
  }
  // Why the rows set aside are: how many of each reason, the tables whose
  // keys they repeat.
  std::string asideText() const;

 private:
  struct Copy {
    std::string table;
    std::vector<Column> source;    // as stored
    std::vector<int> sourceIndex;  // the stored column of each column written
    std::string columns;           // the columns written, in order
    std::unique_ptr<Statement> insert;
    std::set<std::int64_t> ids;      // stored
    std::set<std::int64_t> doubled;  // numbers two cells claim: none of them is stored
    // The numbers stored from its tree, in the tree's order, with the leaf
    // each was read from.
    std::vector<std::pair<std::uint32_t, std::int64_t>> walk;
    bool whole = false;                 // every page of its tree read, and every cell
    std::int64_t missingPages = 0;      // its tree names, and could not be read
    std::int64_t damagedPages = 0;      // its tree names, and could be read only in part
    std::set<std::uint32_t> strayedOn;  // the leaves of its tree holding a cell of another layout
    std::map<std::int64_t, std::uint32_t> leafOf;  // the leaf each stored record was read from
    // The schema does not lead to its tree: a page of it may be lost unless
    // every page the pages no tree reaches lost held no table's row, and
    // its rows stand in one tree of those pages (a lost root leaves its
    // pages in several).
    bool rootUnknown = false;
    std::set<std::uint32_t> trees;  // the trees of pages no walk reached its rows stood in
    // A record found numbered past what the table's numbering gave: the
    // numbering or the number is damaged, and the numbering no longer
    // shows which records the table had.
    bool pastNumbering = false;
  };
  // Whether a row read from a page can be one of the table's records: its
  // layout, no NUL byte in its texts, a positive number (wellFormed), and
  // a number the table's numbering gave (numbered).
  static bool wellFormed(const Copy& copy, const PageRow& row);
  bool numbered(const Copy& copy, std::int64_t id) const;
  // Keeps a row read from the table's own tree (`fromTree`): whatever SQLite
  // reads there is kept, in the table or aside; or a row of a page no tree
  // reaches, stored when it can be one of the table's records.
  void store(Copy& copy, PageRow& row, bool fromTree);
  // The leaf of a row that shows a damage is a damaged one: every row read
  // from it may hold changed values.
  void noteDamage(const Copy& copy, const PageRow& row);
  // Takes a stored record out of its table, back to a row of the pages.
  PageRow takeOut(Copy& copy, std::int64_t id);
  void setAside(AsideRow row);
  std::vector<Copy*> mayHold(const std::vector<const AsideRow*>& rows);
  void tellTrees();
  void keepAside();
  void keepNumbering(const std::string& name, std::int64_t seq);

  sqlite3* from_;
  sqlite3* into_;
  PageReader* pages_;
  const StoredSchema& stored_;
  // The numbering of each table: as the schema leads to it, else as found
  // on pages no tree reaches.
  std::map<std::string, std::int64_t> sequences_;
  bool numberingWhole_ = false;  // a table sequences_ does not name never had a record
  std::int64_t failed_ = 0;
  std::int64_t unreadable_ = 0;
  // The cells of pages no tree reaches that could not be read, with the
  // table they are of when that is known.
  std::vector<std::pair<const Copy*, std::int64_t>> lostOrphans_;
  std::vector<std::unique_ptr<Copy>> copies_;
  std::vector<AsideRow> aside_;
  // Leaves read only in part, or holding a row that shows a damage.
  std::set<std::uint32_t> damagedLeaves_;
};

bool Salvage::wellFormed(const Copy& copy, const PageRow& row) {
  return fitsLayout(row, copy.source) && !holdsNul(row) && row.rowid >= 1;
}

bool Salvage::numbered(const Copy& copy, std::int64_t id) const {
  const auto seq = sequences_.find(copy.table);
  if (seq == sequences_.end()) return !numberingWhole_;
  return id <= seq->second;
}

// Whether a text is one the program writes: its runtime text (CP1252) in
// UTF-8, which reads back as the same bytes. A damaged byte of a text seldom
// leaves one.
bool programText(const PageValue& v) {
  if (v.kind != PageValue::Text) return true;
  const std::string_view rest = std::string_view(v.bytes).substr(asciiPrefix(v.bytes));
  return rest.empty() || cp1252ToUtf8(utf8ToCp1252(rest)) == rest;
}

void Salvage::noteDamage(const Copy& copy, const PageRow& row) {
  bool odd = row.misshapen || holdsNul(row) || row.values.size() != copy.source.size() ||
             !std::all_of(row.values.begin(), row.values.end(), programText);
  for (std::size_t i = 0; i < row.values.size() && i < copy.source.size() && !odd; ++i) {
    // The number is the row's own: its column is stored empty.
    odd = i == 0 ? row.values[0].kind != PageValue::Null : !ownKind(row.values[i], copy.source[i]);
  }
  if (odd) damagedLeaves_.insert(row.page);
}

// A row of the table's tree that SQLite reads is kept: in the table when it
// fits its layout (a blob, or a text holding a NUL byte kept as its bytes,
// fits any column), else set aside, as it is when its number is below 1 or
// past what the table's numbering gave. A row a key refuses is set aside;
// two cells of one tree with one number are both set aside, since at most
// one of them holds it truly.
void Salvage::store(Copy& copy, PageRow& row, bool fromTree) {
  const bool counted = numbered(copy, row.rowid);
  // The numbering or the number is damaged, and the numbering no longer
  // shows which records the table had.
  if (wellFormed(copy, row) && !counted) copy.pastNumbering = true;
  if (!fromTree && (!wellFormed(copy, row) || !counted)) {
    ++unreadable_;
    return;
  }
  noteDamage(copy, row);
  const bool fits = fitsLayout(row, copy.source);
  if (fromTree && (!fits || row.rowid < 1 || !counted)) {
    // Its page may be another's, or damaged, and the table's own rows
    // elsewhere or lost.
    copy.whole = false;
    damagedLeaves_.insert(row.page);
    if (!fits) copy.strayedOn.insert(row.page);
    AsideRow kept{{copy.table}, row.rowid, std::move(row.values), AsideRow::Misnumbered};
    kept.page = row.page;
    if (!fits && row.rowid >= 1) {
      // Of another layout: the tables it fits may be its own.
      for (const auto& other : copies_) {
        if (other.get() != &copy && fitsLayout(PageRow{row.rowid, kept.values}, other->source))
          kept.tables.push_back(other->table);
      }
      kept.why = kept.tables.size() > 1 ? AsideRow::Untold : AsideRow::Refused;
    }
    setAside(std::move(kept));
    return;
  }
  if (copy.doubled.count(row.rowid)) {
    setAside({{copy.table}, row.rowid, std::move(row.values), AsideRow::Repeats, 0, row.page});
    return;
  }
  sqlite3_stmt* insert = copy.insert->get();
  for (std::size_t i = 0; i < copy.sourceIndex.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(copy.sourceIndex[i]);
    const int index = static_cast<int>(i) + 1;
    if (i == 0) {
      sqlite3_bind_int64(insert, 1, row.rowid);  // the row's own number
    } else if (at < row.values.size()) {
      bindPageValue(insert, index, row.values[at]);
    } else {
      sqlite3_bind_null(insert, index);
    }
  }
  const int rc = sqlite3_step(insert);
  const int extended = sqlite3_extended_errcode(into_);
  sqlite3_reset(insert);
  if (rc == SQLITE_DONE) {
    copy.ids.insert(row.rowid);
    copy.leafOf[row.rowid] = row.page;
    if (fromTree) copy.walk.emplace_back(row.page, row.rowid);
    if (!fromTree && pages_) copy.trees.insert(pages_->treeOf(row.page));
    return;
  }
  if (fromTree && extended == SQLITE_CONSTRAINT_PRIMARYKEY && copy.ids.count(row.rowid)) {
    copy.doubled.insert(row.rowid);
    PageRow first = takeOut(copy, row.rowid);
    setAside(
        {{copy.table}, first.rowid, std::move(first.values), AsideRow::Repeats, 0, first.page});
  }
  const bool repeats =
      extended == SQLITE_CONSTRAINT_PRIMARYKEY || extended == SQLITE_CONSTRAINT_UNIQUE;
  setAside({{copy.table},
            row.rowid,
            std::move(row.values),
            repeats ? AsideRow::Repeats : AsideRow::Refused,
            0,
            row.page});
}

PageRow Salvage::takeOut(Copy& copy, std::int64_t id) {
  PageRow row;
  row.rowid = id;
  const std::string where = " FROM main." + quoteName(copy.table) + " WHERE _id = ?1";
  Statement read(into_, "SELECT " + copy.columns + where);
  read.bind(1, id);
  if (read.valid() && read.step() == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(read.get()); ++i)
      row.values.push_back(pageValueOf(sqlite3_column_value(read.get(), i)));
    if (!row.values.empty()) row.values[0] = {};  // the number is the row's own
  }
  Statement remove(into_, "DELETE" + where);
  remove.bind(1, id);
  if (!remove.valid() || remove.step() != SQLITE_DONE) ++failed_;
  copy.ids.erase(id);
  if (const auto leaf = copy.leafOf.find(id); leaf != copy.leafOf.end()) {
    row.page = leaf->second;
    copy.leafOf.erase(leaf);
  }
  return row;
}

void Salvage::setAside(AsideRow row) { aside_.push_back(std::move(row)); }

void Salvage::table(const std::string& table) {
  auto owned = std::make_unique<Copy>();
  Copy& copy = *owned;
  copy.table = table;
  const std::vector<Column> target = layoutOf(into_, table);
  std::vector<Column> stored = stored_.readable ? layoutOf(from_, table) : std::vector<Column>{};
  const auto storedSql = stored_.tables.find(table);
  if (stored.empty() && storedSql != stored_.tables.end())
    stored = declaredLayout(storedSql->second, table);
  if (stored.empty()) stored = target;
  // A stored statement a damage changed where SQLite still reads it (a
  // column's name) holds the columns the table has, in their places: those
  // of the description, as a table of an older structure is created from
  // its own statement.
  const auto samePlaces = [&] {
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (stored[i].affinity != target[i].affinity) return false;
    }
    return true;
  };
  if (stored.size() == target.size() && samePlaces() && namesOf(stored) != namesOf(target))
    stored = target;
  copy.source = stored;
  const std::vector<std::string> source = namesOf(stored);
  for (const Column& column : target) {
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (!sameName(source[i], column.name)) continue;
      copy.columns += (copy.sourceIndex.empty() ? "" : ", ") + quoteName(column.name);
      copy.sourceIndex.push_back(static_cast<int>(i));
      break;
    }
  }
  // _id is the first column of every table.
  if (copy.sourceIndex.empty() || copy.sourceIndex[0] != 0 || !sameName(source[0], "_id")) return;
  const int count = static_cast<int>(copy.sourceIndex.size());
  std::string marks;
  for (int i = 1; i <= count; ++i) marks += (i > 1 ? ", ?" : "?") + std::to_string(i);
  copy.insert = std::make_unique<Statement>(into_, "INSERT INTO main." + quoteName(table) + " (" +
                                                       copy.columns + ") VALUES (" + marks + ")");
  if (!copy.insert->valid()) return;
  copies_.push_back(std::move(owned));
  const auto root = stored_.roots.find(table);
  if (!pages_) return;
  if (root == stored_.roots.end()) {
    // The schema does not lead to its tree: its pages are not known.
    copy.rootUnknown = true;
    return;
  }
  copy.whole = true;
  const PagesRead read = pages_->tableRows(
      root->second, [&](PageRow&& row) { store(copy, row, true); },
      [&](const PageRow& row) { return fitsLayout(row, copy.source); }, copy.source.size());
  copy.whole = copy.whole && read.whole;
  copy.missingPages = read.missingPages;
  damagedLeaves_.insert(read.damagedLeaves.begin(), read.damagedLeaves.end());
  // A leaf holding a cell of another layout is a damaged page of the tree,
  // counted once.
  copy.damagedPages = read.damagedPages;
  for (std::uint32_t leaf : copy.strayedOn)
    copy.damagedPages += read.countedLeaves.count(leaf) ? 0 : 1;
  unreadable_ += static_cast<std::int64_t>(read.lost.size()) + read.lostUnnumbered;
  // A record whose number breaks the tree's order holds a number that a
  // damage changed: it cannot be told whose it is, and it is set aside (its
  // leaf damaged). A leaf, though, may stand at another place in the tree (a
  // write that went to another page): its records are in order among
  // themselves, and are read in the order of their leaves' least numbers.
  const std::vector<std::int64_t> walked = inLeafOrder(copy.walk, copy.ids);
  const std::vector<bool> kept = inOrder(walked);
  for (std::size_t i = 0; i < walked.size(); ++i) {
    if (kept[i]) continue;
    PageRow row = takeOut(copy, walked[i]);
    damagedLeaves_.insert(row.page);
    setAside({{copy.table}, row.rowid, std::move(row.values), AsideRow::Misnumbered, 0, row.page});
    copy.whole = false;
  }
}

void Salvage::orphans() {
  if (!pages_) return;
  const auto aside = stored_.roots.find(kAsideTable);
  if (aside != stored_.roots.end()) {
    // What an earlier repair set aside stays aside.
    pages_->tableRows(aside->second, [&](PageRow&& row) {
      if (row.values.size() < 3 || row.values[1].kind != PageValue::Text) return;
      AsideRow kept{{row.values[1].bytes},
                    row.values[2].integer,
                    {row.values.begin() + 3, row.values.end()},
                    AsideRow::Earlier};
      setAside(std::move(kept));
    });
  }
  // The numbering table's leaf (each row a table's name and its highest
  // number), when the schema does not lead to it. The versions table's leaf
  // looks the same: its numbers are the versions the description gives.
  const bool numberingKnown = stored_.roots.count("sqlite_sequence") > 0;
  std::map<std::string, std::int64_t> versions, found;
  Statement listed(into_, "SELECT tbl, version FROM main._varneta_meta");
  while (listed.valid() && listed.step() == SQLITE_ROW)
    versions[textOf(listed.get(), 0)] = sqlite3_column_int64(listed.get(), 1);
  int numberingPages = 0;
  // A row of the numbering names a table, or the counter of one of its
  // keys ("<table>:<key>", the codes never given again).
  auto numbers = [&](const std::string& name) {
    return versions.count(name.substr(0, name.find(':'))) > 0;
  };
  auto numbering = [&](const std::vector<PageRow>& rows) {
    if (numberingKnown) return;
    bool asVersions = true;
    for (const PageRow& row : rows) {
      if (row.values.size() != 2 || row.values[0].kind != PageValue::Text ||
          row.values[1].kind != PageValue::Integer || !numbers(row.values[0].bytes))
        return;
      const auto version = versions.find(row.values[0].bytes);
      asVersions =
          asVersions && version != versions.end() && version->second == row.values[1].integer;
    }
    if (asVersions) return;
    ++numberingPages;
    for (const PageRow& row : rows) {
      std::int64_t& seq = found[row.values[0].bytes];
      seq = std::max(seq, row.values[1].integer);
    }
  };
  // A table whose tree was read whole has no row elsewhere.
  auto fitting = [&](const PageRow& row) {
    std::vector<Copy*> out;
    for (const auto& copy : copies_) {
      if (!copy->whole && fitsLayout(row, copy->source)) out.push_back(copy.get());
    }
    return out;
  };
  std::int64_t lostUnnumbered = 0;
  pages_->orphanRows(
      [&](std::vector<PageRow>&& rows, const PagesRead& lost) {
        // Its cells that could not be read are of the one table whose
        // layout its rows fit, when they fit one.
        std::vector<Copy*> layoutOwners;
        for (const auto& copy : copies_) {
          if (std::all_of(rows.begin(), rows.end(),
                          [&](const PageRow& row) { return fitsLayout(row, copy->source); }))
            layoutOwners.push_back(copy.get());
        }
        for (std::int64_t id : lost.lost)
          lostOrphans_.emplace_back(
              rows.empty() || layoutOwners.size() != 1 ? nullptr : layoutOwners[0], id);
        lostUnnumbered += lost.lostUnnumbered;
        damagedLeaves_.insert(lost.damagedLeaves.begin(), lost.damagedLeaves.end());
        // A damaged leaf read by its cells may have held more: a page of
        // each table its rows fit.
        if (lost.damagedPages > 0) {
          for (const auto& copy : copies_) {
            if (std::any_of(rows.begin(), rows.end(),
                            [&](const PageRow& row) { return fitsLayout(row, copy->source); }))
              ++copy->damagedPages;
          }
        }
        // The rows of one leaf belong to one table: the tables every row of
        // the page fits, when they are one, take them all.
        numbering(rows);
        std::vector<std::vector<Copy*>> fits;
        std::vector<Copy*> common;
        bool first = true;
        for (const PageRow& row : rows) {
          fits.push_back(fitting(row));
          // Not a row of the program's tables (one of SQLite's own).
          if (row.values.empty() || row.values[0].kind != PageValue::Null) continue;
          if (first) {
            common = fits.back();
          } else {
            std::erase_if(common, [&](Copy* c) {
              return std::find(fits.back().begin(), fits.back().end(), c) == fits.back().end();
            });
          }
          first = false;
        }
        std::set<Copy*> strayed;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          PageRow& row = rows[i];
          if (row.values.empty() || row.values[0].kind != PageValue::Null) continue;
          const std::vector<Copy*>& owners = common.size() == 1 ? common : fits[i];
          if (owners.size() == 1) {
            store(*owners[0], row, false);
            continue;
          }
          if (holdsNul(row)) {
            ++unreadable_;
            continue;
          }
          // A row only tables read whole fit: their trees may have lost a
          // page that looked sound. It is set aside, never added to them.
          std::vector<Copy*> named = owners;
          if (named.empty()) {
            for (const auto& copy : copies_) {
              if (fitsLayout(row, copy->source)) named.push_back(copy.get());
            }
            strayed.insert(named.begin(), named.end());
          }
          AsideRow kept{{}, row.rowid, std::move(row.values)};
          kept.page = row.page;
          for (const Copy* c : named) kept.tables.push_back(c->table);
          // Rows several broken trees fit may be told by their tree later.
          if (!owners.empty()) kept.tree = pages_->treeOf(row.page);
          setAside(std::move(kept));
        }
        for (Copy* copy : strayed) ++copy->damagedPages;
      },
      [&](const PageRow& row) {
        return std::any_of(copies_.begin(), copies_.end(),
                           [&](const auto& copy) { return fitsLayout(row, copy->source); });
      });
  // A number below a record's is no numbering of its table. One leaf of
  // the numbering found whole names every table that ever had a record.
  if (!numberingKnown) numberingWhole_ = numberingPages == 1;
  for (const auto& [table, seq] : found) {
    // A key's counter is carried as it was.
    const std::string& name = table;  // a structured binding is no lambda capture in clang
    if (std::none_of(copies_.begin(), copies_.end(),
                     [&name](const auto& copy) { return copy->table == name; }))
      sequences_.emplace(table, seq);
    for (const auto& copy : copies_) {
      if (copy->table != table) continue;
      if (copy->ids.empty() || *copy->ids.rbegin() <= seq) {
        sequences_.emplace(table, seq);
      } else {
        numberingWhole_ = false;
      }
    }
  }
  unreadable_ += lostUnnumbered;
  tellTrees();
  keepAside();
}

// The tables the untold rows of one tree may go back to: those every row
// fits, that hold none of their numbers, and whose numbering reaches the
// highest of them (a table the numbering does not name never had a
// record, once the numbering was found whole).
std::vector<Salvage::Copy*> Salvage::mayHold(const std::vector<const AsideRow*>& rows) {
  std::vector<Copy*> out;
  std::int64_t highest = 0;
  for (const AsideRow* row : rows) highest = std::max(highest, row->rowid);
  for (const auto& owned : copies_) {
    Copy* copy = owned.get();
    const bool fitsEvery = std::all_of(rows.begin(), rows.end(), [&](const AsideRow* row) {
      return std::count(row->tables.begin(), row->tables.end(), copy->table) > 0 &&
             !copy->ids.count(row->rowid);
    });
    if (fitsEvery && numbered(*copy, highest)) out.push_back(copy);
  }
  return out;
}

// Rows set aside because the layouts of several tables with broken trees
// fit them go back to their table when it can be told: the rows of one tree
// are one table's, two trees whose numbers overlap are two tables, and a
// table holds no number past its numbering. When one way alone gives every
// such tree a table, each tree's rows go to it; else they stay aside.
void Salvage::tellTrees() {
  std::map<std::uint32_t, std::vector<const AsideRow*>> byTree;
  for (const AsideRow& row : aside_) {
    if (row.why == AsideRow::Untold && row.tree != 0) byTree[row.tree].push_back(&row);
  }
  struct Tree {
    std::vector<const AsideRow*> rows;
    std::vector<Copy*> tables;
    std::int64_t least = 0, most = 0;
  };
  std::vector<Tree> trees;
  for (auto& [top, rows] : byTree) {
    Tree tree{rows, mayHold(rows), rows.front()->rowid, rows.front()->rowid};
    for (const AsideRow* row : rows) {
      tree.least = std::min(tree.least, row->rowid);
      tree.most = std::max(tree.most, row->rowid);
    }
    if (tree.tables.empty()) continue;  // no table can hold them: they stay aside
    trees.push_back(std::move(tree));
  }
  if (trees.empty()) return;
  // Every way to give each tree a table, stopped at the second found (or
  // after a bounded search: nothing is told then).
  std::vector<Copy*> given(trees.size(), nullptr), found;
  int ways = 0;
  long steps = 0;
  constexpr long kMostSteps = 100000;
  std::function<void(std::size_t)> give = [&](std::size_t i) {
    if (ways > 1 || ++steps > kMostSteps) return;
    if (i == trees.size()) {
      if (++ways == 1) found = given;
      return;
    }
    for (Copy* table : trees[i].tables) {
      bool clash = false;
      for (std::size_t j = 0; j < i && !clash; ++j) {
        clash =
            given[j] == table && trees[j].least <= trees[i].most && trees[i].least <= trees[j].most;
      }
      if (clash) continue;
      given[i] = table;
      give(i + 1);
    }
    given[i] = nullptr;
  };
  give(0);
  if (ways != 1 || steps > kMostSteps) return;
  std::set<const AsideRow*> told;
  std::vector<std::pair<Copy*, PageRow>> back;
  for (std::size_t i = 0; i < trees.size(); ++i) {
    for (const AsideRow* row : trees[i].rows) {
      told.insert(row);
      back.emplace_back(found[i], PageRow{row->rowid, row->values, row->page});
    }
  }
  std::vector<AsideRow> still;
  for (AsideRow& row : aside_) {
    if (!told.count(&row)) still.push_back(std::move(row));
  }
  aside_ = std::move(still);
  for (auto& [copy, row] : back) store(*copy, row, false);
}

std::string Salvage::asideText() const {
  std::map<AsideRow::Why, std::int64_t> counts;
  std::set<std::string> repeating;
  for (const AsideRow& row : aside_) {
    ++counts[row.why];
    if (row.why == AsideRow::Repeats) repeating.insert(row.tables.begin(), row.tables.end());
  }
  std::string out;
  auto say = [&](AsideRow::Why why, const std::string& one, const std::string& many) {
    const std::int64_t n = counts[why];
    if (n == 0) return;
    out += (out.empty() ? "" : "; ") + std::to_string(n) + (n == 1 ? one : many);
  };
  say(AsideRow::Untold, " no se sabe de qué tabla es", " no se sabe de qué tabla son");
  std::string tables;
  for (const std::string& t : repeating) tables += (tables.empty() ? "" : ", ") + t;
  say(AsideRow::Repeats, " repite la clave de otro registro de " + tables,
      " repiten la clave de otro registro de " + tables);
  say(AsideRow::Refused, " no lo admite su tabla", " no los admite su tabla");
  say(AsideRow::Earlier, " ya estaba apartado", " ya estaban apartados");
  say(AsideRow::Misnumbered, " tiene un número fuera de lugar", " tienen un número fuera de lugar");
  return out;
}

void Salvage::keepAside() {
  if (aside_.empty()) return;
  std::size_t widest = 0;
  for (const AsideRow& row : aside_) widest = std::max(widest, row.values.size());
  std::string create = "CREATE TABLE main." + quoteName(kAsideTable) +
                       " (_id INTEGER PRIMARY KEY, tablas TEXT NOT NULL, fila INTEGER NOT NULL";
  std::string marks = "?1, ?2";
  for (std::size_t i = 1; i <= widest; ++i) {
    create += ", v" + std::to_string(i);
    marks += ", ?" + std::to_string(i + 2);
  }
  if (exec(into_, create + ")") != SQLITE_OK) {
    failed_ += static_cast<std::int64_t>(aside_.size());
    return;
  }
  std::string columns = "tablas, fila";
  for (std::size_t i = 1; i <= widest; ++i) columns += ", v" + std::to_string(i);
  Statement insert(into_, "INSERT INTO main." + quoteName(kAsideTable) + " (" + columns +
                              ") VALUES (" + marks + ")");
  for (const AsideRow& row : aside_) {
    insert.reset();
    sqlite3_clear_bindings(insert.get());
    std::string tables;
    for (const std::string& t : row.tables) tables += (tables.empty() ? "" : ", ") + t;
    sqlite3_bind_text(insert.get(), 1, tables.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert.get(), 2, row.rowid);
    for (std::size_t i = 0; i < row.values.size(); ++i)
      bindPageValue(insert.get(), static_cast<int>(i) + 3, row.values[i]);
    if (!insert.valid() || insert.step() != SQLITE_DONE) ++failed_;
  }
}

// A record counts once, as what became of it: stored, set aside or
// unreadable. The pages of a tree read only in part are counted unless every
// number the table's numbering gave is back, stored or set aside, and no
// record of the table was found past that numbering: then none of its
// records is missing.
void Salvage::finish(RepairOutcome& outcome) {
  // The numbers of the rows set aside, but those a damage changed.
  std::set<std::pair<std::string, std::int64_t>> aside;
  for (const AsideRow& row : aside_) {
    if (row.why == AsideRow::Misnumbered) continue;
    for (const std::string& t : row.tables) aside.emplace(t, row.rowid);
  }
  outcome.unreadable = unreadable_;
  outcome.setAside = static_cast<std::int64_t>(aside_.size());
  outcome.recovered = 0;
  // Every page of the file was read as a page of a tree, or held no table's
  // row: a table the schema no longer leads to lost no page.
  const bool lostPagesHeldNoRow = pages_ && pages_->damagedPagesHeldNoRow();
  // A cell of a page no tree reaches that no way read: a record of its
  // table unless its number came back there.
  for (const auto& [copy, id] : lostOrphans_) {
    if (!copy || (!copy->ids.count(id) && !aside.count({copy->table, id}))) ++outcome.unreadable;
  }
  for (const auto& owned : copies_) {
    Copy& copy = *owned;
    outcome.recovered += static_cast<std::int64_t>(copy.ids.size());
    for (std::int64_t id : copy.ids) {
      const auto leaf = copy.leafOf.find(id);
      if (leaf != copy.leafOf.end() && damagedLeaves_.count(leaf->second))
        outcome.doubtfulRows.push_back({copy.table, id});
    }
    const auto seq = sequences_.find(copy.table);
    std::set<std::int64_t> back = copy.ids;
    for (const auto& [table, id] : aside) {
      if (table == copy.table) back.insert(id);
    }
    const bool everyNumberBack =
        !copy.pastNumbering &&
        (seq == sequences_.end()
             ? numberingWhole_ && back.empty()
             : !back.empty() && *back.begin() >= 1 && *back.rbegin() <= seq->second &&
                   static_cast<std::int64_t>(back.size()) == seq->second);
    if (copy.missingPages > 0) {
      outcome.missingPages += copy.missingPages;
      outcome.missingFrom.push_back(copy.table);
    }
    const bool treeWhole = lostPagesHeldNoRow && copy.trees.size() == 1;
    const std::int64_t damaged = copy.damagedPages + (copy.rootUnknown && !treeWhole ? 1 : 0);
    if (damaged > 0 && !everyNumberBack) {
      outcome.damagedPages += damaged;
      outcome.damagedFrom.push_back(copy.table);
    }
    // Record positions are never reused, not even those of lost records.
    std::int64_t highest = copy.ids.empty() ? 0 : *copy.ids.rbegin();
    if (!copy.doubled.empty()) highest = std::max(highest, *copy.doubled.rbegin());
    keepNumbering(copy.table, std::max(highest, seq == sequences_.end() ? 0 : seq->second));
  }
  // Every other counter the numbering held (the codes of a key whose numbers
  // are never given again, say a deleted user's) is carried as it was.
  for (const auto& counter : sequences_) {
    const std::string& name = counter.first;
    if (std::none_of(copies_.begin(), copies_.end(),
                     [&](const auto& copy) { return copy->table == name; })) {
      keepNumbering(name, counter.second);
    }
  }
}

// The counter under `name` in the new file: the higher of `seq` and what
// the new file's own writes have kept there.
void Salvage::keepNumbering(const std::string& name, std::int64_t seq) {
  const std::string quoted = sql::quoteText(name);
  Statement current(into_, "SELECT max(seq) FROM main.sqlite_sequence WHERE name = " + quoted);
  const std::int64_t already =
      current.valid() && current.step() == SQLITE_ROW ? sqlite3_column_int64(current.get(), 0) : 0;
  exec(into_, "DELETE FROM main.sqlite_sequence WHERE name = " + quoted);
  exec(into_, "INSERT INTO main.sqlite_sequence (name, seq) VALUES (" + quoted + ", " +
                  std::to_string(std::max(seq, already)) + ")");
}

void tolerateShortFile(sqlite3* db, bool on) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, on ? 1 : 0, nullptr);
}

RepairOutcome finish(RepairOutcome outcome, RepairOutcome::Code code, std::string text) {
  outcome.code = code;
  outcome.text = Utf8Text(std::move(text));
  return outcome;
}

// Another workstation holds the file for its write: nothing was changed,
// and nothing is left behind.
// What a refusal says of a file nothing was written into, but what the
// rollback of its damaged journal wrote back.
std::string unchangedBut(const JournalSetAside& journal) {
  return journal.changedFile ? "solo se modificó al deshacer la escritura interrumpida"
                             : "no se modificó";
}

RepairOutcome inUse(const std::filesystem::path& file, const JournalSetAside& journal = {}) {
  return finish({}, RepairOutcome::Locked,
                "El archivo " + file.filename().string() +
                    " está en uso por otra estación: " + unchangedBut(journal) + ".");
}

// A journal beside the file holds a write that is under way or was cut
// short; it belongs to the transaction that spans the folder's files, which
// only the program opening them all together finishes or undoes. Once the
// file's own damaged journal is set aside (what passed of it undone), the
// super-journal of that transaction concerns the other files alone. Each is
// judged once, under the lock of the file it journals: Busy while another
// workstation's write holds that file, or when what was seen is gone by
// the time the lock is had (that write's commit ended it); Pending (or
// Damaged) only when a write cut short left it there, nobody holding it.
// `journal` names what was found.
JournalState writeBeside(const std::filesystem::path& file, bool ownJournalSetAside,
                         std::filesystem::path& journal) {
  journal = file;
  journal += "-journal";
  if (const JournalState own = journalState(file); own != JournalState::None) return own;
  journal.clear();
  if (ownJournalSetAside) return JournalState::None;
  std::error_code ec;
  const std::string prefix = file.filename().string() + "-mj";
  const std::filesystem::path folder =
      file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      journal = entry.path();
      break;
    }
  }
  if (journal.empty()) return JournalState::None;
  const std::string suffix = "-journal";
  for (const std::string& listed : sql::journalsListedIn(journal)) {
    if (listed.size() <= suffix.size() ||
        listed.compare(listed.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const JournalState state = journalState(listed.substr(0, listed.size() - suffix.size()));
    if (state != JournalState::None) return state;
  }
  // No journal it lists is left: gone meanwhile, it was the commit point of
  // a live write; still there, a write cut short left it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(journal, ec)))
    return JournalState::Busy;
  return JournalState::Pending;
}

}  // namespace

std::string namedRows(std::vector<RepairOutcome::Row> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.table != b.table ? a.table < b.table : a.id < b.id;
  });
  std::string out;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1].table == rows[i].table &&
           rows[last + 1].id == rows[last].id + 1)
      ++last;
    const bool newTable = i == 0 || rows[i - 1].table != rows[i].table;
    out += (i == 0 ? "" : ", ") + (newTable ? rows[i].table + " " : std::string()) +
           std::to_string(rows[i].id);
    if (last > i) out += " a " + std::to_string(rows[last].id);
    i = last + 1;
  }
  return out;
}

namespace {

// The rows an interrupted write left, as the outcome names them after `lead`.
std::string leftRowsText(const RepairOutcome& outcome, const char* lead) {
  const std::size_t n = outcome.leftRows.size();
  if (n == 0) return {};
  return lead + std::to_string(n) +
         (n == 1 ? " registro que puede haber quedado como lo dejó la escritura interrumpida"
                 : " registros que pueden haber quedado como los dejó la escritura interrumpida") +
         " (" + namedRows(outcome.leftRows) + ": revise sus valores)";
}

// Whether nothing of the file was lost: the one judgement both the word of
// the outcome and its code come from.
bool whole(const RepairOutcome& outcome) {
  return outcome.setAside == 0 && outcome.missingPages == 0 && outcome.unreadable == 0 &&
         outcome.damagedPages == 0 && outcome.pagesNotRestored == 0 &&
         outcome.contradictedRows.empty() && outcome.doubtfulRows.empty() &&
         outcome.leftRows.empty() && !outcome.writeCutOff;
}

RepairOutcome repairAsItStands(const RepairRequest& request, const JournalSetAside& ownJournal) {
  // What a refusal says of the file: the rollback of its damaged journal,
  // told after, may have written pages back into it already.
  const std::string unchanged = unchangedBut(ownJournal);
  // The same, as a sentence of its own.
  std::string unchangedSentence = unchanged;
  unchangedSentence[0] = static_cast<char>(std::toupper(unchangedSentence[0]));
  const bool ownJournalSetAside = !ownJournal.keptAs.empty();
  RepairOutcome outcome;
  // Pages the journal's write may have left changed: the file is not as it
  // was before that write, however sound it reads.
  if (ownJournal.undone && !ownJournal.committed) {
    outcome.pagesNotRestored = ownJournal.pagesNotRestored;
    outcome.writeCutOff = ownJournal.segmentsLost;
  }
  const std::string name = request.file.filename().string();
  std::ifstream structureFile(request.structure, std::ios::binary);
  std::stringstream structure;
  structure << structureFile.rdbuf();
  if (!structureFile || structure.str().empty()) {
    return finish(outcome, RepairOutcome::Unreadable,
                  "No se puede leer la descripción de la estructura " +
                      request.structure.filename().string() + ".");
  }
  Db fresh;
  sqlite3_open(":memory:", &fresh.db);
  sqlite3_extended_result_codes(fresh.db, 1);
  // Its pages are written into the file as they stand, its free pages too.
  sql::eraseFreedPages(fresh.db, "main");
  sql::registerCollations(fresh.db);
  // A sealed file's pages keep room for their nonce and tag.
  if (request.sealedAs) reserveCryptBytes(fresh.db, "main");
  if (exec(fresh.db, structure.str()) != SQLITE_OK) {
    return finish(outcome, RepairOutcome::Unreadable,
                  "La descripción " + request.structure.filename().string() +
                      " no es válida: " + sqlite3_errmsg(fresh.db));
  }
  std::filesystem::path journal;
  const JournalState pending = writeBeside(request.file, ownJournalSetAside, journal);
  // The live journal of another workstation's write is no interrupted one.
  if (pending == JournalState::Busy) return inUse(request.file, ownJournal);
  if (pending != JournalState::None) {
    return finish(
        outcome, RepairOutcome::Locked,
        "Junto a " + name + " está el diario " + journal.filename().string() +
            " de una escritura en curso o interrumpida: abra antes los archivos con el programa, "
            "que la completa o la deshace en todos ellos. " +
            unchangedSentence + ".");
  }
  // A sealed file's pages are read one by one with its key: a page that
  // fails its check hides only itself. Only a file the key opens nowhere
  // is beyond repair.
  std::unique_ptr<SealedPages> sealed;
  if (request.sealedAs) {
    crypt::CipherKeys keys;
    if (!sealedPageKeys(request.sealedAs->fileName, keys)) {
      return finish(outcome, RepairOutcome::KeyDoesNotOpen,
                    "No se conoce la clave de " + name + ": " + unchanged + ".");
    }
    sealed = std::make_unique<SealedPages>(keys);
    if (std::filesystem::is_regular_file(request.file) && !sealed->open(request.file)) {
      return finish(outcome, RepairOutcome::KeyDoesNotOpen,
                    "La clave del archivo " + name +
                        " no abre ninguna de sus páginas: no es un archivo sellado del programa, "
                        "o todas sus páginas están dañadas. " +
                        unchangedSentence + ".");
    }
  }
  // A damaged header hides every page from SQLite: it is shown the header
  // the pages call for, which the write-back replaces. A sealed file is
  // always read through the overlay, which reads a page failing its check
  // as a damaged page.
  FileHeader header;
  // The file's bytes, read from the copy the repair keeps once it holds the
  // file's lock.
  std::filesystem::path source = request.file;
  auto readHeader = [&] {
    if (!sealed) return readFileHeader(source, header);
    header = sealed->header();
    return true;
  };
  const bool hasPages = std::filesystem::is_regular_file(request.file) && readHeader();
  // The records on pages the journal's write left as it made them, named
  // for review whatever else the repair finds.
  if (hasPages && ownJournal.undone && !ownJournal.committed && !ownJournal.pagesLeft.empty()) {
    PageReader onPages;
    PageOpener unsealed;
    if (sealed)
      unsealed = [&](std::uint32_t number, std::string& page) {
        return sealed->unseal(number, page);
      };
    if (onPages.open(request.file, header, unsealed)) {
      for (auto& [table, id] : recordsOnPages(onPages, ownJournal.pagesLeft))
        outcome.leftRows.push_back({std::move(table), id});
    }
  }
  std::error_code sizeError;
  const std::uintmax_t size = hasPages ? std::filesystem::file_size(request.file, sizeError) : 0;
  // A file cut inside a page: SQLite would read the bytes it lacks as
  // zeros, rows that the file never held. It is shown the pages the file
  // holds whole, those the pages are read from.
  const bool cut = hasPages && shortOfItsPages(header.bytes, size);
  std::string shown = header.bytes;
  if (cut) {
    const std::uintmax_t whole = size / header.pageSize;
    if (whole == 0) {
      return finish(outcome, RepairOutcome::Unreadable,
                    "No se recuperó ningún registro de " + name + ": " + unchanged + ".");
    }
    for (int i = 0; i < 4; ++i)
      shown[static_cast<std::size_t>(31 - i)] = static_cast<char>((whole >> (8 * i)) & 0xFF);
  }
  std::unique_ptr<HeaderOverlayVfs> overlay;
  if (hasPages && (header.rebuilt || sealed || cut)) {
    overlay = std::make_unique<HeaderOverlayVfs>(shown, sealed ? kCryptVfsName : nullptr);
  }
  DamagedCopy copy(request.file);
  Db damaged;
  // The file's write lock, held from the start to the write-back.
  std::optional<sql::WriteTransaction> locked;
  int rc = SQLITE_CANTOPEN;
  if (std::filesystem::is_regular_file(request.file)) {
    rc = sqlite3_open_v2((sql::uriPath(request.file) + "?mode=rw").c_str(), &damaged.db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI,
                         overlay ? overlay->name() : nullptr);
  }
  // What its write-back frees keeps no old row.
  if (rc == SQLITE_OK) rc = sql::eraseFreedPages(damaged.db, "main");
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(damaged.db, 0);
    sql::registerCollations(damaged.db);
    // The write lock first: until it is had nothing is changed. A file cut
    // short is still locked (SQLite refuses a file shorter than its header
    // says, except while its schema is writable).
    tolerateShortFile(damaged.db, true);
    rc = locked.emplace(damaged.db).result();
    tolerateShortFile(damaged.db, false);
  }
  if (busy(rc)) return inUse(request.file, ownJournal);
  if (rc != SQLITE_OK) {
    return finish(outcome, RepairOutcome::Unreadable,
                  "No se puede abrir " + name + ": " +
                      (damaged.db ? sqlite3_errmsg(damaged.db) : "no existe"));
  }
  StoredSchema stored;
  readWithSqlite(damaged.db, stored);
  std::map<std::string, int> versions;
  {
    Statement s(fresh.db, "SELECT tbl, version FROM main._varneta_meta");
    while (s.valid() && s.step() == SQLITE_ROW)
      versions[textOf(s.get(), 0)] = sqlite3_column_int(s.get(), 1);
  }
  auto known = [&](const std::string& table) {
    for (const auto& [t, v] : versions) {
      if (sameName(t, table)) return true;
    }
    return false;
  };
  auto refuse = [&](RepairOutcome::Code code, const std::string& text) {
    locked->rollback();
    return finish(outcome, code, text);
  };
  // A table the description does not hold as stored is left alone.
  auto newerTable = [&]() -> std::optional<RepairOutcome> {
    for (const auto& [table, version] : stored.versions) {
      const auto it = versions.find(table);
      if ((it != versions.end() && version > it->second) ||
          (it == versions.end() && !known(table))) {
        return refuse(RepairOutcome::NewerStructure,
                      "El archivo " + name + " tiene la tabla " + table +
                          " con una estructura más nueva que la descripción: " + unchanged + ".");
      }
    }
    for (const auto& [table, text] : stored.tables) {
      if (table != "_varneta_meta" && table != kAsideTable && !known(table)) {
        return refuse(RepairOutcome::NewerStructure,
                      "El archivo " + name + " tiene la tabla " + table +
                          ", que la descripción no conoce: " + unchanged + ".");
      }
    }
    return std::nullopt;
  };
  // The file is judged before anything is written beside it, under the
  // write lock, through the descriptor that keeps that lock: a sound file
  // needs no copy, and a folder that cannot take one does not keep it from
  // being said sound.
  if (stored.readable) {
    if (auto refused = newerTable()) return *refused;
  }
  {
    const auto readFile = [&copy](std::int64_t offset, unsigned char* out, int n) {
      return copy.read(out, n, offset);
    };
    const std::int64_t length = copy.size();
    FileHeader now = header;
    bool pagesSound = false;
    if (sealed) {
      pagesSound = sealed->open(length, readFile) && sealed->pagesFailing() == 0;
      if (!header.rebuilt) now = sealed->header();
    } else {
      pagesSound = true;
      // Under the write lock the header holds the last commit (and one
      // another workstation could write was sound).
      if (!header.rebuilt) {
        now.bytes.assign(100, '\0');
        if (!readFile(0, reinterpret_cast<unsigned char*>(now.bytes.data()), 100))
          now.bytes.clear();
      }
    }
    // A sound file is left as it is: a copy would change nothing in it, and
    // rows an earlier repair set aside still wait to be placed.
    if (!header.rebuilt && stored.readable && !stored.tables.count(kAsideTable) && pagesSound &&
        length >= 0 &&
        soundDataFile(damaged.db, "main", now.bytes, static_cast<std::uintmax_t>(length))) {
      // Changed only by the journal's rollback, when it wrote pages back.
      if (!whole(outcome)) {
        return refuse(RepairOutcome::Incomplete,
                      "Reparación incompleta de " + name + ": su estructura no tiene daños" +
                          (ownJournal.changedFile ? "" : ", no se modificó") +
                          leftRowsText(outcome, "; ") + ".");
      }
      return refuse(RepairOutcome::Repaired,
                    "El archivo " + name + " no tiene daños" +
                        (ownJournal.changedFile ? "" : ": no se modificó") + ".");
    }
  }
  // The damaged file is always kept: whatever the repair could not read is
  // still in it.
  if (std::string why; !copy.take(why) || (sealed && !sealed->open(copy.path()))) {
    // Nor is a file written over when the disk cannot read all of it: what
    // it could not read may still be had from the disk by other means.
    if (copy.unreadable())
      return refuse(RepairOutcome::Unreadable, cp1252ToUtf8(diskCouldNotRead(utf8ToCp1252(name))) +
                                                   " " + unchangedSentence + ".");
    if (why.empty()) why = "no se puede leer " + copy.path().filename().string();
    return refuse(RepairOutcome::WriteFailed, "No se pudo guardar una copia del archivo dañado: " +
                                                  why + ". " + unchangedSentence + ".");
  }
  source = copy.path();
  const std::uint32_t counter = copy.changeCounter();
  // Under the write lock the pages hold the last commit (and a header
  // another workstation could write was sound).
  if (!header.rebuilt && !readHeader()) header = {};
  PageReader pages;
  PageOpener opener;
  if (sealed)
    opener = [&](std::uint32_t number, std::string& page) {
      return sealed->unseal(number, page) || sealed->unsealMoved(number, page);
    };
  const bool pagesReadable = pages.open(source, header, opener);
  if (pagesReadable) readFromPages(pages, stored);
  // What SQLite could not read of the schema, the pages may tell.
  if (!stored.readable) {
    if (auto refused = newerTable()) return *refused;
  }
  sql::WriteTransaction salvaged(fresh.db, sql::WriteTransaction::Begin::Deferred);
  Salvage salvage(damaged.db, fresh.db, pagesReadable ? &pages : nullptr, stored);
  for (const auto& [table, version] : versions) {
    // A table stored under an older structure keeps it (and its version):
    // the program's own upgrade knows the former names of its fields.
    const auto old = stored.versions.find(table);
    const auto oldSql = stored.tables.find(table);
    if (old != stored.versions.end() && old->second < version && oldSql != stored.tables.end()) {
      exec(fresh.db, "DROP TABLE main." + quoteName(table));
      exec(fresh.db, oldSql->second);
      const auto [first, last] = stored.indexes.equal_range(table);
      for (auto it = first; it != last; ++it) exec(fresh.db, it->second);
      exec(fresh.db, "UPDATE main._varneta_meta SET version = " + std::to_string(old->second) +
                         " WHERE tbl = " + sql::quoteText(table));
    }
    salvage.table(table);
  }
  salvage.orphans();
  salvage.finish(outcome);
  // A row its own indexes contradict is kept (the index may be the damaged
  // copy), and named: nothing says which value is the one written.
  {
    std::vector<std::string> tables;
    for (const auto& [table, version] : versions) tables.push_back(table);
    for (const ContradictedRow& row : rowsIndexesContradict(damaged.db, fresh.db, tables))
      outcome.contradictedRows.push_back({row.table, row.id});
    // A row the write left that the repair set aside, or could not read, is
    // counted so, not named as kept.
    std::erase_if(outcome.leftRows, [&salvage](const RepairOutcome::Row& row) {
      return !salvage.kept(row.table, row.id);
    });
    // Each row is named once: a row the interrupted write left is named for
    // that, its first cause.
    const auto namedIn = [](const std::vector<RepairOutcome::Row>& rows) {
      return [&rows](const RepairOutcome::Row& row) {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
      };
    };
    std::erase_if(outcome.contradictedRows, namedIn(outcome.leftRows));
    std::erase_if(outcome.doubtfulRows, namedIn(outcome.contradictedRows));
    std::erase_if(outcome.doubtfulRows, namedIn(outcome.leftRows));
  }
  if (salvaged.commit() != SQLITE_OK) {
    return refuse(RepairOutcome::WriteFailed,
                  std::string("No se pudo armar la copia: ") + salvaged.message());
  }
  // A repair that could not keep what it read, or that reads nothing,
  // changes nothing.
  if (salvage.failed() > 0) {
    return refuse(RepairOutcome::WriteFailed,
                  "No se pudieron copiar " + std::to_string(salvage.failed()) +
                      " de los registros leídos de " + name + ": " + unchanged + ".");
  }
  if (outcome.recovered + outcome.setAside == 0) {
    return refuse(RepairOutcome::Unreadable,
                  "No se recuperó ningún registro de " + name + ": " + unchanged + ".");
  }
  const std::filesystem::path kept = copy.path();
  outcome.keptAs = kept;
  locked->rollback();
  // Written back page by page into the same file under its exclusive lock:
  // a workstation that has the file open sees the repaired file, where a
  // renamed one would leave it on the old.
  tolerateShortFile(damaged.db, true);
  // The write-back is a commit like any other: it lasts once answered. (Its
  // damaged schema is read leniently now, and rewritten.)
  if (const int set = sql::syncFolderAfterEachCommit(damaged.db, "main"); set != SQLITE_OK) {
    return finish(outcome, RepairOutcome::WriteFailed,
                  "No se pudo escribir " + name + ": " + sqlite3_errmsg(damaged.db));
  }
  sqlite3_backup* backup = sqlite3_backup_init(damaged.db, "main", fresh.db, "main");
  if (!backup) return finish(outcome, RepairOutcome::WriteFailed, sqlite3_errmsg(damaged.db));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (busy(rc = sqlite3_backup_step(backup, 0)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (rc == SQLITE_OK && copy.changeCounter() != counter) rc = SQLITE_BUSY;
  if (rc == SQLITE_OK) rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  // Refused, nothing was written: nothing is left behind. A write that
  // failed may have begun: the copy stays.
  if (busy(rc)) outcome.keptAs.clear();
  if (!busy(rc)) copy.keep();
  if (rc != SQLITE_DONE) {
    return finish(outcome, busy(rc) ? RepairOutcome::Locked : RepairOutcome::WriteFailed,
                  busy(rc) ? "Otra estación usó el archivo " + name +
                                 " mientras se reparaba: " + unchanged + "."
                           : "No se pudo escribir " + name + ": " + sqlite3_errmsg(damaged.db));
  }
  std::string counts = std::to_string(outcome.recovered) + " registros recuperados";
  // A page that was not read held rows nobody can count: the repair never
  // says that none was unreadable then.
  if (outcome.unreadable > 0 || (outcome.missingPages == 0 && outcome.damagedPages == 0))
    counts += ", " + std::to_string(outcome.unreadable) + " ilegibles";
  auto sayPages = [&](std::int64_t count, const char* one, const char* many,
                      const std::vector<std::string>& from) {
    if (count == 0) return;
    counts += ", " + std::to_string(count) + (count == 1 ? one : many);
    std::string tables;
    for (const std::string& t : from) tables += (tables.empty() ? "" : ", ") + t;
    if (!tables.empty()) counts += " (" + tables + ")";
  };
  sayPages(outcome.missingPages, " página que falta", " páginas que faltan", outcome.missingFrom);
  sayPages(outcome.damagedPages, " página dañada", " páginas dañadas", outcome.damagedFrom);
  // Every row to review is named, for someone to look at each.
  auto sayRows = [&](const std::vector<RepairOutcome::Row>& rows, const char* one,
                     const char* many) {
    if (rows.empty()) return;
    counts += ", " + std::to_string(rows.size()) + (rows.size() == 1 ? one : many) + " (" +
              namedRows(rows) + ": revise sus valores)";
  };
  sayRows(outcome.contradictedRows, " registro que sus índices contradicen",
          " registros que sus índices contradicen");
  sayRows(outcome.doubtfulRows, " registro que puede haber cambiado",
          " registros que pueden haber cambiado");
  counts += leftRowsText(outcome, ", ");
  // Rows read but not given to a table are in the file, not in their
  // tables: the repair is not over until someone places them.
  if (outcome.setAside > 0) {
    counts += ", " + std::to_string(outcome.setAside) + " apartados en la tabla " + kAsideTable +
              " (" + salvage.asideText() + ")";
  }
  const std::string keptText = "; el archivo dañado quedó como " + kept.filename().string() + ".";
  // Repaired only when nothing of the file was lost.
  if (!whole(outcome)) {
    return finish(outcome, RepairOutcome::Incomplete,
                  "Reparación incompleta de " + name + ": " + counts + keptText);
  }
  return finish(outcome, RepairOutcome::Repaired, "Reparado " + name + ": " + counts + keptText);
}

// What became of the write a damaged journal held.
std::string journalText(const std::filesystem::path& file, const JournalSetAside& journal,
                        const RepairOutcome& outcome) {
  const std::string start = "El diario " + file.filename().string() +
                            "-journal de una escritura interrumpida no pasó su control: ";
  const std::string kept = "; el diario se guarda en " + journal.keptAs.string() + ".";
  if (!journal.undone) {
    // Its records could not be read, or written back whole: the write stays,
    // or some of it.
    return start + "esa escritura no pudo deshacerse" + (journal.changedFile ? " del todo" : "") +
           ", y el archivo " + (outcome.keptAs.empty() ? "queda" : "se reparó") +
           (journal.changedFile ? " con lo que no se deshizo" : " como ella lo dejó") + kept;
  }
  if (journal.committed) return start + "esa escritura se había completado" + kept;
  if (journal.pagesNotRestored == 0 && !journal.segmentsLost)
    return start + "esa escritura se deshizo" + kept;
  // Those pages may hold the write that never committed: the outcome
  // counted them (pagesNotRestored) and named their records before it was
  // told.
  std::string text =
      start + (journal.changedFile ? "esa escritura se deshizo con los registros del diario que "
                                     "pasaron su control"
                                   : "ningún registro del diario que esa escritura cambió pasó su "
                                     "control, y no se deshizo");
  if (const std::int64_t n = journal.pagesNotRestored; n > 0) {
    text += "; " + std::to_string(n) +
            (n == 1 ? " página no pudo devolverse a su estado anterior"
                    : " páginas no pudieron devolverse a su estado anterior");
  }
  if (journal.segmentsLost)
    text +=
        "; el diario estaba cortado, y las páginas de lo que perdió quedan como esa escritura "
        "las dejó";
  return text + kept;
}

}  // namespace

RepairOutcome repairDataFile(const RepairRequest& request) {
  if (request.sealedAs) {
    // Its keys, under its own name and the spelling on disk.
    registerCryptVfs();
    setCryptPassword(request.sealedAs->fileName, request.sealedAs->ownerPassword);
    setCryptAlias(request.file.filename().string(), request.sealedAs->fileName);
  }
  // A file the account may not read is named so, as the checker and the
  // start name it: no repair mends it (SQLite would answer it as missing).
  if (const std::string denied =
          permissionProblemOf(request.file, request.file.filename().string());
      !denied.empty())
    return finish({}, RepairOutcome::Unreadable, cp1252ToUtf8(denied));
  const JournalSetAside journal = setAsideDamagedJournal(request.file);
  if (journal.busy) return inUse(request.file);
  RepairOutcome outcome = repairAsItStands(request, journal);
  if (!journal.keptAs.empty())
    outcome.text += Utf8Text(" " + journalText(request.file, journal, outcome));
  return outcome;
}

}  // namespace rt
