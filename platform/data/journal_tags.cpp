#include "platform/data/journal_tags.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

namespace rt::crypt {
namespace {

using Verdict = JournalVerdict;

// A header's magic and record count: zero until its records are synced.
constexpr int kMagicAndCount = 12;

bool allZero(const unsigned char* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (p[i]) return false;
  }
  return true;
}

// Whether a tag's place holds a tag as the program writes it: a keyed hash
// has hardly a zero byte, where a place never written and then damaged (a
// byte flipped) has hardly any other.
bool looksWritten(const unsigned char* tag) {
  return std::count(tag, tag + kTagBytes, 0) <= kTagBytes / 4;
}

bool powerOfTwoBetween(std::uint32_t v, std::uint32_t low, std::uint32_t high) {
  return v >= low && v <= high && (v & (v - 1)) == 0;
}

// A header's sector and page sizes, as SQLite accepts them.
bool validSizes(const unsigned char* fields) {
  return powerOfTwoBetween(bigEndian32(fields + 20), 32, 65536) &&
         powerOfTwoBetween(bigEndian32(fields + 24), 512, 65536);
}

void putBigEndian64(std::uint64_t v, unsigned char* p) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

std::uint64_t bigEndian64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

}  // namespace

const unsigned char TaggedJournal::kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

std::uint32_t bigEndian32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

bool TaggedJournal::isPageRecord(int amount, sqlite3_int64 offset) {
  return amount >= 512 && amount <= 65536 && (amount & (amount - 1)) == 0 && offset % 8 == 4;
}

Verdict TaggedJournal::headerTag(sqlite3_file*, sqlite3_int64 offset,
                                 const unsigned char* storedFields,
                                 unsigned char (&tag)[kTagBytes]) {
  return partTag(kHeaderLabel, offset, storedFields, kHeaderFields, tag) ? Verdict::Sound
                                                                         : Verdict::Unreadable;
}

int TaggedJournal::readClear(sqlite3_file* real, unsigned char* buf, int amount,
                             sqlite3_int64 offset) {
  const int rc = readStored(real, buf, amount, offset);
  if (rc != SQLITE_OK) return rc;
  return transcode(buf, buf, amount, offset) ? SQLITE_OK : SQLITE_IOERR_READ;
}

int TaggedJournal::writeHeader(sqlite3_file* real, const unsigned char* buf, int amount,
                               sqlite3_int64 offset) {
  if (amount < 512 || offset % 8 != 0 || (std::memcmp(buf, kMagic, 8) != 0 && !allZero(buf, 8)) ||
      !allZero(buf + kHeaderFields, kHeaderTagged - kHeaderFields)) {
    return SQLITE_NOTFOUND;
  }
  if (offset == 0) {
    // A new journal: nothing of it counted yet.
    countedHeader_ = recordedReach_ = 0;
    reachSlot_ = 0;
  }
  std::vector<unsigned char> stored(amount);
  if (!transcode(buf, stored.data(), amount, offset)) return SQLITE_IOERR_WRITE;
  unsigned char tag[kTagBytes];
  if (headerTag(real, offset, stored.data(), tag) != Verdict::Sound) return SQLITE_IOERR_WRITE;
  std::memcpy(stored.data() + kFirstSlot, tag, kTagBytes);
  std::memset(stored.data() + kSecondSlot, 0, kHeaderTagged - kSecondSlot);
  return writeStored(real, stored.data(), amount, offset);
}

// The new count's tag goes into the slot the current fields do not use,
// then the count; the first header's count is copied with its tag (see
// kCopyAt), before the sync that makes it lasting.
int TaggedJournal::writeRecordCount(sqlite3_file* real, const unsigned char* buf, int amount,
                                    sqlite3_int64 offset) {
  constexpr int kCountUpdate = 12;
  if (amount != kCountUpdate || offset % 8 != 0 || std::memcmp(buf, kMagic, 8) != 0)
    return SQLITE_NOTFOUND;
  unsigned char stored[kHeaderTagged];
  if (readStored(real, stored, kHeaderTagged, offset) != SQLITE_OK) return SQLITE_IOERR_WRITE;
  bool firstSlot = false;
  const bool tagged = headerAuthentic(real, stored, offset, &firstSlot) == Verdict::Sound;
  if (!transcode(buf, stored, kCountUpdate, offset)) return SQLITE_IOERR_WRITE;
  unsigned char tag[kTagBytes];
  if (headerTag(real, offset, stored, tag) != Verdict::Sound) return SQLITE_IOERR_WRITE;
  const int slot = tagged && firstSlot ? kSecondSlot : kFirstSlot;
  int rc = writeStored(real, tag, kTagBytes, offset + slot);
  if (rc == SQLITE_OK) rc = writeStored(real, stored, kCountUpdate, offset);
  if (rc == SQLITE_OK && offset == 0) rc = writeFirstHeaderCopy(real, stored, tag);
  // Lasting at SQLite's next sync; recorded in the first header after it.
  if (rc == SQLITE_OK && offset > 0) countedHeader_ = std::max(countedHeader_, offset);
  return rc;
}

int TaggedJournal::writeFirstHeaderCopy(sqlite3_file* real, const unsigned char* storedFields,
                                        const unsigned char (&tag)[kTagBytes]) {
  unsigned char fields[kHeaderFields];
  if (!transcode(storedFields, fields, kHeaderFields, 0)) return SQLITE_IOERR_WRITE;
  std::vector<unsigned char> copy(storedFields, storedFields + kHeaderFields);
  copy.insert(copy.end(), tag, tag + kTagBytes);
  const std::vector<unsigned char> extra = copyExtra();
  copy.insert(copy.end(), extra.begin(), extra.end());
  // Inside the first header's sector: the next header starts past it.
  if (bigEndian32(fields + 20) < kCopyAt + copy.size()) return SQLITE_OK;
  return writeStored(real, copy.data(), static_cast<int>(copy.size()), kCopyAt);
}

// SQLite syncs a segment's records, writes its count, and syncs again before
// any page of the segment goes to the file: after that second sync the
// count is lasting, and so, after this one, is the record of its place.
int TaggedJournal::afterSync(sqlite3_file* real, int flags) {
  if (countedHeader_ <= recordedReach_) return SQLITE_OK;
  const sqlite3_int64 at = kReachSlot + reachSlot_ * kReachBytes;
  unsigned char place[8];
  unsigned char slot[kReachBytes];
  putBigEndian64(static_cast<std::uint64_t>(countedHeader_), place);
  unsigned char tag[kTagBytes];
  if (!transcode(place, slot, 8, at) || !partTag(kReachLabel, at, slot, 8, tag))
    return SQLITE_IOERR_WRITE;
  std::memcpy(slot + 8, tag, kTagBytes);
  int rc = writeStored(real, slot, kReachBytes, at);
  if (rc == SQLITE_OK) rc = writeOut(real);
  if (rc == SQLITE_OK) rc = real->pMethods->xSync(real, flags);
  if (rc != SQLITE_OK) return rc;
  recordedReach_ = countedHeader_;
  reachSlot_ ^= 1;
  return SQLITE_OK;
}

Verdict TaggedJournal::recordedReach(sqlite3_file* real, sqlite3_int64& reach) {
  reach = 0;
  for (int i = 0; i < 2; ++i) {
    const sqlite3_int64 at = kReachSlot + i * kReachBytes;
    unsigned char slot[kReachBytes];
    unsigned char place[8];
    unsigned char tag[kTagBytes];
    if (readStored(real, slot, kReachBytes, at) != SQLITE_OK) return Verdict::Unreadable;
    if (!transcode(slot, place, 8, at) || !partTag(kReachLabel, at, slot, 8, tag) ||
        !equalTags(tag, slot + 8)) {
      continue;
    }
    reach = std::max(reach, static_cast<sqlite3_int64>(bigEndian64(place)));
  }
  return Verdict::Sound;
}

// Its tag goes into the first header.
int TaggedJournal::sealSuperRecord(sqlite3_file* real, sqlite3_int64 magicOffset) {
  unsigned char tail[12];
  if (magicOffset < kHeaderTagged + 12 || readClear(real, tail, 12, magicOffset - 4) != SQLITE_OK ||
      std::memcmp(tail + 4, kMagic, 8) != 0) {
    return SQLITE_OK;
  }
  // The length before the record's checksum.
  unsigned char length[4];
  if (readClear(real, length, 4, magicOffset - 8) != SQLITE_OK) return SQLITE_IOERR_WRITE;
  const sqlite3_int64 start = magicOffset - 12 - bigEndian32(length);
  if (start < kHeaderTagged) return SQLITE_OK;
  std::vector<unsigned char> record(magicOffset + 8 - start);
  if (readStored(real, record.data(), static_cast<int>(record.size()), start) != SQLITE_OK)
    return SQLITE_IOERR_WRITE;
  unsigned char tag[kTagBytes];
  if (!partTag(kSuperLabel, start, record.data(), record.size(), tag)) return SQLITE_IOERR_WRITE;
  return writeStored(real, tag, kTagBytes, kSuperSlot);
}

// The super-journal record, found from the end as SQLite finds it.
bool TaggedJournal::findSuperRecord(sqlite3_file* real, sqlite3_int64 size, sqlite3_int64& start) {
  start = -1;
  if (size < 20 + kHeaderTagged) return true;
  unsigned char tail[16];
  if (readClear(real, tail, 16, size - 16) != SQLITE_OK) return false;
  const std::uint32_t length = bigEndian32(tail);
  if (std::memcmp(tail + 8, kMagic, 8) == 0 && length > 0 && length <= size - 20 - kHeaderTagged)
    start = size - 20 - length;
  return true;
}

Verdict TaggedJournal::superJournalNamed(sqlite3_file* real, sqlite3_int64 size,
                                         sqlite3_int64 start, std::string& name) {
  unsigned char superTag[kTagBytes];
  std::vector<unsigned char> record(size - start);
  if (readStored(real, superTag, kTagBytes, kSuperSlot) != SQLITE_OK ||
      readStored(real, record.data(), static_cast<int>(record.size()), start) != SQLITE_OK) {
    return Verdict::Unreadable;
  }
  unsigned char tag[kTagBytes];
  if (!partTag(kSuperLabel, start, record.data(), record.size(), tag) || !equalTags(tag, superTag))
    return Verdict::Damaged;
  // Its page number, the name, the name's length, checksum and magic.
  if (!transcode(record.data(), record.data(), record.size(), start)) return Verdict::Unreadable;
  name.assign(reinterpret_cast<const char*>(record.data()) + 4, record.size() - 20);
  name.resize(std::strlen(name.c_str()));
  return Verdict::Sound;
}

Verdict TaggedJournal::headerAuthentic(sqlite3_file* real, const unsigned char* stored,
                                       sqlite3_int64 offset, bool* firstSlot) {
  unsigned char tag[kTagBytes];
  if (const Verdict made = headerTag(real, offset, stored, tag); made != Verdict::Sound)
    return made;
  const bool first = equalTags(tag, stored + kFirstSlot);
  if (firstSlot) *firstSlot = first;
  return first || equalTags(tag, stored + kSecondSlot) ? Verdict::Sound : Verdict::Damaged;
}

bool TaggedJournal::readFirstHeader(sqlite3_file* real, sqlite3_int64& size,
                                    unsigned char (&stored)[kHeaderTagged],
                                    unsigned char (&fields)[kHeaderFields]) {
  return fileSize(real, &size) == SQLITE_OK &&
         readStored(real, stored, kHeaderTagged, 0) == SQLITE_OK &&
         transcode(stored, fields, kHeaderFields, 0);
}

bool TaggedJournal::firstHeaderLost(const unsigned char* stored, const unsigned char* fields) {
  return allZero(stored, kMagicAndCount) || fields[0] == 0;
}

// SQLite writes a header with its magic and count zero, syncs the records
// after it, and only then completes the two: a power cut before that leaves
// the zeros (sealed, or raw where the sector was lost), or less than a
// header.
Verdict TaggedJournal::judge(sqlite3_file* real, const Beside& beside, bool& countsNothing) {
  countsNothing = false;
  sqlite3_int64 size = 0;
  unsigned char stored[kHeaderTagged];
  unsigned char fields[kHeaderFields];
  if (!readFirstHeader(real, size, stored, fields)) return Verdict::Unreadable;
  if (firstHeaderLost(stored, fields)) {
    const Verdict judged = judgeWithoutFirstHeader(real, size, beside);
    countsNothing = judged == Verdict::Sound;
    return judged;
  }
  // SQLite reads no header the journal does not hold whole. One whose
  // count was written (its magic) was whole since the sync before that: it
  // was cut since.
  const bool counted = size >= 8 && std::memcmp(fields, kMagic, 8) == 0;
  const std::uint32_t sectorSize = bigEndian32(fields + 20);
  if (counted &&
      (size < kHeaderFields || (powerOfTwoBetween(sectorSize, 32, 65536) && size < sectorSize))) {
    return Verdict::Damaged;
  }
  if (size < kHeaderFields) {
    countsNothing = true;
    return Verdict::Sound;
  }
  // A transaction over several files that committed: SQLite reads the name
  // its journal holds, finds the super-journal gone and deletes the journal
  // unread. Taken so only from a name its tag vouches for.
  sqlite3_int64 superStart = -1;
  if (!findSuperRecord(real, size, superStart)) return Verdict::Unreadable;
  if (superStart >= 0 && beside.superJournalGone) {
    std::string name;
    const Verdict named = superJournalNamed(real, size, superStart, name);
    if (named == Verdict::Unreadable) return named;
    if (named == Verdict::Sound && !name.empty() && beside.superJournalGone(name))
      return Verdict::Sound;
  }
  return walk(real, size);
}

Verdict TaggedJournal::judgeWithoutFirstHeader(sqlite3_file* real, sqlite3_int64 size,
                                               const Beside& beside) {
  sqlite3_int64 later = 0;
  unsigned char fields[kHeaderFields];
  if (const Verdict found = laterHeader(real, size, later, fields); found != Verdict::Sound)
    return found;
  if (later > 0) return Verdict::Damaged;
  bool copied = false;
  if (const Verdict found = copiedFirstHeader(real, size, fields, copied); found != Verdict::Sound)
    return found;
  if (!copied) return Verdict::Sound;
  return rollbackChangesNothing(real, size, fields, beside);
}

Verdict TaggedJournal::copiedFirstHeader(sqlite3_file* real, sqlite3_int64 size,
                                         unsigned char (&fields)[kHeaderFields], bool& copied) {
  copied = false;
  if (size < kCopyAt + kCopyBytes) return Verdict::Sound;
  unsigned char copy[kCopyBytes];
  if (readStored(real, copy, kCopyBytes, kCopyAt) != SQLITE_OK) return Verdict::Unreadable;
  if (allZero(copy + kHeaderFields, kTagBytes)) return Verdict::Sound;
  if (!transcode(copy, fields, kHeaderFields, 0)) return Verdict::Unreadable;
  if (std::memcmp(fields, kMagic, 8) != 0 || !validSizes(fields)) return Verdict::Sound;
  unsigned char tag[kTagBytes];
  const Verdict made = headerTag(real, 0, copy, tag);
  if (made == Verdict::Unreadable) return made;
  copied = made == Verdict::Sound && equalTags(tag, copy + kHeaderFields);
  return Verdict::Sound;
}

// A header SQLite wrote past the first stands on a multiple of its own
// sector size; the padding SQLite writes at other places of the first
// sector (a header sector larger than a page is written a page at a time)
// and the copy of the first header do not.
Verdict TaggedJournal::laterHeader(sqlite3_file* real, sqlite3_int64 size, sqlite3_int64& at,
                                   unsigned char (&fields)[kHeaderFields]) {
  at = 0;
  constexpr int kStep = 512;
  constexpr int kPiece = 128 * kStep;
  std::vector<unsigned char> piece(kPiece);
  for (sqlite3_int64 from = kStep; from + kHeaderTagged <= size; from += kPiece) {
    const int n = static_cast<int>(std::min<sqlite3_int64>(kPiece, size - from));
    if (readStored(real, piece.data(), n, from) != SQLITE_OK) return Verdict::Unreadable;
    for (int i = 0; i + kHeaderTagged <= n; i += kStep) {
      const unsigned char* stored = piece.data() + i;
      // A header of this program's carries the tag of its fields.
      if (allZero(stored + kFirstSlot, 2 * kTagBytes)) continue;
      const sqlite3_int64 place = from + i;
      unsigned char candidate[kHeaderFields];
      if (!transcode(stored, candidate, kHeaderFields, place)) return Verdict::Unreadable;
      if ((std::memcmp(candidate, kMagic, 8) != 0 && !allZero(candidate, kMagicAndCount)) ||
          !validSizes(candidate) || place % bigEndian32(candidate + 20) != 0) {
        continue;
      }
      const Verdict tagged = headerAuthentic(real, stored, place);
      if (tagged == Verdict::Unreadable) return tagged;
      if (tagged == Verdict::Damaged) continue;
      at = place;
      std::memcpy(fields, candidate, kHeaderFields);
      return Verdict::Sound;
    }
  }
  return Verdict::Sound;
}

// The records are those the copy's tag vouches for (a sealed journal's
// each by its own); a write that reached the file changed a page they hold
// or the file's size (the rollback cuts the file to its size before).
Verdict TaggedJournal::rollbackChangesNothing(sqlite3_file* real, sqlite3_int64 size,
                                              const unsigned char (&fields)[kHeaderFields],
                                              const Beside& beside) {
  if (!beside.pageNow || !beside.dataFileBytes) return Verdict::Damaged;
  const std::uint32_t count = bigEndian32(fields + 8);
  const std::uint32_t pagesBefore = bigEndian32(fields + 16);
  const sqlite3_int64 sectorSize = bigEndian32(fields + 20);
  const int pageSize = static_cast<int>(bigEndian32(fields + 24));
  const sqlite3_int64 bytes = beside.dataFileBytes();
  if (bytes < 0) return Verdict::Unreadable;
  if (count == 0xFFFFFFFF || (bytes + pageSize - 1) / pageSize != pagesBefore)
    return Verdict::Damaged;
  std::vector<unsigned char> page(static_cast<std::size_t>(pageSize));
  sqlite3_int64 at = sectorSize;
  for (std::uint32_t i = 0; i < count; ++i, at += pageSize + 8) {
    if (at + pageSize + 8 > size) return Verdict::Damaged;
    unsigned char number[4];
    if (readClear(real, number, 4, at) != SQLITE_OK) return Verdict::Unreadable;
    const std::uint32_t pageNumber = bigEndian32(number);
    if (pageNumber == 0 || pageNumber > pagesBefore) return Verdict::Damaged;
    const Record record = readPassingRecord(real, at + 4, pageSize, true, page.data());
    if (record != Record::Passes)
      return record == Record::Fails ? Verdict::Damaged : Verdict::Unreadable;
    const PageNow now = beside.pageNow(pageNumber, page.data(), pageSize);
    if (now != PageNow::Same)
      return now == PageNow::Differs ? Verdict::Damaged : Verdict::Unreadable;
  }
  return Verdict::Sound;
}

// Walks a journal found on disk as SQLite's rollback will: every header it
// reaches (one is read where a whole sector is left), every record a header
// counts, and the super-journal record. Only what a completed header counts
// is judged: after a header whose count is still zero (the crash came before
// its records were synced), or in place of a next header never completed
// (its sector torn or lost by a power cut before its sync), anything may
// follow: the rollback stops there.
Verdict TaggedJournal::walk(sqlite3_file* real, sqlite3_int64 size) {
  sqlite3_int64 superStart = -1;
  if (!findSuperRecord(real, size, superStart)) return Verdict::Unreadable;
  std::uint32_t sectorSize = 0, pageSize = 0, lastCount = 0;
  sqlite3_int64 lastCounted = 0;  // the place of the last header the walk finds counted
  // The walk stopped at a header SQLite began and never counted: its magic
  // and count zero as SQLite writes them, or raw zeros where a power cut lost
  // its sector.
  bool stoppedUncounted = false;
  for (sqlite3_int64 header = 0; header == 0 || header + sectorSize <= size;) {
    unsigned char stored[kHeaderTagged];
    unsigned char fields[kHeaderFields];
    if (readStored(real, stored, kHeaderTagged, header) != SQLITE_OK ||
        !transcode(stored, fields, kHeaderFields, header)) {
      return Verdict::Unreadable;
    }
    const bool magic = header + kHeaderFields <= size && std::memcmp(fields, kMagic, 8) == 0;
    if (magic) {
      if (const Verdict tagged = headerAuthentic(real, stored, header); tagged != Verdict::Sound)
        return tagged;
    } else {
      // The rollback ends here: at a header not yet synced (its magic still
      // zero, or its sector lost), at the super-journal record or, after a
      // segment never synced, anywhere.
      if (header == 0) return Verdict::Damaged;
      // The segment the walk stopped at counts nothing yet: what follows
      // it, the super-journal record included, was written after the last
      // completed count (a process can end between that record and its tag).
      lastCount = 0;
      stoppedUncounted = allZero(fields, kMagicAndCount) || allZero(stored, kMagicAndCount);
      break;
    }
    std::uint32_t count = bigEndian32(fields + 8);
    if (header == 0) {
      sectorSize = bigEndian32(fields + 20);
      pageSize = bigEndian32(fields + 24);
      if (!validSizes(fields)) return Verdict::Damaged;
    }
    sqlite3_int64 at = header + sectorSize;
    if (count == 0xFFFFFFFF) count = static_cast<std::uint32_t>((size - at) / (pageSize + 8));
    for (std::uint32_t i = 0; i < count; ++i, at += pageSize + 8) {
      if (const Verdict record = recordAuthentic(real, at, static_cast<int>(pageSize));
          record != Verdict::Sound)
        return record;
    }
    lastCount = count;
    lastCounted = header;
    header = (at + sectorSize - 1) / sectorSize * sectorSize;
  }
  // Cut after a later segment's pages reached the file (see journal_tags.h).
  sqlite3_int64 reach = 0;
  if (const Verdict read = recordedReach(real, reach); read != Verdict::Sound) return read;
  if (reach > lastCounted) return Verdict::Damaged;
  unsigned char superTag[kTagBytes];
  if (readStored(real, superTag, kTagBytes, kSuperSlot) != SQLITE_OK) return Verdict::Unreadable;
  if (allZero(superTag, kTagBytes)) {
    // Its tag is written before the sync that counts the last records.
    return superStart < 0 || lastCount == 0 ? Verdict::Sound : Verdict::Damaged;
  }
  // Past a header never counted, the record and its tag were both written
  // after the last completed count and neither synced: a power cut may keep
  // the tag without all of the record, or the reverse. The rollback stops at
  // that header, and SQLite's own checksum of the name decides whether it
  // reads one, as it would without the tag.
  if (stoppedUncounted) return Verdict::Sound;
  if (superStart < 0) return Verdict::Damaged;
  std::string name;
  return superJournalNamed(real, size, superStart, name);
}

}  // namespace rt::crypt

namespace rt::crypt {

// Walked as SQLite's rollback walks a hot journal (see walk), but past a
// record that fails: each page is written back from the first of its
// records that passes. A journal whose super-journal record names a
// transaction already committed (its super-journal gone) undoes nothing. A
// header that fails its tag still gives its sizes and count (records past
// the journal's end fail); a page number out of the file's old size (or,
// when no header that gives it passes, out of the file as it stands), which
// no record of a sound journal holds, fails its record.
bool TaggedJournal::playBackPassing(sqlite3_file* real, const StillOpen& stillOpen,
                                    const PageWriter& write, const PageHolds& holds,
                                    sqlite3_int64 fileBytes, PlayBack& out) {
  // A read that fails leaves what was done so far, and says so.
  const auto unread = [&out] {
    out.unread = true;
    return false;
  };
  sqlite3_int64 size = 0;
  unsigned char firstStored[kHeaderTagged];
  unsigned char first[kHeaderFields];
  if (!readFirstHeader(real, size, firstStored, first)) return unread();
  if (size < kHeaderFields) return false;
  // The first header's fields and whether a tag vouches for them: its own,
  // or, lost, its copy's, else a later header's sizes with no count (the
  // records of its segment are read as far as they reach, none vouched
  // for by a header).
  Verdict firstTagged = Verdict::Damaged;
  if (!firstHeaderLost(firstStored, first)) {
    firstTagged = headerAuthentic(real, firstStored, 0);
    // Its fields damaged (a size, the count): the copy written with the
    // count gives them, when its own tag passes.
    if (firstTagged == Verdict::Damaged) {
      unsigned char copy[kHeaderFields];
      bool copied = false;
      if (copiedFirstHeader(real, size, copy, copied) == Verdict::Unreadable) return unread();
      if (copied) {
        std::memcpy(first, copy, kHeaderFields);
        firstTagged = Verdict::Sound;
      }
    }
  } else {
    bool copied = false;
    firstTagged = copiedFirstHeader(real, size, first, copied);
    if (firstTagged == Verdict::Sound && !copied) {
      sqlite3_int64 later = 0;
      firstTagged = laterHeader(real, size, later, first);
      if (firstTagged == Verdict::Sound && later == 0) return false;
      std::memset(first, 0, kMagicAndCount);
    }
  }
  if (firstTagged == Verdict::Unreadable) return unread();
  sqlite3_int64 superStart = -1;
  if (!findSuperRecord(real, size, superStart)) return unread();
  if (superStart >= 0) {
    // Its page number, the name, the name's length, checksum and magic.
    std::string name(size - 20 - superStart, '\0');
    if (readClear(real, reinterpret_cast<unsigned char*>(name.data()),
                  static_cast<int>(name.size()), superStart + 4) != SQLITE_OK) {
      return unread();
    }
    name.resize(std::strlen(name.c_str()));
    out.committed = !stillOpen(name);
    if (out.committed) return true;
  } else {
    // The record is gone (cut off, its end damaged) but its tag says it was
    // written: the write reached its commit's first step, after its
    // super-journal was made lasting, and it is still to be undone only
    // while a super-journal beside the file lists this journal.
    unsigned char superTag[kTagBytes];
    if (readStored(real, superTag, kTagBytes, kSuperSlot) != SQLITE_OK) return unread();
    if (looksWritten(superTag)) {
      out.committed = !stillOpen(std::string());
      if (out.committed) return true;
    }
  }
  if (!validSizes(first)) return false;
  const std::uint32_t sectorSize = bigEndian32(first + 20);
  const std::uint32_t pageSize = bigEndian32(first + 24);
  out.pageSize = pageSize;
  out.originalPages = bigEndian32(first + 16);
  out.sizesTagged = firstTagged == Verdict::Sound;
  sqlite3_int64 lastPage = out.originalPages;  // the highest page number a record may hold
  if (!out.sizesTagged) lastPage = std::max<sqlite3_int64>(lastPage, fileBytes / pageSize);
  std::set<std::uint32_t> done, failed;
  std::int64_t failedElsewhere = 0;
  std::vector<unsigned char> page(pageSize);
  sqlite3_int64 lastCounted = 0;
  bool readFailed = false;
  const sqlite3_int64 recordSize = pageSize + 8;
  // A page that came back had an earlier record that failed: SQLite copies
  // a page once per write, so that record's number was damaged, and the
  // page it held is one nobody can tell.
  const auto forgetFailed = [&](std::uint32_t pageNumber) {
    if (failed.erase(pageNumber) > 0) ++failedElsewhere;
  };
  // A record played back: from the first of a page's records that passes
  // (`covered`: by its header's tag), or none needed when the file still
  // holds the page as its record has it. One that fails is counted when
  // `counted`.
  const auto play = [&](sqlite3_int64 recordAt, bool covered, bool counted) {
    unsigned char number[4];
    if (readClear(real, number, 4, recordAt) != SQLITE_OK) {
      readFailed = true;
      return false;
    }
    const std::uint32_t pageNumber = bigEndian32(number);
    const Record record =
        readPassingRecord(real, recordAt + 4, static_cast<int>(pageSize), covered, page.data());
    if (record == Record::Unread) {
      readFailed = true;
      return false;
    }
    if (pageNumber != 0 && done.count(pageNumber)) {
      // SQLite copies a page once per write: a second record of a page
      // already back that fails is one whose number a damage changed, of a
      // page nobody can tell.
      if (record != Record::Passes && counted) ++failedElsewhere;
      return true;
    }
    if (pageNumber == 0 || pageNumber > lastPage) {
      if (counted) ++failedElsewhere;
    } else if (record == Record::Fails &&
               holds(pageNumber, page.data(), static_cast<int>(pageSize))) {
      // The write never reached it: it is as the record says it was.
      done.insert(pageNumber);
      forgetFailed(pageNumber);
    } else if (record != Record::Passes) {
      if (counted) failed.insert(pageNumber);
    } else {
      if (!write(pageNumber, page.data(), static_cast<int>(pageSize))) return false;
      done.insert(pageNumber);
      forgetFailed(pageNumber);
    }
    return true;
  };
  for (sqlite3_int64 header = 0; header == 0 || header + sectorSize <= size;) {
    unsigned char fields[kHeaderFields];
    bool tagged = firstTagged == Verdict::Sound;
    if (header == 0) {
      std::memcpy(fields, first, kHeaderFields);
    } else {
      unsigned char stored[kHeaderTagged];
      if (readStored(real, stored, kHeaderTagged, header) != SQLITE_OK ||
          !transcode(stored, fields, kHeaderFields, header)) {
        return unread();
      }
      if (std::memcmp(fields, kMagic, 8) != 0) break;
      const Verdict authentic = headerAuthentic(real, stored, header);
      if (authentic == Verdict::Unreadable) return unread();
      tagged = authentic == Verdict::Sound;
    }
    const bool magic = std::memcmp(fields, kMagic, 8) == 0;
    if (magic) lastCounted = header;
    tagged = tagged && magic;
    sqlite3_int64 at = header + sectorSize;
    std::int64_t count = bigEndian32(fields + 8);
    if (count == 0xFFFFFFFF) count = (size - at) / recordSize;
    for (std::int64_t i = 0; i < count; ++i, at += recordSize) {
      if (at + recordSize > size) {
        failedElsewhere += count - i;
        out.recordsShort = true;
        break;
      }
      if (!play(at, tagged, true)) return readFailed ? unread() : false;
    }
    // The next header: where the records counted end, or, the count made
    // short by a damage (a sealed header's other slot holds the tag of a
    // count before), further on. Every record after those counted is read
    // up to it (or to the journal's end): one that passes holds its page as
    // it was before the write. One that fails is counted only under a
    // header whose count cannot be trusted.
    const sqlite3_int64 expected = (at + sectorSize - 1) / sectorSize * sectorSize;
    sqlite3_int64 next = expected;
    for (unsigned char magicThere[8];; next += sectorSize) {
      if (next + sectorSize > size) {
        next = -1;
        break;
      }
      if (readClear(real, magicThere, 8, next) != SQLITE_OK) return unread();
      if (std::memcmp(magicThere, kMagic, 8) == 0) break;
    }
    // A header found past where the counted records end: the one there was
    // damaged (or the count was), and the records of its segment are read,
    // if at all, at places that may not be theirs. Which pages they held is
    // unknown, as it is of a segment cut off.
    if (next > expected) out.segmentsLost = true;
    const sqlite3_int64 end = next >= 0 ? next : superStart >= 0 ? superStart : size;
    for (; at + recordSize <= end; at += recordSize) {
      if (!play(at, false, !tagged)) return readFailed ? unread() : false;
    }
    if (next < 0) break;
    header = next;
  }
  sqlite3_int64 reach = 0;
  if (recordedReach(real, reach) != Verdict::Sound) return unread();
  out.segmentsLost = out.segmentsLost || reach > lastCounted;
  out.failedPages.assign(failed.begin(), failed.end());
  out.restored = static_cast<std::int64_t>(done.size());
  // A count from a damaged header may promise records the journal never
  // held: no more pages failed than the file had besides those restored.
  out.failed = std::min<std::int64_t>(static_cast<std::int64_t>(failed.size()) + failedElsewhere,
                                      std::max<std::int64_t>(0, lastPage - out.restored));
  return true;
}

}  // namespace rt::crypt
