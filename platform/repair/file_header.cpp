#include "platform/repair/file_header.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/data/page_bytes.h"

namespace rt {
namespace {

constexpr std::uint32_t kSmallestPage = 512;
constexpr std::uint32_t kLargestPage = 65536;
constexpr std::uint32_t kMostReserved = 255;  // the header keeps it in one byte
constexpr std::uint32_t kLeastUsable = 480;   // of a page, as SQLite requires
constexpr std::size_t kHeaderBytes = 100;

using page_bytes::bigEndian;
using page_bytes::varint;

void putBigEndian(std::string& s, std::size_t at, std::uint32_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8)
    s[at + static_cast<std::size_t>(i)] = static_cast<char>(v & 0xFF);
}

// How pages read at one candidate size: how many are sound b-tree pages, and
// how far into its page the furthest cell or free block of any reaches.
struct Tally {
  std::int64_t sound = 0;
  std::uint32_t reach = 0;
};

// Whether the `size` bytes at `p` are a sound b-tree page (its header at
// `head`: 100 on page 1): a known page type, its cell pointers and free
// blocks inside the page and its content area. `reach` receives the end of
// its furthest cell whose length is known whatever the reserved bytes (a
// cell of an interior page, one whose payload stays on the page), or of its
// furthest free block; an empty page's content area starts at the end of
// the space it uses.
bool soundPage(const unsigned char* p, std::uint32_t size, std::size_t head, std::uint32_t& reach) {
  const unsigned char type = p[head];
  const bool interior = type == 0x02 || type == 0x05;
  if (!interior && type != 0x0A && type != 0x0D) return false;
  const std::size_t pointers = head + (interior ? 12 : 8);
  const std::size_t cells = bigEndian(p + head + 3, 2);
  std::size_t content = bigEndian(p + head + 5, 2);
  if (content == 0) content = 65536;
  const std::size_t contentStart = pointers + 2 * cells;
  if (contentStart > size || content < contentStart || content > size) return false;
  reach = cells == 0 ? static_cast<std::uint32_t>(content) : 0;
  // A payload this short stays on its page at any reserved size.
  const std::uint64_t localTable = size - kMostReserved - 35;
  const std::uint64_t localIndex = (size - kMostReserved - 12) * 64 / 255 - 23;
  for (std::size_t i = 0; i < cells; ++i) {
    std::size_t at = bigEndian(p + pointers + 2 * i, 2);
    if (at < content || at >= size) return false;
    std::uint64_t length = 0, rowid = 0;
    bool measured = false;
    if (interior) at += 4;
    if (type == 0x05) {
      measured = varint(p, at, size, rowid);
      length = 0;
    } else if (varint(p, at, size, length)) {
      measured =
          type == 0x0D ? varint(p, at, size, rowid) && length <= localTable : length <= localIndex;
    }
    if (!measured) continue;
    if (at + length > size) return false;
    reach = std::max(reach, static_cast<std::uint32_t>(at + length));
  }
  for (std::size_t block = bigEndian(p + head + 1, 2), n = 0; block != 0; ++n) {
    if (block < content || block + 4 > size || n > size / 4) return false;
    const std::size_t length = bigEndian(p + block + 2, 2);
    const std::size_t next = bigEndian(p + block, 2);
    if (length < 4 || block + length > size || (next != 0 && next <= block + length)) return false;
    reach = std::max(reach, static_cast<std::uint32_t>(block + length));
    block = next;
  }
  return true;
}

// Every candidate page size, tallied over the file read once.
std::array<Tally, 8> tallyPageSizes(std::int64_t length, const crypt::ByteReader& read) {
  std::array<Tally, 8> tallies{};
  std::vector<unsigned char> block(kLargestPage);
  for (std::int64_t start = 0; start < length; start += kLargestPage) {
    const int got = static_cast<int>(std::min<std::int64_t>(kLargestPage, length - start));
    if (!read(start, block.data(), got)) break;
    for (std::size_t k = 0; k < tallies.size(); ++k) {
      const std::uint32_t size = kSmallestPage << k;
      for (std::size_t at = 0; at + size <= static_cast<std::size_t>(got); at += size) {
        std::uint32_t reach = 0;
        if (!soundPage(block.data() + at, size, start + at == 0 ? kHeaderBytes : 0, reach))
          continue;
        ++tallies[k].sound;
        tallies[k].reach = std::max(tallies[k].reach, reach);
      }
    }
  }
  return tallies;
}

std::uint32_t headerPageSize(const std::string& header) {
  const auto* p = reinterpret_cast<const unsigned char*>(header.data());
  const std::uint32_t size = bigEndian(p + 16, 2);
  const std::uint32_t bytes = size == 1 ? kLargestPage : size;
  return bytes >= kSmallestPage && bytes <= kLargestPage && (bytes & (bytes - 1)) == 0 ? bytes : 0;
}

}  // namespace

bool readFileHeader(const std::filesystem::path& file, FileHeader& out) {
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  return !ec && in &&
         readFileHeader(
             static_cast<std::int64_t>(length),
             [&in](std::int64_t offset, unsigned char* out, int n) {
               in.clear();
               return static_cast<bool>(in.seekg(offset).read(reinterpret_cast<char*>(out), n));
             },
             out);
}

bool readFileHeader(std::int64_t length, const crypt::ByteReader& read, FileHeader& out) {
  std::string header(kHeaderBytes, '\0');
  if (length < static_cast<std::int64_t>(kHeaderBytes) ||
      !read(0, reinterpret_cast<unsigned char*>(header.data()), kHeaderBytes))
    return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
  const std::array<Tally, 8> tallies = tallyPageSizes(length, read);
  // The page size at which most pages are sound b-tree pages whose cells
  // reach the end of the space a page uses: at a larger size every other
  // page start is missed and nothing reaches past the true size; at a
  // smaller one cells lie past the page end. On a tie the header's own.
  const std::uint32_t said = headerPageSize(header);
  std::uint32_t size = 0;
  Tally best;
  for (std::size_t k = 0; k < tallies.size(); ++k) {
    const std::uint32_t candidate = kSmallestPage << k;
    const Tally& t = tallies[k];
    if (t.sound == 0 || t.reach + kMostReserved < candidate || t.reach < kLeastUsable) continue;
    if (t.sound > best.sound || (t.sound == best.sound && candidate == said)) {
      best = t;
      size = candidate;
    }
  }
  const std::uint32_t saidReserved = bytes[20];
  std::uint32_t reserved = saidReserved;
  if (size == 0) {
    // Nothing on the pages to go by: the header's word, when it has one.
    size = said;
    if (size == 0) return false;
    if (size - reserved < kLeastUsable) reserved = 0;
  } else if (best.reach + saidReserved > size) {
    // Cells lie in what the header says each page reserves: the space a
    // page uses ends where the furthest of them ends.
    reserved = size - best.reach;
  }
  std::string rebuilt = header;
  std::memcpy(rebuilt.data(), "SQLite format 3", 16);
  putBigEndian(rebuilt, 16, size == kLargestPage ? 1 : size, 2);
  // File format versions: 1 (rollback journal) or 2 (WAL).
  for (std::size_t at : {18u, 19u}) {
    if (bytes[at] != 1 && bytes[at] != 2) rebuilt[at] = 1;
  }
  rebuilt[20] = static_cast<char>(reserved);
  // The payload fractions SQLite requires.
  rebuilt[21] = 64;
  rebuilt[22] = 32;
  rebuilt[23] = 32;
  const std::uint32_t pages = static_cast<std::uint32_t>(length / size);
  const std::uint32_t trunk = bigEndian(bytes + 32, 4), free = bigEndian(bytes + 36, 4);
  if (trunk > pages || free > pages || (trunk == 0) != (free == 0)) {
    // A free list that cannot be: none (its pages are read as pages no
    // tree reaches, which hold nothing once freed).
    putBigEndian(rebuilt, 32, 0, 4);
    putBigEndian(rebuilt, 36, 0, 4);
  }
  if (bigEndian(bytes + 44, 4) > 4) putBigEndian(rebuilt, 44, 4, 4);  // schema format
  if (bigEndian(bytes + 52, 4) > pages) {
    // The largest root of an auto-vacuumed file, and its incremental mode.
    putBigEndian(rebuilt, 52, 0, 4);
    putBigEndian(rebuilt, 64, 0, 4);
  }
  if (bigEndian(bytes + 56, 4) > 3) putBigEndian(rebuilt, 56, SQLITE_UTF8, 4);
  out.bytes = rebuilt;
  out.pageSize = size;
  out.reserved = reserved;
  out.rebuilt = rebuilt != header;
  return true;
}

}  // namespace rt
