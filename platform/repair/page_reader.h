#pragma once
// Rows of a plain data file read straight from its table b-tree pages,
// without SQLite's schema: what a repair still finds when the schema, a
// page header or the tree itself is damaged, or the file is cut short. The
// schema table is read the same way (type, name, table, root page,
// statement). Nothing is written.
//
// A leaf page whose header is damaged is read by its cells: by its cell
// pointers while they point at well-formed cells, and by a scan of its
// content area (as its header places it) for the others; a cell is well
// formed when its record decodes and the caller's test accepts the row (it
// fits a table's layout). So is a leaf whose cells do not fill its content
// area (a damaged cell pointer or cell). The scan reads neither the bytes
// below the content area (where a cell the page no longer holds may stay)
// nor its free blocks (a deleted row's), and no record is read of zeros (a
// record that declares no value). Pages that no walked tree
// reaches and that are not on the free list (the leaves below a lost
// interior page or root, the pages of a broken tree) are read in a last
// pass, page by page.
//
// The geometry (page size, reserved bytes) and the free list come from the
// file's header as its pages show it should read (file_header.h), so a
// damaged header hides nothing.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/repair/file_header.h"

namespace rt {

struct PageValue {
  enum Kind { Null, Integer, Real, Text, Blob };
  Kind kind = Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text (UTF-8) or blob
};

struct PageRow {
  std::int64_t rowid = 0;
  std::vector<PageValue> values;
  std::uint32_t page = 0;  // the leaf it was read from
  // The overflow pages its record was read from, in its chain's order.
  std::vector<std::uint32_t> overflow = {};
  // Read where a cell pointer of a leaf read by its cells leads into
  // another cell, or out of the page's cells: SQLite reads it there, but it
  // is none of the page's cells.
  bool stray = false;
  // Its record is not one SQLite writes: its values leave part of its
  // payload unread (or its header declares values past its bytes), a value
  // is of a kind SQLite never writes, an integer takes more bytes than its
  // value needs, or its overflow chain does not end or could not be read
  // (where its values did not need it). A damage changed it, though its
  // values read.
  bool misshapen = false;
};

struct PageSchemaEntry {
  std::string type, name, table, sql;
  std::uint32_t root = 0;
};

// Whether a row read from a damaged page is one (fits a table's layout).
using RowTest = std::function<bool(const PageRow&)>;

// A cell whose record could not be read whole, an overflow page of it
// missing: its record number, the leaf it stands on and the overflow pages
// reading it reached.
struct LostCell {
  std::int64_t number = 0;
  std::uint32_t leaf = 0;
  std::vector<std::uint32_t> overflow = {};
};

// What reading pages met besides their rows: whether every page a tree
// walk reached was a sound page of that tree, the cells found whose record
// could not be read whole (by their record number where the cell is whole
// on its page, the others counted), and the pages a tree
// names that could not be read (past the file's end, or failing their
// check): whatever rows they held are lost, uncounted; and the pages it
// names that were read but are no sound page of a tree (read by their
// cells, a damaged interior page, a page reached twice): rows of theirs may
// be lost, uncounted. The leaves read only in part (a cell lost, or read by
// their cells): the rows read from them may hold values a damage changed.
struct PagesRead {
  bool whole = true;
  std::vector<LostCell> lost;
  std::int64_t lostUnnumbered = 0;
  std::int64_t missingPages = 0;
  std::int64_t damagedPages = 0;
  std::vector<std::uint32_t> damagedLeaves;
  // Those of them counted among the damaged pages (unsound, or read by their
  // cells); the others lost a cell alone.
  std::set<std::uint32_t> countedLeaves;
};

// Turns a page as read from the file into the page as SQLite wrote it (a
// sealed page checked and decrypted, in place); false when it cannot.
using PageOpener = std::function<bool(std::uint32_t number, std::string& page)>;

class PageReader {
 public:
  // False when the header (as rebuilt) gives the file no page. Pages are
  // read as they are on disk, or through `opener` when given: a page it
  // refuses is one that cannot be read.
  bool open(const std::filesystem::path& file, const FileHeader& header, PageOpener opener = {});

  std::vector<PageSchemaEntry> schema();
  // Every row of the table b-tree whose root is `root`, in page order. The
  // rows of a leaf read by its cells are those `fits` accepts. Not whole
  // when a page of the tree is damaged, missing, of another kind or reached
  // already: some of the tree's rows may be on pages no walk reaches. A cell
  // of a sound leaf is read as SQLite reads it for a table of `columns`
  // columns: its record need be read no further than their values (0: read
  // whole).
  PagesRead tableRows(std::uint32_t root, const std::function<void(PageRow&&)>& onRow,
                      const RowTest& fits = {}, std::size_t columns = 0);
  // The same, leaving its pages to the walks and the pass that follow: for
  // the small trees a repair reads first (the numbering, the versions),
  // whose root a damage may have turned into a page of another tree.
  PagesRead peekRows(std::uint32_t root, const std::function<void(PageRow&&)>& onRow);

  // The rows of every page that no walk so far reached and that is not on
  // the free list, page by page: all the rows of a leaf with a sound header,
  // those `fits` accepts of a page read by its cells; with what of the page
  // could not be read (its cells lost).
  using PageRows = std::function<void(std::vector<PageRow>&& rows, const PagesRead& lost)>;
  void orphanRows(const PageRows& onPage, const RowTest& fits);
  // The tree a page that no walk reached stands in, as the interior pages
  // that no walk reached either show it: the highest of them above it, or
  // the page itself when none names it. Rows of one tree are of one table.
  // Known once orphanRows has run.
  std::uint32_t treeOf(std::uint32_t page) const;
  // Whether every page the pass of orphanRows could not read as a page of
  // a tree (unreadable, or a leaf read by its cells) held no row of a table,
  // as the pages around it show: page 1, the schema's root, or a page an
  // interior page of an index names (free pages are never read as rows);
  // and no interior page of a table that pass met names a page the file
  // does not hold.
  bool damagedPagesHeldNoRow() const;

 private:
  bool readPage(std::uint32_t number, std::string& page);
  void walk(std::uint32_t number, int depth, const std::function<void(PageRow&&)>& onRow,
            const RowTest& fits, std::size_t columns, PagesRead& read);
  // The rows of page `number` when it may be a table leaf; false when it is
  // not one. `read` is not whole, and names the page among its damaged
  // leaves, when a cell of it was lost or it had to be read by its cells.
  bool leafRows(std::uint32_t number, const std::string& page, const RowTest& fits,
                std::size_t columns, std::vector<PageRow>& rows, PagesRead& read);
  // A row read from a leaf, with the bytes its cell takes on the page and
  // the overflow pages it claims.
  struct PlacedRow {
    PageRow row;
    std::size_t at = 0, end = 0;
    std::vector<std::uint32_t> claims;
  };
  // The rows of a leaf whose header is damaged, read by its cells: those
  // its cell pointers lead to while each is a well-formed cell of its own,
  // with those a scan of its content area finds elsewhere.
  std::vector<PlacedRow> rowsByCells(const std::string& page, std::size_t head,
                                     const RowTest& fits);
  // The well-formed cells `fits` accepts from `content` to the page's end,
  // each skipped whole once found; the free blocks of the page's list are
  // free space, never read.
  std::vector<PlacedRow> scanCells(const std::string& page, std::size_t head, std::size_t content,
                                   const RowTest& fits);
  // A leaf with a sound header whose cells do not fill its content area (a
  // damaged cell pointer, cell or count): its cells are those a scan of
  // that area finds, with those its pointers lead to there that the scan
  // could not read, taken in the order of their numbers; what a pointer
  // leads to elsewhere is a stray row. Each cell its count holds beyond
  // those is lost, unnumbered: a number read there may be any.
  void mergeByCells(const std::string& page, std::size_t head, std::size_t cells,
                    const RowTest& fits, std::vector<PlacedRow>& pointed,
                    std::vector<PageRow>& rows, PagesRead& lost);
  // Whether the cells read (`covered` bytes), the free blocks and the
  // fragments of a leaf fill its content area.
  bool spaceAccounted(const std::string& page, std::size_t head, std::size_t covered) const;
  // The free blocks of a leaf (start and end of each) from `content` on;
  // false when its list is none SQLite writes.
  bool freeBlocks(const std::string& page, std::size_t head, std::size_t content,
                  std::map<std::size_t, std::size_t>& blocks) const;
  // What reading a cell met: whether its record number was read, whether a
  // page of its overflow chain could not be, whether that chain does not
  // end as SQLite ends one; the overflow pages reading it reached.
  struct CellRead {
    bool numbered = false;
    bool chainLost = false;
    bool oddEnd = false;
    std::vector<std::uint32_t> chain;
  };
  // The well-formed table leaf cell at `at`: its row, the offset past it and
  // the overflow pages it claims. Its record is read whole, or (`columns`
  // not 0) as far as SQLite reads that many columns of it. A record of no
  // value is none: SQLite writes a value for a table's column at least.
  bool cell(const std::string& page, std::size_t at, PageRow& row, std::size_t& end,
            std::vector<std::uint32_t>& claims, std::size_t columns, CellRead* read = nullptr);
  bool payload(const std::string& page, std::size_t at, std::uint64_t size, std::string& out,
               std::size_t& end, CellRead& cell);
  void markFreeList(std::uint32_t trunk, std::uint32_t count);

  std::ifstream in_;
  PageOpener opener_;
  std::uint32_t pageSize_ = 0;
  std::uint32_t usable_ = 0;
  std::uint32_t pages_ = 0;
  std::set<std::uint32_t> used_;  // pages a walk reached, the free list's
  // The interior table page no walk reached that names each page.
  std::map<std::uint32_t, std::uint32_t> parents_;
  std::set<std::uint32_t> indexPages_;  // pages the interior pages of indexes name
  std::set<std::uint32_t> damaged_;     // pages orphanRows could not read as a tree's
};

}  // namespace rt
