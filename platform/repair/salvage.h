#pragma once
// The records of a damaged file copied into a fresh one of its structure:
// each row given to its table when it fits, the rest kept aside in a table
// of its own, and every cell found counted.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/connection.h"
#include "platform/repair/page_reader.h"
#include "platform/repair/repair.h"
#include "platform/repair/stored_schema.h"
#include "platform/repair/table_layout.h"

namespace rt {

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

  // The steps, in this order:
  // 1. The records of the table's tree, each row stored or set aside, then
  //    those whose number breaks the tree's order set aside.
  void table(const std::string& table);
  // 2. The rows of the pages no table's tree reaches, each given to the
  //    table whose layout it fits among those whose tree could not be read
  //    whole (the others lost no page), or set aside; rows an earlier
  //    repair set aside stay aside.
  void orphans();
  // 3. Rows set aside whose table their tree tells go back to it; the rest
  //    are kept in a table of their own.
  void placeAside();
  // 4. The counts of the outcome and the rows to review; the numbering of
  //    each table past its highest record.
  void finish(RepairOutcome& outcome);
  std::int64_t failed() const { return failed_; }
  // Whether the record is stored in its table (not set aside, not lost).
  bool kept(const std::string& table, std::int64_t id) const {
    for (const auto& copy : copies_) {
      if (copy->table == table) return copy->ids.count(id) > 0;
    }
    return false;
  }
  // Whether a row under that number was set aside, its table among those
  // it may belong to.
  bool keptAside(const std::string& table, std::int64_t id) const;
  // Why the rows set aside are: how many of each reason, the tables whose
  // keys they repeat.
  std::string asideText() const;

 private:
  struct Copy {
    std::string table;
    std::vector<Column> source;    // as stored
    std::vector<int> sourceIndex;  // the stored column of each column written
    std::string columns;           // the columns written, in order
    std::unique_ptr<sql::Statement> insert;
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
  // The parts of the steps.
  std::unique_ptr<Copy> copyOf(const std::string& table);
  void readTree(Copy& copy);
  void setAsideOutOfOrder(Copy& copy);
  void keepEarlierAside();
  struct NumberingSearch;
  void orphanPage(std::vector<PageRow>&& rows, const PagesRead& lost, NumberingSearch& search);
  void takeNumberingFound(const NumberingSearch& search);
  std::vector<Copy*> mayHold(const std::vector<const AsideRow*>& rows);
  void tellTrees();
  void setAsideUnindexed();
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
  std::int64_t lostUnnumbered_ = 0;  // cells of pages no tree reaches, read without a number
  // Leaves read only in part, or holding a row that shows a damage.
  std::set<std::uint32_t> damagedLeaves_;
};

}  // namespace rt
