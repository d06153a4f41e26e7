/*
 * Reads a sealed data file page by page through a reader factory, so each pass over the file gets
 * its own ByteReader. Both open overloads set that factory and the length, then findPageSize asks
 * crypt::sealedPageSize for the page size, and zero makes open fail. readPageWith fetches a page's
 * raw bytes and unseal checks and decrypts them in place. header and unsealMoved build on those
 * two, and unsealMoved caches its search in moved_.
 */
#include "platform/repair/sealed_pages.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace rt {

namespace {

constexpr std::size_t kHeaderBytes = 100;

// Writes the low `bytes` bytes of value, most significant first: 4096 with bytes 2 puts 0x10 then
// 0x00. s must already hold at + bytes bytes.
void putBigEndian(std::string& s, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    s[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace

bool SealedPages::open(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uintmax_t length = std::filesystem::file_size(file, ec);
  // Each pass opens its own stream, so passes never share a seek position. clear() lets a seek
  // work after an earlier failed read.
  reader_ = [file]() -> crypt::ByteReader {
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    return [in](std::int64_t offset, unsigned char* out, int n) {
      in->clear();
      return static_cast<bool>(in->seekg(offset).read(reinterpret_cast<char*>(out), n));
    };
  };
  // A size that cannot be read gives length 0, so readPageWith accepts no page.
  length_ = ec ? 0 : static_cast<std::int64_t>(length);
  return findPageSize();
}

bool SealedPages::open(std::int64_t length, crypt::ByteReader read) {
  // Every pass is handed the same reader.
  reader_ = [read = std::move(read)] { return read; };
  length_ = std::max<std::int64_t>(length, 0);
  return findPageSize();
}

bool SealedPages::findPageSize() {
  // moved_ was found at the old page size, so a new size clears it and allows a new search.
  movesFound_ = false;
  moved_.clear();
  pageSize_ = static_cast<std::uint32_t>(crypt::sealedPageSize(cipher_, length_, reader_()));
  return pageSize_ != 0;
}

bool SealedPages::readPage(std::uint32_t number, std::string& page) {
  return readPageWith(reader_(), number, page);
}

bool SealedPages::readPageWith(const crypt::ByteReader& read, std::uint32_t number,
                               std::string& page) {
  page.assign(pageSize_, '\0');
  // Page 3 at size 4096 starts at 8192. A page whose end passes length_ is refused, so a cut-short
  // tail page is never read.
  const std::int64_t at = static_cast<std::int64_t>(number - 1) * pageSize_;
  return pageSize_ > 0 && at + pageSize_ <= length_ &&
         read(at, reinterpret_cast<unsigned char*>(page.data()), static_cast<int>(pageSize_));
}

bool SealedPages::unseal(std::uint32_t number, std::string& page) {
  return page.size() == pageSize_ && cipher_.open(reinterpret_cast<unsigned char*>(page.data()),
                                                  static_cast<int>(pageSize_), number);
}

FileHeader SealedPages::header() {
  FileHeader out;
  out.pageSize = pageSize_;
  out.reserved = crypt::kPageReserve;
  std::string first;
  if (readPage(1, first) && unseal(1, first)) {
    out.bytes = first.substr(0, kHeaderBytes);
    return out;
  }
  // Page 1 lost: a header of the geometry alone, its counters at zero, no
  // free list (its pages are read as pages no tree reaches).
  std::string h(kHeaderBytes, '\0');
  std::memcpy(h.data(), "SQLite format 3", 16);
  // The size field holds 1 for 65536, which does not fit two bytes.
  putBigEndian(h, 16, pageSize_ == 65536 ? 1 : pageSize_, 2);
  h[18] = 1;  // rollback journal
  h[19] = 1;
  h[20] = static_cast<char>(crypt::kPageReserve);
  h[21] = 64;  // the payload fractions SQLite requires
  h[22] = 32;
  h[23] = 32;
  // Counts whole pages only, so trailing partial bytes are dropped.
  putBigEndian(h, 28, static_cast<std::uint32_t>(length_ / pageSize_), 4);
  putBigEndian(h, 44, 4, 4);            // schema format
  putBigEndian(h, 56, SQLITE_UTF8, 4);  // text encoding
  putBigEndian(h, 96, SQLITE_VERSION_NUMBER, 4);
  out.bytes = h;
  out.rebuilt = true;
  return out;
}

std::uint32_t SealedPages::pagesFailing() {
  if (pageSize_ == 0) return 0;
  const crypt::ByteReader read = reader_();
  std::string page;
  std::uint32_t failing = 0;
  std::uint32_t number = 1;
  for (; readPageWith(read, number, page); ++number) {
    if (!unseal(number, page)) ++failing;
  }
  // a page cut short
  if (static_cast<std::int64_t>(number - 1) * pageSize_ < length_) ++failing;
  return failing;
}

bool SealedPages::unsealMoved(std::uint32_t number, std::string& page) {
  if (!movesFound_) {
    movesFound_ = true;
    // The pages failing at their own place, but for pages of zeros (never
    // a sealed page).
    std::map<std::uint32_t, std::string> failing;
    const crypt::ByteReader reader = reader_();
    std::string read;
    for (std::uint32_t at = 1; readPageWith(reader, at, read); ++at) {
      std::string opened = read;
      if (unseal(at, opened) || read.find_first_not_of('\0') == std::string::npos) continue;
      // Too many failing pages returns with moved_ empty. Because movesFound_ is already set,
      // later calls return false without searching again.
      if (failing.size() == kMostTried) return false;
      failing.emplace(at, read);
    }
    for (const auto& [at, bytes] : failing) {
      for (const auto& [own, unused] : failing) {
        std::string opened = bytes;
        // The first number a page opens under, and not yet claimed, takes it, so each number gets
        // at most one page.
        if (own != at && !moved_.count(own) && unseal(own, opened)) {
          moved_.emplace(own, bytes);
          break;
        }
      }
    }
  }
  const auto found = moved_.find(number);
  if (found == moved_.end()) return false;
  page = found->second;
  // moved_ keeps raw bytes, so each call decrypts a fresh copy.
  return unseal(number, page);
}

}  // namespace rt
