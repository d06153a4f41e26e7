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
  // No bytes at all: SQLite reads every column as empty (its default).
  misshapen = record.empty();
  if (record.empty()) return true;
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
  return true;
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

// A cell's payload, with the pages it overflows into; `end` is the offset
// past the cell's part on its own page. False when it could not be read
// whole: `out` holds what could be, the part on its page as far as the page
// goes, and the overflow pages that could be read; `cell.chainLost` when
// the part on its page was whole and an overflow page could not be read.
// `cell.oddEnd` when its
// last overflow page names a next one, as no page of a chain SQLite wrote
// does (a page of a tree put in its place): SQLite reads the payload all the
// same, and the page is left to be read as what it is.
bool PageReader::payload(const std::string& page, std::size_t at, std::uint64_t size,
                         std::string& out, std::size_t& end, std::vector<std::uint32_t>& overflow,
                         CellRead& cell) {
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
    if (std::find(overflow.begin(), overflow.end(), next) != overflow.end() ||
        !readPage(next, chain))
      return false;
    overflow.push_back(next);
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - out.size(), usable_ - 4));
    out.append(chain, 4, take);
    next = bigEndian(bytesAt(chain, 0), 4);
    // An overflow page starts with the number of the next one, none after
    // the last.
    if (out.size() < size && next > pages_) return false;
  }
  cell.chainLost = false;
  if (next != 0) {
    cell.oddEnd = true;
    overflow.pop_back();
  }
  return true;
}

bool PageReader::cell(const std::string& page, std::size_t at, PageRow& row, std::size_t& end,
                      std::vector<std::uint32_t>& overflow, std::size_t columns, CellRead* read) {
  CellRead own;
  CellRead& told = read ? *read : own;
  told = {};
  std::uint64_t size = 0, rowid = 0;
  if (!varint(page, at, usable_, size) || !varint(page, at, usable_, rowid)) return false;
  row.rowid = static_cast<std::int64_t>(rowid);
  told.numbered = true;
  if (size > std::uint64_t{pages_} * usable_ && columns == 0) return false;
  std::string record;
  row.values.clear();
  const bool whole = payload(page, at, size, record, end, overflow, told);
  if (!whole && columns == 0) return false;
  bool cut = false;
  if (!decodeRecord(record, row.values, row.misshapen, cut)) return false;
  // A chain that could not be read whole leads nowhere its row needs: it
  // claims no page.
  if (!whole) overflow.clear();
  // SQLite reads the columns it is asked for, no further, and no further
  // than the page on which a cell's part runs past its end.
  if (cut && (columns == 0 || row.values.size() < columns)) return false;
  told.chainLost = false;
  row.misshapen = row.misshapen || !whole || told.oddEnd;
  return true;
}

// By the cell pointers while each points past the pointers read so far, at
// a cell of its own that is well formed; when none does, by a scan of the
// page for well-formed cells, each one skipped whole once found.
std::vector<PageRow> PageReader::rowsByCells(const std::string& page, std::size_t head,
                                             const RowTest& fits) {
  std::vector<PageRow> rows;
  std::vector<std::uint32_t> overflow;
  auto take = [&](std::size_t at, std::size_t& end) {
    PageRow row;
    overflow.clear();
    if (!cell(page, at, row, end, overflow, 0) || (fits && !fits(row))) return false;
    used_.insert(overflow.begin(), overflow.end());
    rows.push_back(std::move(row));
    return true;
  };
  const std::size_t pointers = head + 8;
  std::set<std::size_t> cells;
  for (std::size_t i = 0; pointers + 2 * (i + 1) <= usable_; ++i) {
    const std::size_t at = bigEndian(bytesAt(page, pointers + 2 * i), 2);
    std::size_t end = 0;
    if (at < pointers + 2 * (i + 1) || !cells.insert(at).second || !take(at, end)) break;
  }
  if (!rows.empty()) return rows;
  for (std::size_t at = pointers; at < usable_;) {
    std::size_t end = 0;
    at = take(at, end) ? end : at + 1;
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
    rows = rowsByCells(page, head, fits);
    return true;
  }
  std::vector<std::uint32_t> overflow, claimed;
  std::size_t covered = 0;
  bool sized = true;  // every cell's size known
  // A cell pointer no sound page holds, or a cell damaged on the page.
  bool damaged = false;
  PagesRead lost;
  // SQLite reads a cell pointer within the page, wherever it points: so is
  // it read here, the page damaged.
  const std::size_t within = (pageSize_ & (pageSize_ - 1)) == 0 ? pageSize_ - 1 : 0xFFFF;
  for (std::size_t i = 0; i < cells; ++i) {
    const std::size_t pointer = bigEndian(bytesAt(page, pointers + 2 * i), 2);
    const std::size_t at = pointer & within;
    damaged = damaged || at != pointer || at < pointers + 2 * cells;
    PageRow row;
    std::size_t end = 0;
    CellRead read;
    overflow.clear();
    if (cell(page, at, row, end, overflow, columns, &read)) {
      claimed.insert(claimed.end(), overflow.begin(), overflow.end());
      covered += end - at;
      rows.push_back(std::move(row));
      continue;
    }
    lost.whole = false;
    // A cell whose overflow page was lost is whole on its own page.
    damaged = damaged || !read.chainLost;
    if (read.numbered) {
      lost.lost.push_back(row.rowid);
    } else {
      ++lost.lostUnnumbered;
    }
    // A cell whose record or overflow pages are lost still has its size.
    if (read.numbered && end > at && end <= usable_) {
      covered += end - at;
    } else {
      sized = false;
    }
  }
  // The cells of a sound page, its free blocks and its fragments fill its
  // content area. When they do not, its header lost count of cells (a
  // damaged count, a damaged cell pointer): it is read by its cells too, and
  // a cell found so is not lost.
  const bool byCells = !sized || !spaceAccounted(page, head, covered);
  if (byCells) {
    read.whole = false;
    ++read.damagedPages;
    read.countedLeaves.insert(number);
    std::set<std::int64_t> numbers;
    for (const PageRow& row : rows) numbers.insert(row.rowid);
    for (PageRow& row : rowsByCells(page, head, fits)) {
      if (!numbers.insert(row.rowid).second) continue;
      const auto was = std::find(lost.lost.begin(), lost.lost.end(), row.rowid);
      if (was != lost.lost.end()) {
        lost.lost.erase(was);
      } else if (lost.lostUnnumbered > 0) {
        --lost.lostUnnumbered;
      }
      rows.push_back(std::move(row));
    }
  }
  used_.insert(claimed.begin(), claimed.end());
  if (byCells || damaged) read.damagedLeaves.push_back(number);
  read.whole = read.whole && lost.whole;
  read.lost.insert(read.lost.end(), lost.lost.begin(), lost.lost.end());
  read.lostUnnumbered += lost.lostUnnumbered;
  return true;
}

bool PageReader::spaceAccounted(const std::string& page, std::size_t head,
                                std::size_t covered) const {
  std::size_t content = bigEndian(bytesAt(page, head + 5), 2);
  if (content == 0) content = 65536;
  if (content > usable_) return false;
  std::size_t free = static_cast<unsigned char>(page[head + 7]);
  for (std::size_t block = bigEndian(bytesAt(page, head + 1), 2); block != 0;) {
    if (block < content || block + 4 > usable_) return false;
    free += bigEndian(bytesAt(page, block + 2), 2);
    const std::size_t next = bigEndian(bytesAt(page, block), 2);
    if (next != 0 && next <= block) return false;  // free blocks go up the page
    block = next;
  }
  return covered + free == usable_ - content;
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
