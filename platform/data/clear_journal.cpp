#include "platform/data/clear_journal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/data/vfs_pass_through.h"

namespace rt::crypt {

JournalVerdict ClearJournal::load(sqlite3_file* real, const Beside& beside) {
  sqlite3_int64 size = 0;
  if (fileSize(real, &size) != SQLITE_OK) return JournalVerdict::Unreadable;
  empty_ = size == 0;
  if (empty_) return JournalVerdict::Sound;
  unsigned char first[kHeaderTagged];
  if (readStored(real, first, kHeaderTagged, 0) != SQLITE_OK) return JournalVerdict::Unreadable;
  bool tagged = false;
  for (int i = kFirstSlot; i < kHeaderTagged; ++i) tagged = tagged || first[i] != 0;
  // A first header SQLite reads, without a tag: SQLite's own checks alone.
  // One it does not read may still have been lost after its count was
  // lasting, which the judge tells.
  if (!tagged && first[0] != 0) return JournalVerdict::Sound;
  bool countsNothing = false;
  return judge(real, beside, countsNothing);
}

int ClearJournal::read(sqlite3_file* real, unsigned char* buf, int amount, sqlite3_int64 offset) {
  if (const int rc = writeOut(real); rc != SQLITE_OK) return rc;
  return vfs::shortInsideTheFile(real, real->pMethods->xRead(real, buf, amount, offset), amount,
                                 offset);
}

int ClearJournal::write(sqlite3_file* real, const unsigned char* buf, int amount,
                        sqlite3_int64 offset) {
  // A journal header is written whole (a sector or a page); the record count
  // (12 bytes) and the zeroing at commit (28) are not new journals.
  constexpr int kLargestHeaderUpdate = 28;
  if (offset == 0 && amount > kLargestHeaderUpdate && !empty_) {
    // A new journal over one left on disk (never a hot one: SQLite rolls
    // that back first): nothing of the old one may follow the new records.
    const int rc = truncate(real, 0);
    if (rc != SQLITE_OK) return rc;
  }
  empty_ = false;
  if (!isPageRecord(amount, offset)) {
    if (const int rc = writeHeader(real, buf, amount, offset); rc != SQLITE_NOTFOUND) return rc;
    if (const int rc = writeRecordCount(real, buf, amount, offset); rc != SQLITE_NOTFOUND)
      return rc;
  }
  const int rc = writeStored(real, buf, amount, offset);
  if (rc != SQLITE_OK || amount != 8) return rc;
  return sealSuperRecord(real, offset);
}

int ClearJournal::truncate(sqlite3_file* real, sqlite3_int64 size) {
  if (const int rc = writeOut(real); rc != SQLITE_OK) return rc;
  return real->pMethods->xTruncate(real, size);
}

int ClearJournal::fileSize(sqlite3_file* real, sqlite3_int64* size) {
  if (const int rc = writeOut(real); rc != SQLITE_OK) return rc;
  return real->pMethods->xFileSize(real, size);
}

int ClearJournal::readStored(sqlite3_file* real, unsigned char* buf, int amount,
                             sqlite3_int64 offset) {
  if (const int rc = writeOut(real); rc != SQLITE_OK) return rc;
  const int rc = vfs::shortInsideTheFile(real, real->pMethods->xRead(real, buf, amount, offset),
                                         amount, offset);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;  // zeros past the end
}

// SQLite writes each page copy in three parts (its number, the page, the
// checksum), one after another: hundreds of thousands of small writes in a
// large transaction. It counts a record, and relies on it in a rollback,
// only once its last part was answered written: a failure of any part
// leaves the record out of the journal's count, to be written again at the
// same place. So the first two parts are held and written with the third in
// one call, whose answer is the truth about the whole record; nothing is
// ever answered written before it is in the file (a full disk is told at
// the record it stops, never after SQLite has counted it). Every other
// write goes to the file at once, after anything held.
int ClearJournal::writeStored(sqlite3_file* real, const unsigned char* buf, int amount,
                              sqlite3_int64 offset) {
  const std::size_t n = static_cast<std::size_t>(amount);
  if (!held_.empty() && offset == heldAt_ + static_cast<sqlite3_int64>(held_.size())) {
    if (held_.size() == kPartBytes && isPageRecord(amount, offset)) {
      held_.insert(held_.end(), buf, buf + n);
      return SQLITE_OK;
    }
    if (held_.size() > kPartBytes && amount == kPartBytes) {
      held_.insert(held_.end(), buf, buf + n);
      return writeOut(real);
    }
  }
  if (const int rc = writeOut(real); rc != SQLITE_OK) return rc;
  // A record's page number starts on a multiple of 8 (see isPageRecord).
  if (amount == kPartBytes && offset % 8 == 0) {
    held_.assign(buf, buf + n);
    heldAt_ = offset;
    return SQLITE_OK;
  }
  return real->pMethods->xWrite(real, buf, amount, offset);
}

int ClearJournal::writeOut(sqlite3_file* real) {
  if (held_.empty()) return SQLITE_OK;
  const int rc =
      real->pMethods->xWrite(real, held_.data(), static_cast<int>(held_.size()), heldAt_);
  held_.clear();
  return rc;
}

bool ClearJournal::transcode(const unsigned char* in, unsigned char* out, std::size_t n,
                             sqlite3_int64) {
  if (in != out) std::memmove(out, in, n);
  return true;
}

bool ClearJournal::partTag(char label, sqlite3_int64 offset, const unsigned char* stored,
                           std::size_t n, unsigned char (&tag)[kTagBytes]) {
  return journalPartTag(mac_, {}, label, offset, {stored, n}, {}, tag);
}

// Over the header's fields and every record it counts (page number, page,
// checksum), with the sizes the header itself gives (every header SQLite
// writes carries the same). A count past the journal's end cannot be
// vouched for.
JournalVerdict ClearJournal::headerTag(sqlite3_file* real, sqlite3_int64 offset,
                                       const unsigned char* storedFields,
                                       unsigned char (&tag)[kTagBytes]) {
  const std::uint32_t sectorSize = bigEndian32(storedFields + 20);
  const std::uint32_t pageSize = bigEndian32(storedFields + 24);
  std::uint32_t count = bigEndian32(storedFields + 8);
  if (std::memcmp(storedFields, kMagic, 8) != 0 || count == 0xFFFFFFFF) count = 0;
  sqlite3_int64 length = 0;
  if (count > 0) {
    // The sizes are checked before they are used: a damaged header's page
    // size times its count is beyond any length.
    sqlite3_int64 size = 0;
    if (sectorSize > 65536 || pageSize > 65536) return JournalVerdict::Damaged;
    if (fileSize(real, &size) != SQLITE_OK) return JournalVerdict::Unreadable;
    length = static_cast<sqlite3_int64>(count) * (pageSize + 8);
    if (offset + sectorSize + length > size) return JournalVerdict::Damaged;
  }
  // The records are read a piece at a time: a segment may hold hundreds of
  // megabytes.
  const auto records = [&](std::span<unsigned char> piece, std::int64_t at) {
    return readStored(real, piece.data(), static_cast<int>(piece.size()),
                      offset + sectorSize + at) == SQLITE_OK;
  };
  return journalPartTag(mac_, {}, kHeaderLabel, offset, {storedFields, kHeaderFields}, length,
                        records, tag)
             ? JournalVerdict::Sound
             : JournalVerdict::Unreadable;
}

// Covered by the tag of the header that counts it.
JournalVerdict ClearJournal::recordAuthentic(sqlite3_file*, sqlite3_int64, int) {
  return JournalVerdict::Sound;
}

// Covered by its header's tag alone: SQLite's own checksum samples one byte
// in two hundred, and a page copy that keeps it may still be altered. A
// record under a header whose tag fails gives its page as stored, failed.
TaggedJournal::Record ClearJournal::readPassingRecord(sqlite3_file* real, sqlite3_int64 offset,
                                                      int pageSize, bool segmentTagged,
                                                      unsigned char* page) {
  if (readStored(real, page, pageSize, offset) != SQLITE_OK) return Record::Unread;
  return segmentTagged ? Record::Passes : Record::Fails;
}

}  // namespace rt::crypt
