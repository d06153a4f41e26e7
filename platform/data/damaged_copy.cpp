/*
 * Copies a data file, read through its own read-only open, into a file named by damagedCopyName in
 * 1 MiB chunks, and reads the big-endian counter at header offset 24. The copy is removed when the
 * object goes unless kept_ is set.
 */
#include "platform/data/damaged_copy.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "platform/data/damaged_journal.h"

namespace rt {

DamagedCopy::DamagedCopy(const std::filesystem::path& file)
    : file_(file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY), name_(file) {}

DamagedCopy::~DamagedCopy() {
  std::error_code ec;
  if (!kept_ && !copy_.empty()) std::filesystem::remove(copy_, ec);
}

bool DamagedCopy::take(std::string& error) {
  const sqlite3_int64 size = file_.size();
  if (size < 0) {
    error = "no se puede leer el archivo";
    return false;
  }
  copy_ = damagedCopyName(name_);
  std::ofstream out(copy_, std::ios::binary | std::ios::trunc);
  constexpr sqlite3_int64 kChunk = 1 << 20;
  std::vector<char> chunk(static_cast<std::size_t>(std::min(size, kChunk)));
  // A file of 3.5 MiB takes four reads (1, 1, 1 and 0.5 MiB); a failed write ends the loop early,
  // and the check after close reports it.
  for (sqlite3_int64 at = 0; out && at < size; at += kChunk) {
    const int amount = static_cast<int>(std::min(kChunk, size - at));
    if (!file_.read(chunk.data(), amount, at)) {
      error = "no se puede leer el archivo";
      return false;
    }
    out.write(chunk.data(), amount);
  }
  out.close();
  if (!out) {
    error = "no se pudo escribir " + copy_.filename().string();
    return false;
  }
  return true;
}

std::uint32_t DamagedCopy::changeCounter() {
  unsigned char bytes[4] = {};
  // Answers 0 when the four bytes cannot be read.
  if (!file_.read(bytes, 4, 24)) return 0;
  return (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

}  // namespace rt
