#include "platform/data/tests/helpers/journal_layout.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/data/crypt_cipher.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/vfs_file.h"

namespace rt::testing {
namespace {

constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// The padding of a header where the data files' VFS keeps its tags (see
// journal_tags.h): two slots for the fields, one for the super-journal
// record, then two slots of the place the counted segments reach, each
// with its tag.
constexpr std::int64_t kFields = 28;
constexpr std::int64_t kTag = crypt::kTagBytes;
constexpr std::int64_t kReach = kSuperTagAt + kSuperTagBytes;
constexpr std::int64_t kReachBytes = 8 + kTag;

std::uint32_t bigEndian(const std::string& bytes, std::int64_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

bool magicAt(const std::string& bytes, std::int64_t at) {
  return at + 8 <= static_cast<std::int64_t>(bytes.size()) &&
         std::memcmp(bytes.data() + at, kMagic, 8) == 0;
}

// The journal as SQLite reads it: a plain one as stored, a sealed one
// through the VFS that knows its key.
std::string clearBytes(const std::filesystem::path& journal, const DataFile& file) {
  if (file.ownerPassword.empty()) {
    std::ifstream in(journal, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  registerCryptVfs();
  setCryptPassword(file.fileName, file.ownerPassword);
  VfsFile opened(journal, SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_READONLY, kCryptVfsName);
  const sqlite3_int64 size = opened.opened() ? opened.size() : -1;
  std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size <= 0 || !opened.read(bytes.data(), static_cast<int>(size), 0)) return {};
  return bytes;
}

}  // namespace

JournalLayout journalLayout(const std::filesystem::path& folder, const DataFile& file) {
  const std::filesystem::path journal = folder / (file.fileName + "-journal");
  const std::string bytes = clearBytes(journal, file);
  JournalLayout out;
  if (!magicAt(bytes, 0) || bytes.size() < kFields) return out;
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  out.clear = file.ownerPassword.empty() ? 0 : crypt::kAuxHeaderBytes;
  out.size = size + out.clear;
  out.sectorSize = bigEndian(bytes, 20);
  out.pageSize = bigEndian(bytes, 24);
  const std::int64_t sector = out.sectorSize, page = out.pageSize, record = page + 8;
  if (sector < 512 || page < 512) return {};
  const auto part = [&](const std::string& name, std::int64_t at, bool begins = false) {
    out.parts.push_back({name, out.clear + at, begins});
  };
  if (out.clear > 0) {
    out.parts.push_back({"salt", 0, true});
    out.parts.push_back({"salt's tag", crypt::kSaltBytes});
  }
  // The super-journal record, when the journal ends with one: its page
  // number, name, name's length, checksum and magic.
  std::int64_t superStart = size;
  if (magicAt(bytes, size - 8) && size >= 20) {
    const std::int64_t start = size - 20 - bigEndian(bytes, size - 16);
    if (start >= sector && start < size - 20) superStart = start;
  }
  std::int64_t end = 0;  // of the last record
  for (std::int64_t h = 0; magicAt(bytes, h) && h < superStart;) {
    const std::string n = "header " + std::to_string(out.segments.size() + 1);
    part(n + " magic", h + 7, true);
    part(n + " record count", h + 11);
    part(n + " first tag", h + kFields);
    part(n + " second tag", h + kFields + kTag);
    // SQLite reads the sizes of the first header alone, and the data files'
    // VFS keeps the super-journal's tag and the reach there.
    if (h == 0) {
      part(n + " checksum seed", h + 12);
      part(n + " pages before", h + 19);
      part(n + " sector size", h + 22);
      part(n + " page size", h + 26);
      part(n + " super-journal tag", h + kSuperTagAt);
      part(n + " reach, first place", h + kReach + 7);
      part(n + " reach, first tag", h + kReach + 8);
      part(n + " reach, second place", h + kReach + kReachBytes + 7);
      part(n + " reach, second tag", h + kReach + kReachBytes + 8);
    }
    // A count not made lasting yet is zero: its records are those written.
    const std::int64_t first = h + sector;
    std::int64_t count = bigEndian(bytes, h + 8);
    if (count == 0) count = std::max<std::int64_t>(0, (superStart - first) / record);
    count = std::min<std::int64_t>(count, (superStart - first) / record);
    out.segments.push_back({out.clear + h, count});
    const std::string s = "segment " + std::to_string(out.segments.size());
    for (const auto& [which, at] : {std::pair<const char*, std::int64_t>{" first record", first},
                                    {" last record", first + (count - 1) * record}}) {
      if (count <= 0) break;
      part(s + which + "'s page number", at + 3, true);
      part(s + which + "'s page", at + 4 + page / 2);
      part(s + which + "'s checksum", at + 4 + page + 3);
    }
    end = first + count * record;
    h = (end + sector - 1) / sector * sector;
  }
  if (superStart < size) {
    out.superRecord = out.clear + superStart;
    if (end < superStart) part("before the super-journal record", end);
    part("super-journal record's page number", superStart + 3, true);
    part("super-journal name", superStart + 4 + (size - 20 - superStart) / 2);
    part("super-journal name's length", size - 16 + 3);
    part("super-journal record's checksum", size - 12 + 3);
    part("super-journal record's magic", size - 1);
  }
  return out;
}

std::string partAt(const JournalLayout& layout, std::int64_t at) {
  if (at < layout.clear) return "salt";
  if (layout.superRecord >= 0 && at >= layout.superRecord) return "super-journal record";
  std::string found = "past the records";
  for (std::size_t i = 0; i < layout.segments.size(); ++i) {
    const JournalSegment& s = layout.segments[i];
    const std::string segment = std::to_string(i + 1);
    const std::int64_t first = s.header + layout.sectorSize;
    if (at < s.header) break;
    if (at < first) {
      found = "header " + segment;
    } else if (at < first + s.records * (layout.pageSize + 8)) {
      found = "segment " + segment + ", record " +
              std::to_string((at - first) / (layout.pageSize + 8) + 1);
    } else {
      found = "past segment " + segment;
    }
  }
  return found;
}

}  // namespace rt::testing
