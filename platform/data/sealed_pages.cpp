/*
 * Reads a sealed database file page by page, outside SQLite. open finds the page size from the
 * file, and unseal opens one page in place under its page number; the other methods build on these
 * two. header gives page 1's first 100 bytes, or a header rebuilt from the file's geometry when
 * page 1 will not open. pagesFailing counts the pages that do not open, and unsealMoved finds
 * pages that open only under another page's number. open must succeed first, since every read uses
 * pageSize_.
 */
#include "platform/data/sealed_pages.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

namespace rt {

namespace {

constexpr std::size_t kHeaderBytes = 100;

void putBigEndian(std::string& s, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    s[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace

bool SealedPages::open(const std::filesystem::path& file) {
  file_ = file;
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(file, ec);
  const int size = crypt::sealedPageSize(
      cipher_, ec ? 0 : static_cast<std::int64_t>(length),
      [&](std::int64_t offset, unsigned char* out, int n) {
        // Clearing the stream state first lets a later seek work after an earlier read hit the
        // end.
        in.clear();
        return static_cast<bool>(in.seekg(offset).read(reinterpret_cast<char*>(out), n));
      });
  pageSize_ = static_cast<std::uint32_t>(size);
  // A page size of 0 means none could be found, and open fails.
  return size != 0;
}

bool SealedPages::unseal(std::uint32_t number, std::string& page) {
  return page.size() == pageSize_ && cipher_.open(reinterpret_cast<unsigned char*>(page.data()),
                                                  static_cast<int>(pageSize_), number);
}

FileHeader SealedPages::header() {
  FileHeader out;
  out.pageSize = pageSize_;
  out.reserved = crypt::kPageReserve;
  std::string first(pageSize_, '\0');
  std::ifstream in(file_, std::ios::binary);
  if (in.read(first.data(), static_cast<std::streamsize>(first.size())) && unseal(1, first)) {
    out.bytes = first.substr(0, kHeaderBytes);
    return out;
  }
  // Page 1 lost: a header of the geometry alone, its counters at zero, no
  // free list (its pages are read as pages no tree reaches).
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(file_, ec);
  std::string h(kHeaderBytes, '\0');
  std::memcpy(h.data(), "SQLite format 3", 16);
  // The header's two-byte field cannot hold 65536, so that size is written as 1. The page count is
  // the file's length in whole pages.
  putBigEndian(h, 16, pageSize_ == 65536 ? 1 : pageSize_, 2);
  h[18] = 1;  // rollback journal
  h[19] = 1;
  h[20] = static_cast<char>(crypt::kPageReserve);
  h[21] = 64;  // the payload fractions SQLite requires
  h[22] = 32;
  h[23] = 32;
  putBigEndian(h, 28, ec ? 0 : static_cast<std::uint32_t>(length / pageSize_), 4);
  putBigEndian(h, 44, 4, 4);            // schema format
  putBigEndian(h, 56, SQLITE_UTF8, 4);  // text encoding
  putBigEndian(h, 96, SQLITE_VERSION_NUMBER, 4);
  out.bytes = h;
  out.rebuilt = true;
  return out;
}

std::uint32_t SealedPages::pagesFailing() {
  std::ifstream in(file_, std::ios::binary);
  std::string page(pageSize_, '\0');
  std::uint32_t failing = 0;
  for (std::uint32_t number = 1; in.read(page.data(), static_cast<std::streamsize>(page.size()));
       ++number) {
    if (!unseal(number, page)) ++failing;
  }
  // Trailing bytes short of a full page count as one more failing page.
  if (in.gcount() > 0) ++failing;  // a page cut short
  return failing;
}

bool SealedPages::unsealMoved(std::uint32_t number, std::string& page) {
  if (!movesFound_) {
    movesFound_ = true;
    // The pages failing at their own place, but for pages of zeros (never
    // a sealed page).
    std::map<std::uint32_t, std::string> failing;
    std::ifstream in(file_, std::ios::binary);
    std::string read(pageSize_, '\0');
    for (std::uint32_t at = 1; in.read(read.data(), static_cast<std::streamsize>(read.size()));
         ++at) {
      std::string opened = read;
      if (unseal(at, opened) || read.find_first_not_of('\0') == std::string::npos) continue;
      // More failing pages than kMostTried makes the search give up. Since movesFound_ is already
      // set, every later call also answers false.
      if (failing.size() == kMostTried) return false;
      failing.emplace(at, read);
    }
    // Each failing page's bytes are tried under every other failing page's number not yet claimed,
    // and the first number they open under claims them. For example, if page 7's bytes lie at 9,
    // they open as 7 and are kept for 7.
    for (const auto& [at, bytes] : failing) {
      for (const auto& [own, unused] : failing) {
        std::string opened = bytes;
        if (own != at && !moved_.count(own) && unseal(own, opened)) {
          moved_.emplace(own, bytes);
          break;
        }
      }
    }
  }
  const auto found = moved_.find(number);
  if (found == moved_.end()) return false;
  // A copy is opened, so the kept bytes stay sealed for the next call.
  page = found->second;
  return unseal(number, page);
}

}  // namespace rt
