// The header of a plain data file as its pages show it should read, from any
// bytes: a geometry SQLite accepts (a page size it knows, at least 480 bytes
// of each page in use, the fields it checks in range), a header SQLite then
// opens, the same header read again from a file that carries it (nothing
// left to rebuild), and a sound file's own header kept as it is (sound: SQLite
// reads it whole, and its fields hold values the format allows).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/data_file_checks.h"
#include "platform/repair/file_header.h"

namespace {

std::uint32_t bigEndian(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

void expectValid(const rt::FileHeader& h, std::size_t fileSize) {
  const std::string& b = h.bytes;
  const std::uint32_t size = h.pageSize;
  if (b.size() != 100 || std::memcmp(b.data(), "SQLite format 3", 16) != 0) std::abort();
  if (size < 512 || size > 65536 || (size & (size - 1)) != 0) std::abort();
  if (bigEndian(b, 16, 2) != (size == 65536 ? 1 : size)) std::abort();
  if (static_cast<unsigned char>(b[20]) != h.reserved || size - h.reserved < 480) std::abort();
  if (b[18] < 1 || b[18] > 2 || b[19] < 1 || b[19] > 2) std::abort();
  if (b[21] != 64 || b[22] != 32 || b[23] != 32) std::abort();
  const std::uint32_t pages = static_cast<std::uint32_t>(fileSize / size);
  const std::uint32_t trunk = bigEndian(b, 32, 4), free = bigEndian(b, 36, 4);
  if (trunk > pages || free > pages || (trunk == 0) != (free == 0)) std::abort();
  if (bigEndian(b, 44, 4) > 4 || bigEndian(b, 56, 4) > 3) std::abort();
}

// The values the file format allows where SQLite reads others too: the
// versions (a write version past 2 leaves the file read-only; 0 is none of
// the format's), the schema format (SQLite reads its low byte) and the text
// encoding (SQLite reads its two low bits).
bool withinTheFormat(const std::string& bytes) {
  auto version = [](char v) { return v == 1 || v == 2; };
  return bytes.size() >= 100 && version(bytes[18]) && version(bytes[19]) &&
         bigEndian(bytes, 44, 4) <= 4 && bigEndian(bytes, 56, 4) <= 3;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  rt::FileHeader header;
  if (!rt::readFileHeader(fuzzing::inputFile("Varneta.dat", data, size), header)) return 0;
  expectValid(header, size);
  if (header.rebuilt != (header.bytes != bytes.substr(0, 100))) std::abort();
  if (header.rebuilt && withinTheFormat(bytes)) {
    fuzzing::SqliteView sqlite(fuzzing::inputFile("Varneta.dat", data, size));
    if (sqlite.sound()) std::abort();
  }
  // The file as a repair writes its header back.
  const std::string fixed = header.bytes + bytes.substr(100);
  const auto file = fuzzing::inputFile(
      "Varneta.dat", reinterpret_cast<const std::uint8_t*>(fixed.data()), fixed.size());
  rt::FileHeader again;
  if (!rt::readFileHeader(file, again) || again.rebuilt || again.pageSize != header.pageSize ||
      again.reserved != header.reserved) {
    std::abort();
  }
  fuzzing::SqliteView sqlite(file);
  if (sqlite.schemaError() == SQLITE_NOTADB) std::abort();
  return 0;
}
