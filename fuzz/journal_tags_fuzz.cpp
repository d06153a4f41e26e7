// A journal found beside a data file, from any bytes, checked as the data
// files' VFS checks it before SQLite may roll it back: the walk of its
// headers, records and super-journal record never reads past its end nor
// loops, and a journal SQLite would roll back passes only under the key
// that tagged it. The first byte of the input says which journal it is:
// 's' the sealed file's, anything else the plain file's.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/data_file_checks.h"
#include "platform/data/clear_journal.h"
#include "platform/data/crypt_vfs.h"

namespace {

// The plain journal through a clear journal of another key.
bool passesUnderAnotherKey(const std::filesystem::path& journal) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  std::vector<std::max_align_t> memory(
      (static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
      sizeof(std::max_align_t));
  auto* file = reinterpret_cast<sqlite3_file*>(memory.data());
  const std::string name = journal.string() + std::string(4, '\0');
  if (vfs->xOpen(vfs, name.c_str(), file, SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_READONLY,
                 nullptr) != SQLITE_OK) {
    std::abort();
  }
  rt::crypt::Key other;
  other.fill(0x5a);
  const bool passes = rt::crypt::ClearJournal(other).load(file, {}) == rt::JournalVerdict::Sound;
  file->pMethods->xClose(file);
  return passes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A journal opens only beside its database file (SQLite gives it the
  // file's owner and mode).
  static const bool files = [] {
    rt::setCryptPassword("VarnetaC.dat", "k3y9pass1");
    rt::setCryptPassword("OtraC.dat", "otra clave");
    for (const char* name : {"Varneta.dat", "VarnetaC.dat", "OtraC.dat"})
      fuzzing::inputFile(name, nullptr, 0);
    return true;
  }();
  (void)files;
  if (size == 0) return 0;
  const bool sealed = data[0] == 's';
  const std::uint8_t* bytes = data + 1;
  const std::size_t length = size - 1;
  const auto journal =
      fuzzing::inputFile(sealed ? "VarnetaC.dat-journal" : "Varneta.dat-journal", bytes, length);
  if (rt::judgeJournal(journal.string()) != rt::JournalVerdict::Sound) return 0;
  if (sealed) {
    // Shorter than the salt's header, or with raw zeros in its place (a
    // power cut took that sector before its first sync), it is a journal not
    // yet written, under any key.
    const auto other = fuzzing::inputFile("OtraC.dat-journal", bytes, length);
    const bool written = length >= rt::crypt::kAuxHeaderBytes &&
                         std::any_of(bytes, bytes + rt::crypt::kAuxHeaderBytes,
                                     [](std::uint8_t b) { return b != 0; });
    if (written && rt::judgeJournal(other.string()) == rt::JournalVerdict::Sound) std::abort();
    return 0;
  }
  // SQLite reads a journal whose first byte is not zero; one whose first
  // header carries no tag comes from before the tags, with SQLite's own
  // checks alone.
  constexpr std::size_t kSlots = 28, kSlotsEnd = 28 + 3 * 16;
  bool tagged = false;
  for (std::size_t i = kSlots; i < kSlotsEnd && i < length; ++i) tagged = tagged || bytes[i] != 0;
  const bool hot = length > 0 && bytes[0] != 0;
  // SQLite reads no header that the journal does not hold whole: a journal
  // shorter than its first header's sector counts nothing, under any key.
  const auto field = [&](std::size_t at) {
    return at + 4 <= length ? std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                  std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3]
                            : 0;
  };
  const std::uint32_t sectorSize = field(20);
  const bool sectorSizeValid =
      sectorSize >= 32 && sectorSize <= 65536 && (sectorSize & (sectorSize - 1)) == 0;
  const bool headerWhole = !sectorSizeValid || length >= sectorSize;
  if (hot && tagged && headerWhole && passesUnderAnotherKey(journal)) std::abort();
  return 0;
}
