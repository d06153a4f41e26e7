#include "platform/data/crypt_sealing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/data/vfs_pass_through.h"

namespace rt::crypt {
namespace {

std::vector<unsigned char>& scratch(std::size_t n) {
  thread_local std::vector<unsigned char> buffer;
  if (buffer.size() < n) buffer.resize(n);
  return buffer;
}

// Bytes [offset, offset + amount) that the file holds, of a read that may
// run past its end.
int bytesPresent(sqlite3_file* real, int amount, sqlite3_int64 offset, int& present) {
  sqlite3_int64 size = 0;
  const int rc = real->pMethods->xFileSize(real, &size);
  if (rc != SQLITE_OK) return rc;
  present = size <= offset ? 0 : static_cast<int>(std::min<sqlite3_int64>(amount, size - offset));
  return SQLITE_OK;
}

// A read that starts in the first bytes reads page 1, whatever the size.
constexpr sqlite3_int64 kSmallestPage = 512;

}  // namespace

// SQLite reads the file's header (its first 100 bytes) as it opens the
// file, before it rolls back a hot journal. A write cut by a power cut may
// have left page 1 (and the first pages, which give the page size) torn,
// and the journal holds them as they were: in a file whose other pages this
// key opens, such a header reads as that of a file with nothing written
// yet. The rollback then writes the pages back whole, and every later read
// of page 1 is judged whole: a file whose page 1 stays torn is refused then.
constexpr int kFileHeaderBytes = 100;

int PagedSealing::read(sqlite3_file* real, unsigned char* buf, int amount, sqlite3_int64 offset) {
  const bool header = offset + amount <= kFileHeaderBytes;
  const auto tornHeader = [&] {
    std::memset(buf, 0, amount);
    return SQLITE_IOERR_SHORT_READ;
  };
  if (pageSize_ == 0) {
    sqlite3_int64 size = 0;
    const int rc = real->pMethods->xFileSize(real, &size);
    if (rc != SQLITE_OK) return rc;
    if (size == 0) return tornHeader();
    // A read of page 1 looks at page 1 alone, so that a file of another key
    // is told at once; a torn header is then told by the pages past it.
    bool unread = false;
    if (!findPageSize(real, size, offset < kSmallestPage ? 1 : 0, &unread)) {
      // A page the disk would not give says nothing of the key.
      if (unread) return SQLITE_IOERR_READ;
      return header && keyOpensAPage(real, size, 0) ? tornHeader() : SQLITE_NOTADB;
    }
  }
  const sqlite3_int64 p = pageSize_;
  if (offset % p == 0 && amount == p) return readPage(real, buf, offset / p + 1);
  if (header) {
    const int size = pageSize_;
    unsigned char* page = scratch(size).data();
    const int rc = readPage(real, page, 1);
    if (rc == SQLITE_OK) std::memcpy(buf, page + offset, amount);
    return rc == SQLITE_NOTADB ? tornHeader() : rc;
  }
  bool shortRead = false;
  unsigned char* page = scratch(pageSize_).data();
  for (sqlite3_int64 at = offset; at < offset + amount;) {
    const sqlite3_int64 start = at / p * p;
    const int rc = readPage(real, page, start / p + 1);
    if (rc == SQLITE_IOERR_SHORT_READ) {
      shortRead = true;
    } else if (rc != SQLITE_OK) {
      return rc;
    }
    const sqlite3_int64 end = std::min(start + p, offset + amount);
    std::memcpy(buf + (at - offset), page + (at - start), end - at);
    at = end;
  }
  return shortRead ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
}

int PagedSealing::write(sqlite3_file* real, const unsigned char* buf, int amount,
                        sqlite3_int64 offset) {
  if (offset == 0) {
    // Page 1 sets the page size, and must leave the reserved bytes.
    if (amount < 512) return SQLITE_IOERR_WRITE;
    const int field = buf[16] << 8 | buf[17];
    const int declared = field == 1 ? 65536 : field;
    if (declared != amount || buf[20] < kPageReserve) return SQLITE_IOERR_WRITE;
    pageSize_ = amount;
  } else if (pageSize_ == 0) {
    sqlite3_int64 size = 0;
    // First pages left torn by a cut write tell no size: the rollback
    // writes whole pages of the size its journal gives, which this key
    // opens elsewhere in the file.
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || !findPageSize(real, size, 0)) {
      return SQLITE_IOERR_WRITE;
    }
  }
  if (amount != pageSize_ || offset % pageSize_ != 0) return SQLITE_IOERR_WRITE;
  unsigned char* sealed = scratch(amount).data();
  if (!cipher_.seal(buf, sealed, amount, static_cast<std::uint32_t>(offset / amount + 1))) {
    return SQLITE_IOERR_WRITE;
  }
  return real->pMethods->xWrite(real, sealed, amount, offset);
}

int PagedSealing::truncate(sqlite3_file* real, sqlite3_int64 size) {
  return real->pMethods->xTruncate(real, size);
}

int PagedSealing::fileSize(sqlite3_file* real, sqlite3_int64* size) {
  return real->pMethods->xFileSize(real, size);
}

int PagedSealing::readPage(sqlite3_file* real, unsigned char* page, sqlite3_int64 number) {
  const sqlite3_int64 offset = (number - 1) * pageSize_;
  const int rc = real->pMethods->xRead(real, page, pageSize_, offset);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    // Past the end: zeros, as SQLite expects. A torn last page is damage;
    // a page the file holds whole that came back short, the disk's failure.
    int present = 0;
    if (bytesPresent(real, pageSize_, offset, present) != SQLITE_OK) return SQLITE_IOERR_READ;
    if (present == pageSize_) return SQLITE_IOERR_READ;
    if (present > 0) return SQLITE_CORRUPT;
    std::memset(page, 0, pageSize_);
    return rc;
  }
  if (rc != SQLITE_OK) return rc;
  if (cipher_.open(page, pageSize_, static_cast<std::uint32_t>(number))) return SQLITE_OK;
  if (number != 1) return SQLITE_CORRUPT;
  // Another key, another format, or a page size changed elsewhere: look
  // again at the next read.
  pageSize_ = 0;
  return SQLITE_NOTADB;
}

// Whether this key opens one of the file's pages past the first, of
// `pageSize` (0: of any size): the file is this key's, though its first
// pages are torn. Pages are looked at up to a bound, so that a file of
// another key is told quickly.
bool PagedSealing::keyOpensAPage(sqlite3_file* real, sqlite3_int64 fileSize, int pageSize) {
  constexpr std::uint32_t kPagesLookedAt = 64;
  for (int size = 512; size <= 65536; size *= 2) {
    if (pageSize != 0 && size != pageSize) continue;
    std::vector<unsigned char> page(size);
    for (std::uint32_t number = 2; number <= kPagesLookedAt && number * size <= fileSize;
         ++number) {
      if (real->pMethods->xRead(real, page.data(), size, (number - 1) * sqlite3_int64{size}) ==
              SQLITE_OK &&
          cipher_.authentic(page.data(), size, number)) {
        return true;
      }
    }
  }
  return false;
}

// The page size is the one under which page 1 is authentic (the header
// that records it is itself encrypted), or another page's when page 1 is
// damaged: a repair reads the others. A read of page 1 needs page 1 alone.
bool PagedSealing::findPageSize(sqlite3_file* real, sqlite3_int64 fileSize, std::uint32_t lastPage,
                                bool* unread) {
  pageSize_ = sealedPageSize(
      cipher_, fileSize,
      [&](std::int64_t offset, unsigned char* out, int n) {
        const int rc = real->pMethods->xRead(real, out, n, offset);
        if (unread && rc != SQLITE_OK && (rc != SQLITE_IOERR_SHORT_READ || offset + n <= fileSize))
          *unread = true;
        return rc == SQLITE_OK;
      },
      lastPage);
  return pageSize_ != 0;
}

JournalVerdict SaltedSealing::load(sqlite3_file* real, const Beside& beside) {
  sqlite3_int64 size = 0;
  if (real->pMethods->xFileSize(real, &size) != SQLITE_OK) return JournalVerdict::Unreadable;
  if (size < kAuxHeaderBytes) return JournalVerdict::Sound;  // nothing written yet
  if (real->pMethods->xRead(real, header_, kAuxHeaderBytes, 0) != SQLITE_OK)
    return JournalVerdict::Unreadable;
  hasSalt_ = cipher_.readHeader(header_, salt_);
  if (!journal_) return hasSalt_ ? JournalVerdict::Sound : JournalVerdict::Damaged;
  if (!hasSalt_) {
    // Its salt lost: the copy written with the first header's count reads
    // it. Without one, raw zeros in its place are a journal whose first
    // sector a power cut took before its first sync: it counts nothing, it
    // reads as empty, and the next write of the file starts it over. Any
    // other header is another key's.
    const bool neverSynced =
        std::all_of(header_, header_ + kAuxHeaderBytes, [](unsigned char c) { return c == 0; });
    unsigned char copy[kAuxHeaderBytes];
    const int rc =
        real->pMethods->xRead(real, copy, kAuxHeaderBytes, kAuxHeaderBytes + kCopyExtraAt);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) return JournalVerdict::Unreadable;
    hasSalt_ = rc == SQLITE_OK && cipher_.readHeader(copy, salt_);
    if (hasSalt_) std::memcpy(header_, copy, kAuxHeaderBytes);
    if (!hasSalt_) return neverSynced ? JournalVerdict::Sound : JournalVerdict::Damaged;
  }
  bool countsNothing = false;
  const JournalVerdict judged = judge(real, beside, countsNothing);
  // One that counts nothing reads as empty (raw zeros in place of its
  // header would read as bytes SQLite takes for a hot journal), unless its
  // first byte, as SQLite reads it, already tells it is not hot.
  unsigned char first = 0;
  if (judged == JournalVerdict::Sound && countsNothing &&
      (readClear(real, &first, 1, 0) != SQLITE_OK || first != 0))
    hasSalt_ = false;
  return judged;
}

bool SaltedSealing::isPageRecord(int amount, sqlite3_int64 offset) const {
  return journal_ && TaggedJournal::isPageRecord(amount, offset);
}

// Decrypted bytes at a place of the file, past the end as zeros.
int SaltedSealing::readBytes(sqlite3_file* real, unsigned char* buf, int amount,
                             sqlite3_int64 offset) {
  if (!hasSalt_) {
    std::memset(buf, 0, amount);
    return SQLITE_IOERR_SHORT_READ;
  }
  int rc = real->pMethods->xRead(real, buf, amount, offset + kAuxHeaderBytes);
  int present = amount;
  if (rc == SQLITE_IOERR_SHORT_READ) {
    // The tail past the end stays zero, as SQLite expects of a short read;
    // one that ends inside the journal is the disk's failure.
    if (bytesPresent(real, amount, offset + kAuxHeaderBytes, present) != SQLITE_OK ||
        present == amount) {
      return SQLITE_IOERR_READ;
    }
  } else if (rc != SQLITE_OK) {
    return rc;
  }
  if (present > 0 && !cipher_.apply(salt_, buf, buf, present, offset)) return SQLITE_IOERR_READ;
  return rc;
}

// The tag of a sealed page record: over the page number stored before it as
// well, so a page copy cannot be moved to another page.
int SaltedSealing::recordTag(sqlite3_file* real, const unsigned char* sealed, int amount,
                             sqlite3_int64 offset, const unsigned char (&checksum)[4],
                             unsigned char (&tag)[kTagBytes]) {
  unsigned char number[4];
  const int rc = readBytes(real, number, 4, offset - 4);
  if (rc != SQLITE_OK) return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_IOERR_DATA : rc;
  const std::uint32_t pageNumber = static_cast<std::uint32_t>(number[0]) << 24 |
                                   static_cast<std::uint32_t>(number[1]) << 16 |
                                   static_cast<std::uint32_t>(number[2]) << 8 | number[3];
  lastPageNumber_ = pageNumber;
  return cipher_.recordTag(salt_, offset, pageNumber, sealed, amount - kTagBytes, checksum, tag)
             ? SQLITE_OK
             : SQLITE_IOERR;
}

int SaltedSealing::read(sqlite3_file* real, unsigned char* buf, int amount, sqlite3_int64 offset) {
  if (!isPageRecord(amount, offset) || !hasSalt_) return readBytes(real, buf, amount, offset);
  int rc = vfs::shortInsideTheFile(
      real, real->pMethods->xRead(real, buf, amount, offset + kAuxHeaderBytes), amount,
      offset + kAuxHeaderBytes);
  if (rc == SQLITE_IOERR_SHORT_READ) {
    // A record cut at the journal's end was never part of a synced journal:
    // the end of the rollback, as SQLite takes it.
    std::memset(buf, 0, amount);
    return rc;
  }
  if (rc != SQLITE_OK) return rc;
  unsigned char checksum[4];
  rc = readStored(real, checksum, 4, offset + amount);
  if (rc != SQLITE_OK) return rc;
  unsigned char tag[kTagBytes];
  rc = recordTag(real, buf, amount, offset, checksum, tag);
  if (rc != SQLITE_OK) return rc;
  if (!equalTags(tag, buf + amount - kTagBytes)) return SQLITE_IOERR_DATA;
  if (!cipher_.apply(salt_, buf, buf, amount - kTagBytes, offset)) return SQLITE_IOERR_READ;
  std::memset(buf + amount - kTagBytes, 0, kTagBytes);
  return SQLITE_OK;
}

// A new salt, and nothing left of an earlier journal in the file: bytes of
// another salt would read as noise after the new header.
int SaltedSealing::startOver(sqlite3_file* real) {
  if (!cipher_.newHeader(salt_, header_)) return SQLITE_IOERR_WRITE;
  if (hasSalt_ || journal_) {
    const int rc = real->pMethods->xTruncate(real, 0);
    if (rc != SQLITE_OK) return rc;
  }
  const int rc = real->pMethods->xWrite(real, header_, kAuxHeaderBytes, 0);
  if (rc != SQLITE_OK) return rc;
  hasSalt_ = true;
  lastRecord_ = -1;
  return SQLITE_OK;
}

int SaltedSealing::write(sqlite3_file* real, const unsigned char* buf, int amount,
                         sqlite3_int64 offset) {
  // A journal header is written whole (a sector or a page); the record
  // count (12 bytes) and the zeroing at commit (28) are not new journals.
  constexpr int kLargestHeaderUpdate = 28;
  if (!hasSalt_ || (journal_ && offset == 0 && amount > kLargestHeaderUpdate)) {
    const int rc = startOver(real);
    if (rc != SQLITE_OK) return rc;
  }
  if (journal_ && !isPageRecord(amount, offset)) {
    if (const int rc = writeHeader(real, buf, amount, offset); rc != SQLITE_NOTFOUND) return rc;
    if (const int rc = writeRecordCount(real, buf, amount, offset); rc != SQLITE_NOTFOUND)
      return rc;
    if (amount == 4 && offset == lastRecord_ + lastRecordSize_)
      return writeChecksum(real, buf, offset);
  }
  unsigned char* sealed = scratch(amount).data();
  if (!isPageRecord(amount, offset)) {
    if (!cipher_.apply(salt_, buf, sealed, amount, offset)) return SQLITE_IOERR_WRITE;
    const int rc = writeStored(real, sealed, amount, offset);
    if (rc != SQLITE_OK || !journal_ || amount != 8) return rc;
    return sealSuperRecord(real, offset);
  }
  // The page's reserved bytes, always zero in a sealed file's pages, hold
  // the record's tag: first without its checksum, completed when the
  // checksum is written.
  for (int i = amount - kTagBytes; i < amount; ++i) {
    if (buf[i] != 0) return SQLITE_IOERR_WRITE;
  }
  if (!cipher_.apply(salt_, buf, sealed, amount - kTagBytes, offset)) return SQLITE_IOERR_WRITE;
  unsigned char tag[kTagBytes];
  const unsigned char noChecksum[4] = {};
  const int rc = recordTag(real, sealed, amount, offset, noChecksum, tag);
  if (rc != SQLITE_OK) return rc == SQLITE_IOERR_DATA ? SQLITE_IOERR_WRITE : rc;
  std::memcpy(sealed + amount - kTagBytes, tag, kTagBytes);
  lastRecord_ = offset;
  lastRecordSize_ = amount;
  lastRecordSealed_.assign(sealed, sealed + amount - kTagBytes);
  return writeStored(real, sealed, amount, offset);
}

int SaltedSealing::truncate(sqlite3_file* real, sqlite3_int64 size) {
  if (size == 0) {
    hasSalt_ = false;
    return real->pMethods->xTruncate(real, 0);
  }
  if (!hasSalt_) return SQLITE_IOERR_TRUNCATE;
  return real->pMethods->xTruncate(real, size + kAuxHeaderBytes);
}

int SaltedSealing::fileSize(sqlite3_file* real, sqlite3_int64* size) {
  sqlite3_int64 whole = 0;
  const int rc = real->pMethods->xFileSize(real, &whole);
  if (rc != SQLITE_OK) return rc;
  *size = hasSalt_ ? std::max<sqlite3_int64>(0, whole - kAuxHeaderBytes) : 0;
  return SQLITE_OK;
}

}  // namespace rt::crypt
