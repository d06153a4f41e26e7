#include "platform/repair/salvage.h"

#include <algorithm>
#include <functional>

#include "platform/base/cp1252.h"
#include "platform/repair/index_contradictions.h"
#include "platform/repair/sqlite_calls.h"

namespace rt {

using repair_sql::exec;
using repair_sql::sameName;
using repair_sql::textOf;
using sql::quoteName;
using sql::Statement;

namespace {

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

// Whether a text the pages give holds a NUL byte: the program never writes
// one, a zeroed stretch of the file does.
bool holdsNul(const PageRow& row) {
  return std::any_of(row.values.begin(), row.values.end(), [](const PageValue& v) {
    return v.kind == PageValue::Text && v.bytes.find('\0') != std::string::npos;
  });
}

// Whether a row holds no value at all: every column of the program's
// tables holds one, so such a row is what zeros over a cell leave, no
// record.
bool holdsNoValue(const PageRow& row) {
  return std::all_of(row.values.begin(), row.values.end(),
                     [](const PageValue& v) { return v.kind == PageValue::Null; });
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

// Whether a text is one the program writes: its runtime text (CP1252) in
// UTF-8, which reads back as the same bytes. A damaged byte of a text seldom
// leaves one.
bool programText(const PageValue& v) {
  if (v.kind != PageValue::Text) return true;
  const std::string_view rest = std::string_view(v.bytes).substr(asciiPrefix(v.bytes));
  return rest.empty() || cp1252ToUtf8(utf8ToCp1252(rest)) == rest;
}

}  // namespace

bool Salvage::wellFormed(const Copy& copy, const PageRow& row) {
  return fitsLayout(row, copy.source) && !holdsNul(row) && row.rowid >= 1;
}

bool Salvage::keptAside(const std::string& table, std::int64_t id) const {
  return std::any_of(aside_.begin(), aside_.end(), [&](const AsideRow& row) {
    return row.rowid == id &&
           std::find(row.tables.begin(), row.tables.end(), table) != row.tables.end();
  });
}

bool Salvage::numbered(const Copy& copy, std::int64_t id) const {
  const auto seq = sequences_.find(copy.table);
  if (seq == sequences_.end()) return !numberingWhole_;
  return id <= seq->second;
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
// past what the table's numbering gave, or when it stands where no cell of
// its leaf does (a stray row). A row a key refuses is set aside;
// two cells of one tree with one number are both set aside, since at most
// one of them holds it truly.
void Salvage::store(Copy& copy, PageRow& row, bool fromTree) {
  if (holdsNoValue(row)) {
    ++unreadable_;
    return;
  }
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
  if (fromTree && (row.stray || !fits || row.rowid < 1 || !counted)) {
    // Its page may be another's, or damaged, and the table's own rows
    // elsewhere or lost. A stray row stands where no cell of its leaf is:
    // its number is no record's.
    copy.whole = false;
    damagedLeaves_.insert(row.page);
    if (!fits) copy.strayedOn.insert(row.page);
    AsideRow kept{{copy.table}, row.rowid, std::move(row.values), AsideRow::Misnumbered};
    kept.page = row.page;
    if (!row.stray && !fits && row.rowid >= 1) {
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

std::unique_ptr<Salvage::Copy> Salvage::copyOf(const std::string& table) {
  auto copy = std::make_unique<Copy>();
  copy->table = table;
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
  copy->source = stored;
  const std::vector<std::string> source = namesOf(stored);
  for (const Column& column : target) {
    for (std::size_t i = 0; i < source.size(); ++i) {
      if (!sameName(source[i], column.name)) continue;
      copy->columns += (copy->sourceIndex.empty() ? "" : ", ") + quoteName(column.name);
      copy->sourceIndex.push_back(static_cast<int>(i));
      break;
    }
  }
  // _id is the first column of every table.
  if (copy->sourceIndex.empty() || copy->sourceIndex[0] != 0 || !sameName(source[0], "_id"))
    return nullptr;
  const int count = static_cast<int>(copy->sourceIndex.size());
  std::string marks;
  for (int i = 1; i <= count; ++i) marks += (i > 1 ? ", ?" : "?") + std::to_string(i);
  copy->insert = std::make_unique<Statement>(into_, "INSERT INTO main." + quoteName(table) + " (" +
                                                        copy->columns + ") VALUES (" + marks + ")");
  if (!copy->insert->valid()) return nullptr;
  return copy;
}

void Salvage::table(const std::string& table) {
  std::unique_ptr<Copy> owned = copyOf(table);
  if (!owned) return;
  Copy& copy = *owned;
  copies_.push_back(std::move(owned));
  if (!pages_) return;
  if (!stored_.roots.count(table)) {
    // The schema does not lead to its tree: its pages are not known.
    copy.rootUnknown = true;
    return;
  }
  readTree(copy);
  setAsideOutOfOrder(copy);
}

void Salvage::readTree(Copy& copy) {
  copy.whole = true;
  const PagesRead read = pages_->tableRows(
      stored_.roots.at(copy.table), [&](PageRow&& row) { store(copy, row, true); },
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
}

// A record whose number breaks the tree's order holds a number that a
// damage changed: it cannot be told whose it is, and it is set aside (its
// leaf damaged). A leaf, though, may stand at another place in the tree (a
// write that went to another page): its records are in order among
// themselves, and are read in the order of their leaves' least numbers.
void Salvage::setAsideOutOfOrder(Copy& copy) {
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

// The numbering table's leaf (each row a table's name and its highest
// number), looked for among the pages no tree reaches when the schema does
// not lead to it. The versions table's leaf looks the same: its numbers are
// the versions the description gives.
struct Salvage::NumberingSearch {
  bool known = false;  // the schema leads to it
  std::map<std::string, std::int64_t> versions, found;
  int pages = 0;
  // The rows of pages no tree reaches, each with the one table it is of,
  // stored once the numbering is known: a row read from noise on such a
  // page carries a number its table may never have given.
  std::vector<std::pair<Copy*, PageRow>> waiting;

  // A row of the numbering names a table, or the counter of one of its
  // keys ("<table>:<key>", the codes never given again).
  bool numbers(const std::string& name) const {
    return versions.count(name.substr(0, name.find(':'))) > 0;
  }
  void look(const std::vector<PageRow>& rows) {
    if (known) return;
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
    ++pages;
    for (const PageRow& row : rows) {
      std::int64_t& seq = found[row.values[0].bytes];
      seq = std::max(seq, row.values[1].integer);
    }
  }
};

void Salvage::orphans() {
  if (!pages_) return;
  keepEarlierAside();
  NumberingSearch search;
  search.known = stored_.roots.count("sqlite_sequence") > 0;
  Statement listed(into_, "SELECT tbl, version FROM main._varneta_meta");
  while (listed.valid() && listed.step() == SQLITE_ROW)
    search.versions[textOf(listed.get(), 0)] = sqlite3_column_int64(listed.get(), 1);
  pages_->orphanRows([&](std::vector<PageRow>&& rows,
                         const PagesRead& lost) { orphanPage(std::move(rows), lost, search); },
                     [&](const PageRow& row) {
                       return std::any_of(copies_.begin(), copies_.end(), [&](const auto& copy) {
                         return fitsLayout(row, copy->source);
                       });
                     });
  takeNumberingFound(search);
  for (auto& [copy, row] : search.waiting) store(*copy, row, false);
  unreadable_ += lostUnnumbered_;
}

// What an earlier repair set aside stays aside.
void Salvage::keepEarlierAside() {
  const auto aside = stored_.roots.find(kAsideTable);
  if (aside == stored_.roots.end()) return;
  pages_->tableRows(aside->second, [&](PageRow&& row) {
    if (row.values.size() < 3 || row.values[1].kind != PageValue::Text) return;
    AsideRow kept{{row.values[1].bytes},
                  row.values[2].integer,
                  {row.values.begin() + 3, row.values.end()},
                  AsideRow::Earlier};
    setAside(std::move(kept));
  });
}

void Salvage::orphanPage(std::vector<PageRow>&& rows, const PagesRead& lost,
                         NumberingSearch& search) {
  // A table whose tree was read whole has no row elsewhere.
  auto fitting = [&](const PageRow& row) {
    std::vector<Copy*> out;
    for (const auto& copy : copies_) {
      if (!copy->whole && fitsLayout(row, copy->source)) out.push_back(copy.get());
    }
    return out;
  };
  // Its cells that could not be read are of the one table whose
  // layout its rows fit, when they fit one.
  std::vector<Copy*> layoutOwners;
  for (const auto& copy : copies_) {
    if (std::all_of(rows.begin(), rows.end(),
                    [&](const PageRow& row) { return fitsLayout(row, copy->source); }))
      layoutOwners.push_back(copy.get());
  }
  for (const LostCell& cell : lost.lost)
    lostOrphans_.emplace_back(rows.empty() || layoutOwners.size() != 1 ? nullptr : layoutOwners[0],
                              cell.number);
  lostUnnumbered_ += lost.lostUnnumbered;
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
  search.look(rows);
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
      search.waiting.emplace_back(owners[0], std::move(row));
      continue;
    }
    if (holdsNul(row) || holdsNoValue(row)) {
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
}

// A number below a record's is no numbering of its table. One leaf of
// the numbering found whole names every table that ever had a record.
void Salvage::takeNumberingFound(const NumberingSearch& search) {
  if (!search.known) numberingWhole_ = search.pages == 1;
  for (const auto& [table, seq] : search.found) {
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
}

void Salvage::placeAside() {
  if (!pages_) return;
  tellTrees();
  setAsideUnindexed();
  keepAside();
}

// A row read from a damaged leaf whose number no index of its table holds,
// of those read whole whose condition its values meet, is no record of the
// table (a number read from noise): it is set aside. A row of a sound leaf
// stays, whatever the indexes lost.
void Salvage::setAsideUnindexed() {
  for (const auto& owned : copies_) {
    Copy& copy = *owned;
    std::vector<std::int64_t> doubtful;
    for (std::int64_t id : copy.ids) {
      const auto leaf = copy.leafOf.find(id);
      if (leaf != copy.leafOf.end() && damagedLeaves_.count(leaf->second)) doubtful.push_back(id);
    }
    if (doubtful.empty()) continue;
    const std::vector<IndexNumbers> indexes = numbersOfWholeIndexes(from_, copy.table);
    if (indexes.empty()) continue;
    for (std::int64_t id : doubtful) {
      bool meant = false, held = false;
      for (const IndexNumbers& index : indexes) {
        if (!index.where.empty()) {
          Statement meets(
              into_, "SELECT 1 FROM main." + quoteName(copy.table) + index.where + " AND _id = ?1");
          meets.bind(1, id);
          if (!meets.valid() || meets.step() != SQLITE_ROW) continue;
        }
        meant = true;
        held = held || index.numbers.count(id) > 0;
      }
      if (!meant || held) continue;
      PageRow row = takeOut(copy, id);
      setAside({{copy.table}, id, std::move(row.values), AsideRow::Misnumbered, 0, row.page});
      copy.whole = false;
    }
  }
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

}  // namespace rt
