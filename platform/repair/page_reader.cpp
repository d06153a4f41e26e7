#include "platform/repair/page_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/data/page_bytes.h"

namespace rt {
namespace {

constexpr unsigned char kInteriorIndex = 0x02;
constexpr unsigned char kInteriorTable = 0x05;
constexpr unsigned char kLeafIndex = 0x0A;
constexpr unsigned char kLeafTable = 0x0D;
constexpr int kDeepest = 40;  // deeper than any real b-tree: a loop of pages

using page_bytes::bigEndian;

const unsigned char* bytesAt(const std::string& s, std::size_t at) {
  return reinterpret_cast<const unsigned char*>(s.data()) + at;
}

bool varint(const std::string& s, std::size_t& at, std::size_t end, std::uint64_t& value) {
  return page_bytes::varint(bytesAt(s, 0), at, std::min(end, s.size()), value);
}

std::int64_t signedBigEndian(const unsigned char* p, int bytes) {
  std::uint64_t v = (p[0] & 0x80) ? ~std::uint64_t{0} : 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return static_cast<std::int64_t>(v);
}

// The fewest bytes SQLite stores an integer in (serial types 1 to 6).
int leastIntegerType(std::int64_t v) {
  static constexpr std::int64_t kMost[5] = {0x7F, 0x7FFF, 0x7FFFFF, 0x7FFFFFFF, 0x7FFFFFFFFFFF};
  for (int type = 1; type <= 5; ++type) {
    const std::int64_t most = kMost[type - 1];
    if (v <= most && v >= -most - 1) return type;
  }
  return 6;
}

// The values of a record, in order as far as they are within its bytes (as
// SQLite reads a record, no further than the values it is asked for): `cut`
// when a value its header declares is not. False when its header does not
// fit its bytes. `misshapen` when SQLite would not have written it so: its
// values end before its bytes do, a value is of a kind SQLite never writes,
// or an integer takes more bytes than it needs.
bool decodeRecord(const std::string& record, std::vector<PageValue>& values, bool& misshapen,
                  bool& cut) {
  cut = false;
  misshapen = false;
  std::size_t at = 0;
  std::uint64_t headerSize = 0;
  if (!varint(record, at, record.size(), headerSize) || headerSize > record.size()) return false;
  std::size_t body = headerSize;
  while (at < headerSize) {
    std::uint64_t type = 0;
    if (!varint(record, at, headerSize, type)) {
      cut = true;
      break;
    }
    PageValue v;
    std::size_t length = 0;
    if (type >= 12) {
      length = (type - 12) / 2;
      v.kind = type % 2 ? PageValue::Text : PageValue::Blob;
    } else {
      static constexpr int kLengths[12] = {0, 1, 2, 3, 4, 6, 8, 8, 0, 0, 0, 0};
      length = kLengths[type];
      // 10 and 11 are kept for SQLite's own use, never written: SQLite reads
      // them as empty.
      if (type >= 10) misshapen = true;
      v.kind = type == 0 || type >= 10 ? PageValue::Null
               : type == 7             ? PageValue::Real
                                       : PageValue::Integer;
    }
    if (body + length > record.size()) {
      cut = true;
      break;
    }
    const unsigned char* p = bytesAt(record, body);
    if (v.kind == PageValue::Integer) {
      v.integer = type == 8 ? 0 : type == 9 ? 1 : signedBigEndian(p, static_cast<int>(length));
      if (type <= 6 && static_cast<int>(type) > leastIntegerType(v.integer)) misshapen = true;
    } else if (v.kind == PageValue::Real) {
      const std::uint64_t bits = static_cast<std::uint64_t>(signedBigEndian(p, 8));
      std::memcpy(&v.real, &bits, sizeof v.real);
    } else if (v.kind != PageValue::Null) {
      v.bytes.assign(record, body, length);
    }
    body += length;
    values.push_back(std::move(v));
  }
  if (cut || body != record.size()) misshapen = true;
  // SQLite reads a record that declares no value (no bytes at all, a header
  // of no type) as a row of its columns' defaults, but writes none: a table
  // has a column at least. It is what zeros over a cell leave.
  return !values.empty();
}

// Where the cells of a leaf start, as its header places them, when that is
// past its cell pointers (ending at `pointersEnd`) and within its usable
// bytes; else 0.
std::size_t contentStart(const std::string& page, std::size_t head, std::size_t pointersEnd,
                         std::size_t usable) {
  std::size_t content = bigEndian(bytesAt(page, head + 5), 2);
  if (content == 0) content = 65536;
  return content >= pointersEnd && content <= usable ? content : 0;
}

// Rows read by their cells in the order of their numbers: a table's tree
// holds its rows so, and the pointers that would give their order are the
// damage.
template <typename Placed>
std::vector<PageRow> inNumberOrder(std::vector<Placed>&& cells) {
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Placed& a, const Placed& b) { return a.row.rowid < b.row.rowid; });
  std::vector<PageRow> rows;
  for (Placed& cell : cells) rows.push_back(std::move(cell.row));
  return rows;
}

}  // namespace

bool PageReader::open(const std::filesystem::path& file, const FileHeader& header,
                      PageOpener opener) {
  opener_ = std::move(opener);
  in_.open(file, std::ios::binary);
  if (!in_ || header.bytes.size() < 100) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.bytes.data());
  pageSize_ = header.pageSize;
  usable_ = pageSize_ - header.reserved;
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return false;
  pages_ = static_cast<std::uint32_t>(size / pageSize_);
  if (pages_ == 0) return false;
  // The page SQLite keeps for its locks holds nothing.
  used_.insert(static_cast<std::uint32_t>(0x40000000u / pageSize_ + 1));
  markFreeList(bigEndian(bytes + 32, 4), bigEndian(bytes + 36, 4));
  return true;
}

// Free pages keep the rows they held before: they are never read as rows.
void PageReader::markFreeList(std::uint32_t trunk, std::uint32_t count) {
  std::string page;
  while (trunk != 0 && used_.insert(trunk).second && readPage(trunk, page)) {
    const std::uint32_t leaves = bigEndian(bytesAt(page, 4), 4);
    if (leaves > (usable_ - 8) / 4 || leaves >= count) break;
    for (std::uint32_t i = 0; i < leaves; ++i) used_.insert(bigEndian(bytesAt(page, 8 + 4 * i), 4));
    count -= leaves + 1;
    trunk = bigEndian(bytesAt(page, 0), 4);
  }
}

bool PageReader::readPage(std::uint32_t number, std::string& page) {
  if (number == 0 || number > pages_) return false;
  page.resize(pageSize_);
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(number - 1) * pageSize_);
  return in_.read(page.data(), pageSize_) && (!opener_ || opener_(number, page));
}

// A cell's payload, with the pages it overflows into (`cell.chain`, as far
// as they were read); `end` is the offset past the cell's part on its own
// page. False when it could not be read whole: `out` holds what could be,
// the part on its page as far as the page goes, and the overflow pages that
// could be read; `cell.chainLost` when the part on its page was whole and an
// overflow page could not be read. `cell.oddEnd` when its last overflow page
// names a next one, as no page of a chain SQLite wrote does (a page of a
// tree put in its place): SQLite reads the payload all the same.
bool PageReader::payload(const std::string& page, std::size_t at, std::uint64_t size,
                         std::string& out, std::size_t& end, CellRead& cell) {
  const std::uint64_t largestLocal = usable_ - 35;
  std::uint64_t local = size;
  if (size > largestLocal) {
    const std::uint64_t least = (usable_ - 12) * 32 / 255 - 23;
    const std::uint64_t k = least + (size - least) % (usable_ - 4);
    local = k <= largestLocal ? k : least;
  }
  end = at + local + (local < size ? 4 : 0);
  if (end > usable_) {
    out.assign(page, at, usable_ - std::min<std::size_t>(at, usable_));
    return false;
  }
  out.assign(page, at, local);
  if (local == size) return true;
  std::uint32_t next = bigEndian(bytesAt(page, at + local), 4);
  std::string chain;
  cell.chainLost = true;
  while (out.size() < size) {
    if (std::find(cell.chain.begin(), cell.chain.end(), next) != cell.chain.end() ||
        !readPage(next, chain))
      return false;
    cell.chain.push_back(next);
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - out.size(), usable_ - 4));
    out.append(chain, 4, take);
    next = bigEndian(bytesAt(chain, 0), 4);
    // An overflow page starts with the number of the next one, none after
    // the last.
    if (out.size() < size && next > pages_) return false;
  }
  cell.chainLost = false;
  cell.oddEnd = next != 0;
  return true;
}

bool PageReader::cell(const std::string& page, std::size_t at, PageRow& row, std::size_t& end,
                      std::vector<std::uint32_t>& claims, std::size_t columns, CellRead* read) {
  CellRead own;
  CellRead& told = read ? *read : own;
  told = {};
  claims.clear();
  std::uint64_t size = 0, rowid = 0;
  if (!varint(page, at, usable_, size) || !varint(page, at, usable_, rowid)) return false;
  row.rowid = static_cast<std::int64_t>(rowid);
  told.numbered = true;
  if (size > std::uint64_t{pages_} * usable_ && columns == 0) return false;
  std::string record;
  row.values.clear();
  const bool whole = payload(page, at, size, record, end, told);
  if (!whole && columns == 0) return false;
  bool cut = false;
  if (!decodeRecord(record, row.values, row.misshapen, cut)) return false;
  // SQLite reads the columns it is asked for, no further, and no further
  // than the page on which a cell's part runs past its end.
  if (cut && (columns == 0 || row.values.size() < columns)) return false;
  // A chain that could not be read whole leads nowhere its row needs: it
  // claims no page; nor does the last page of one that does not end, which
  // is left to be read as what it is.
  if (whole) claims = told.chain;
  if (whole && told.oddEnd) claims.pop_back();
  row.overflow = told.chain;
  told.chainLost = false;
  row.misshapen = row.misshapen || !whole || told.oddEnd;
  return true;
}

// By the cell pointers while each points past the pointers read so far, at
// a cell of its own that is well formed; then by a scan of the content area
// for the cells none of them took.
std::vector<PageReader::PlacedRow> PageReader::rowsByCells(const std::string& page,
                                                           std::size_t head, const RowTest& fits) {
  std::vector<PlacedRow> rows;
  const std::size_t pointers = head + 8;
  std::set<std::size_t> cells;
  for (std::size_t i = 0; pointers + 2 * (i + 1) <= usable_; ++i) {
    PlacedRow found;
    found.at = bigEndian(bytesAt(page, pointers + 2 * i), 2);
    if (found.at < pointers + 2 * (i + 1) || !cells.insert(found.at).second ||
        !cell(page, found.at, found.row, found.end, found.claims, 0) || (fits && !fits(found.row)))
      break;
    rows.push_back(std::move(found));
  }
  // The header's place of its cells, when it agrees with its count; else
  // past the pointers that led to cells.
  const std::size_t count = bigEndian(bytesAt(page, head + 3), 2);
  std::size_t content =
      contentStart(page, head, pointers + 2 * std::max(count, rows.size()), usable_);
  if (content == 0) content = pointers + 2 * rows.size();
  for (PlacedRow& found : scanCells(page, head, content, fits)) {
    if (std::none_of(rows.begin(), rows.end(), [&](const PlacedRow& taken) {
          return taken.at < found.end && found.at < taken.end;
        }))
      rows.push_back(std::move(found));
  }
  return rows;
}

std::vector<PageReader::PlacedRow> PageReader::scanCells(const std::string& page, std::size_t head,
                                                         std::size_t content, const RowTest& fits) {
  // The free blocks, when their list is one SQLite could have written.
  std::map<std::size_t, std::size_t> free;
  if (!freeBlocks(page, head, content, free)) free.clear();
  std::vector<PlacedRow> rows;
  for (std::size_t at = content; at < usable_;) {
    if (const auto next = free.upper_bound(at);
        next != free.begin() && std::prev(next)->second > at) {
      at = std::prev(next)->second;
      continue;
    }
    PlacedRow found;
    found.at = at;
    if (!cell(page, at, found.row, found.end, found.claims, 0) || (fits && !fits(found.row))) {
      ++at;
      continue;
    }
    at = found.end;
    rows.push_back(std::move(found));
  }
  return rows;
}

bool PageReader::leafRows(std::uint32_t number, const std::string& page, const RowTest& fits,
                          std::size_t columns, std::vector<PageRow>& rows, PagesRead& read) {
  const std::size_t head = number == 1 ? 100 : 0;
  const unsigned char type = page[head];
  if (type == kInteriorTable || type == kInteriorIndex || type == kLeafIndex) return false;
  const std::size_t cells = bigEndian(bytesAt(page, head + 3), 2);
  const std::size_t pointers = head + 8;
  const bool sound = type == kLeafTable && pointers + 2 * cells <= usable_;
  if (!sound) {
    read.whole = false;
    ++read.damagedPages;
    read.damagedLeaves.push_back(number);
    read.countedLeaves.insert(number);
    std::vector<PlacedRow> found = rowsByCells(page, head, fits);
    for (const PlacedRow& cell : found) used_.insert(cell.claims.begin(), cell.claims.end());
    rows = inNumberOrder(std::move(found));
    return true;
  }
  std::vector<PlacedRow> pointed;
  // The cells whose record could not be read.
  PagesRead failed;
  std::size_t covered = 0;
  bool sized = true;  // every cell's size known
  // A cell pointer no sound page holds, or a cell damaged on the page.
  bool damaged = false;
  // SQLite reads a cell pointer within the page, wherever it points: so is
  // it read here, the page damaged.
  const std::size_t within = (pageSize_ & (pageSize_ - 1)) == 0 ? pageSize_ - 1 : 0xFFFF;
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t pointer = bigEndian(bytesAt(page, pointers + 2 * i), 2);
    PlacedRow found;
    found.at = pointer & within;
    damaged = damaged || found.at != pointer || found.at < pointers + 2 * cells;
    CellRead read;
    if (cell(page, found.at, found.row, found.end, found.claims, columns, &read)) {
      covered += found.end - found.at;
      pointed.push_back(std::move(found));
      continue;
    }
    // A cell whose overflow page was lost is whole on its own page.
    damaged = damaged || !read.chainLost;
    // A cell whose record or overflow pages are lost still has its size.
    if (read.numbered && found.end > found.at && found.end <= usable_) {
      covered += found.end - found.at;
    } else {
      sized = false;
    }
    // Its number is its own when the cell is whole on its page (its
    // overflow page lost); read from damaged bytes, it is any number.
    if (read.chainLost) {
      failed.lost.push_back({found.row.rowid, number, std::move(read.chain)});
    } else {
      ++failed.lostUnnumbered;
    }
  }
  // The cells of a sound page, its free blocks and its fragments fill its
  // content area. When they do not, its header lost count of cells (a
  // damaged count, a damaged cell pointer): it is read by its cells.
  const bool byCells = !sized || !spaceAccounted(page, head, covered);
  PagesRead lost;
  if (byCells) {
    read.whole = false;
    ++read.damagedPages;
    read.countedLeaves.insert(number);
    mergeByCells(page, head, cells, fits, pointed, rows, lost);
  } else {
    for (PlacedRow& found : pointed) {
      used_.insert(found.claims.begin(), found.claims.end());
      rows.push_back(std::move(found.row));
    }
    lost = std::move(failed);
  }
  if (byCells || damaged) read.damagedLeaves.push_back(number);
  read.whole = read.whole && lost.lost.empty() && lost.lostUnnumbered == 0;
  read.lost.insert(read.lost.end(), std::make_move_iterator(lost.lost.begin()),
                   std::make_move_iterator(lost.lost.end()));
  read.lostUnnumbered += lost.lostUnnumbered;
  return true;
}

void PageReader::mergeByCells(const std::string& page, std::size_t head, std::size_t cells,
                              const RowTest& fits, std::vector<PlacedRow>& pointed,
                              std::vector<PageRow>& rows, PagesRead& lost) {
  const std::size_t pointersEnd = head + 8 + 2 * cells;
  std::size_t content = contentStart(page, head, pointersEnd, usable_);
  if (content == 0) content = pointersEnd;
  std::vector<PlacedRow> found = scanCells(page, head, content, fits);
  const std::size_t scanned = found.size();
  const auto overlapsFound = [&found](std::size_t at, std::size_t end) {
    return std::any_of(found.begin(), found.end(),
                       [&](const PlacedRow& cell) { return cell.at < end && at < cell.end; });
  };
  std::vector<PageRow> strays;
  for (PlacedRow& cell : pointed) {
    const auto same = std::find_if(found.begin(), found.begin() + scanned,
                                   [&](const PlacedRow& other) { return other.at == cell.at; });
    if (same != found.begin() + scanned) {
      *same = std::move(cell);  // as SQLite reads it
    } else if (cell.at >= content && cell.end <= usable_ && !overlapsFound(cell.at, cell.end)) {
      // A cell the scan could not read whole, or of another layout.
      found.push_back(std::move(cell));
    } else {
      cell.row.stray = true;
      strays.push_back(std::move(cell.row));
    }
  }
  // Each cell the page counts that none found is lost, unnumbered: what
  // a pointer leads to on a damaged page may give any number.
  if (cells > found.size()) lost.lostUnnumbered += static_cast<std::int64_t>(cells - found.size());
  for (const PlacedRow& cell : found) used_.insert(cell.claims.begin(), cell.claims.end());
  rows = inNumberOrder(std::move(found));
  // A stray row numbered as a cell of the page is not that row.
  std::set<std::int64_t> numbers;
  for (const PageRow& row : rows) numbers.insert(row.rowid);
  for (PageRow& row : strays) {
    if (numbers.insert(row.rowid).second) rows.push_back(std::move(row));
  }
}

bool PageReader::spaceAccounted(const std::string& page, std::size_t head,
                                std::size_t covered) const {
  std::size_t content = bigEndian(bytesAt(page, head + 5), 2);
  if (content == 0) content = 65536;
  if (content > usable_) return false;
  std::map<std::size_t, std::size_t> blocks;
  if (!freeBlocks(page, head, content, blocks)) return false;
  std::size_t free = static_cast<unsigned char>(page[head + 7]);
  for (const auto& [at, end] : blocks) free += end - at;
  return covered + free == usable_ - content;
}

bool PageReader::freeBlocks(const std::string& page, std::size_t head, std::size_t content,
                            std::map<std::size_t, std::size_t>& blocks) const {
  for (std::size_t block = bigEndian(bytesAt(page, head + 1), 2); block != 0;) {
    if (block < content || block + 4 > usable_) return false;
    const std::size_t end = block + bigEndian(bytesAt(page, block + 2), 2);
    if (end < block + 4 || end > usable_) return false;
    blocks[block] = end;
    const std::size_t next = bigEndian(bytesAt(page, block), 2);
    if (next != 0 && next <= block) return false;  // free blocks go up the page
    block = next;
  }
  return true;
}

void PageReader::walk(std::uint32_t number, int depth, const std::function<void(PageRow&&)>& onRow,
                      const RowTest& fits, std::size_t columns, PagesRead& read) {
  std::string page;
  if (number == 0 || depth > kDeepest || used_.count(number)) {
    read.whole = false;
    ++read.damagedPages;
    return;
  }
  if (!readPage(number, page)) {
    read.whole = false;
    ++read.missingPages;
    return;
  }
  used_.insert(number);
  const std::size_t head = number == 1 ? 100 : 0;
  if (page[head] == kInteriorTable) {
    const std::size_t cells = bigEndian(bytesAt(page, head + 3), 2);
    const std::size_t pointers = head + 12;
    // Below a damaged interior page the leaves are read as pages no tree
    // reaches.
    if (pointers + 2 * cells > usable_) {
      read.whole = false;
      ++read.damagedPages;
      return;
    }
    for (std::size_t i = 0; i < cells; ++i) {
      const std::size_t at = bigEndian(bytesAt(page, pointers + 2 * i), 2);
      if (at >= pointers + 2 * cells && at + 4 <= usable_) {
        walk(bigEndian(bytesAt(page, at), 4), depth + 1, onRow, fits, columns, read);
      } else {
        read.whole = false;
        ++read.damagedPages;
      }
    }
    walk(bigEndian(bytesAt(page, head + 8), 4), depth + 1, onRow, fits, columns, read);
    return;
  }
  std::vector<PageRow> rows;
  if (!leafRows(number, page, fits, columns, rows, read)) {
    read.whole = false;
    ++read.damagedPages;
    return;
  }
  for (PageRow& row : rows) {
    row.page = number;
    onRow(std::move(row));
  }
}

PagesRead PageReader::tableRows(std::uint32_t root, const std::function<void(PageRow&&)>& onRow,
                                const RowTest& fits, std::size_t columns) {
  PagesRead read;
  walk(root, 0, onRow, fits, columns, read);
  return read;
}

PagesRead PageReader::peekRows(std::uint32_t root, const std::function<void(PageRow&&)>& onRow) {
  const std::set<std::uint32_t> before = used_;
  PagesRead read = tableRows(root, onRow);
  used_ = before;
  return read;
}

void PageReader::orphanRows(const PageRows& onPage, const RowTest& fits) {
  std::string page;
  // The pages each interior page no walk reached names: a table's, to know
  // the trees; an index's, to know its pages.
  for (std::uint32_t number = 1; number <= pages_; ++number) {
    const std::size_t head = number == 1 ? 100 : 0;
    if (used_.count(number) || !readPage(number, page)) continue;
    const bool ofTable = page[head] == kInteriorTable;
    if (!ofTable && page[head] != kInteriorIndex) continue;
    const std::size_t cells = bigEndian(bytesAt(page, head + 3), 2);
    const std::size_t pointers = head + 12;
    if (pointers + 2 * cells > usable_) continue;
    const auto names = [&](std::uint32_t child) {
      if (ofTable) {
        parents_.emplace(child, number);
      } else {
        indexPages_.insert(child);
      }
    };
    for (std::size_t i = 0; i < cells; ++i) {
      const std::size_t at = bigEndian(bytesAt(page, pointers + 2 * i), 2);
      if (at >= pointers + 2 * cells && at + 4 <= usable_) names(bigEndian(bytesAt(page, at), 4));
    }
    names(bigEndian(bytesAt(page, head + 8), 4));
  }
  for (std::uint32_t number = 1; number <= pages_; ++number) {
    if (used_.count(number)) continue;
    if (!readPage(number, page)) {
      damaged_.insert(number);
      continue;
    }
    used_.insert(number);
    std::vector<PageRow> rows;
    PagesRead read;
    const bool leaf = leafRows(number, page, fits, 0, rows, read);
    if (leaf && read.damagedPages > 0) damaged_.insert(number);
    // No tree leads SQLite to a stray row here: it is none of the page's.
    std::erase_if(rows, [](const PageRow& row) { return row.stray; });
    // A cell of a page read by its cells that fits no layout asked for, and
    // is not numbered as a record (a record's first value is empty, its
    // number standing in its place), holds no record the repair can keep:
    // it is counted lost (a row of SQLite's bookkeeping among them).
    if (read.damagedPages > 0 && fits) {
      read.lostUnnumbered += std::count_if(rows.begin(), rows.end(), [&](const PageRow& row) {
        return !fits(row) && row.values[0].kind != PageValue::Null;
      });
    }
    if (!leaf || (rows.empty() && read.lost.empty() && read.lostUnnumbered == 0)) continue;
    for (PageRow& row : rows) row.page = number;
    onPage(std::move(rows), read);
  }
}

bool PageReader::damagedPagesHeldNoRow() const {
  // A page a table's interior page names that the file does not hold.
  for (const auto& [child, parent] : parents_) {
    if (child == 0 || child > pages_) return false;
  }
  return std::all_of(damaged_.begin(), damaged_.end(), [&](std::uint32_t number) {
    return number == 1 || indexPages_.count(number) > 0;
  });
}

std::uint32_t PageReader::treeOf(std::uint32_t page) const {
  for (int depth = 0; depth < kDeepest; ++depth) {
    const auto parent = parents_.find(page);
    if (parent == parents_.end()) break;
    page = parent->second;
  }
  return page;
}

std::vector<PageSchemaEntry> PageReader::schema() {
  std::vector<PageSchemaEntry> out;
  tableRows(1, [&](PageRow&& row) {
    if (row.values.size() < 5) return;
    PageSchemaEntry e;
    e.type = row.values[0].bytes;
    e.name = row.values[1].bytes;
    e.table = row.values[2].bytes;
    e.root = row.values[3].kind == PageValue::Integer
                 ? static_cast<std::uint32_t>(row.values[3].integer)
                 : 0;
    e.sql = row.values[4].bytes;
    out.push_back(std::move(e));
  });
  return out;
}

}  // namespace rt
