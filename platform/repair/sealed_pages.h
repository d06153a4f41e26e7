#pragma once
// The pages of a sealed (owner-password) data file as a repair reads them:
// each checked and decrypted on its own, so a damaged page (page 1 among
// them) hides only itself. The page size is the one at which page 1, or
// else the first page the key opens, is authentic.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/data/crypt_cipher.h"
#include "platform/repair/file_header.h"

namespace rt {

class SealedPages {
 public:
  explicit SealedPages(const crypt::CipherKeys& keys) : cipher_(keys) {}

  // False when no page of the file is authentic under the key: another key,
  // another format.
  bool open(const std::filesystem::path& file);
  // The same for a file `length` bytes long read through `read` (a
  // descriptor that keeps the file's locks, which closing any other one of
  // the file would drop), which must outlive the reads.
  bool open(std::int64_t length, crypt::ByteReader read);

  // Checks and decrypts, in place, page `number` as read from the file;
  // false when it fails its check.
  bool unseal(std::uint32_t number, std::string& page);

  // The header SQLite and the page reader are shown: page 1's own when it
  // opens, else one of the file's geometry (rebuilt).
  FileHeader header();

  // How many of the file's pages fail their check.
  std::uint32_t pagesFailing();

  // Page `number` when it stands at another place of the file (a write
  // that went to another page, two pages that traded places): among the
  // pages that fail their check at their own place, the one that is
  // authentic as page `number`, checked and decrypted into `page`; false
  // when none is. Pages that fail are tried against each other's numbers
  // (up to kMostTried of them; a file with more is not searched).
  bool unsealMoved(std::uint32_t number, std::string& page);
  // Each is tried at the others' places: at most 64 x 63 unseals.
  static constexpr std::size_t kMostTried = 64;

 private:
  bool findPageSize();
  // The page `number` as it stands in the file; false when the file does
  // not hold it whole.
  bool readPage(std::uint32_t number, std::string& page);
  bool readPageWith(const crypt::ByteReader& read, std::uint32_t number, std::string& page);

  // A reader of the file's bytes for one pass over them.
  std::function<crypt::ByteReader()> reader_;
  std::int64_t length_ = 0;
  crypt::PageCipher cipher_;
  std::uint32_t pageSize_ = 0;
  bool movesFound_ = false;
  std::map<std::uint32_t, std::string> moved_;  // by its own number, as it stands
};

}  // namespace rt
