#pragma once
// The first 100 bytes of a plain data file, SQLite's header, as its pages
// show it should read. A damaged header (its text, its page size, the bytes
// each page reserves, a field out of SQLite's range, the whole header or
// page 1 gone) hides every page behind it: SQLite then opens nothing. The
// pages themselves still tell the geometry: at the right page size the
// b-tree pages start on its boundaries and their cells reach the end of the
// space each page uses, at any other size they do not. A sound header reads
// as it is; fields a damage put out of range are rebuilt from the pages,
// the others kept.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/data/crypt_cipher.h"

namespace rt {

struct FileHeader {
  std::string bytes;  // the 100 bytes SQLite is to read
  std::uint32_t pageSize = 0;
  std::uint32_t reserved = 0;  // bytes at the end of each page no cell uses
  bool rebuilt = false;        // `bytes` differ from the file's own
};

// False when the file is shorter than a header, or when neither its header
// nor its pages show a page size (it holds no SQLite pages).
bool readFileHeader(const std::filesystem::path& file, FileHeader& out);
// The same for a file `length` bytes long read through `read`.
bool readFileHeader(std::int64_t length, const crypt::ByteReader& read, FileHeader& out);

}  // namespace rt
