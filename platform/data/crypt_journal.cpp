// The sealed journal's own side of its tags (see journal_tags.h): the
// stored bytes are encrypted under the journal's salt, every tag is over
// the salt as well, and each page record carries a tag of its own, completed
// by the checksum written after it.
#include <cstring>
#include <vector>

#include "platform/data/crypt_sealing.h"
#include "platform/data/vfs_pass_through.h"

namespace rt::crypt {

int SaltedSealing::readStored(sqlite3_file* real, unsigned char* buf, int amount,
                              sqlite3_int64 offset) {
  const int rc = vfs::shortInsideTheFile(
      real, real->pMethods->xRead(real, buf, amount, offset + kAuxHeaderBytes), amount,
      offset + kAuxHeaderBytes);
  return rc == SQLITE_IOERR_SHORT_READ ? SQLITE_OK : rc;  // zeros past the end
}

int SaltedSealing::writeStored(sqlite3_file* real, const unsigned char* buf, int amount,
                               sqlite3_int64 offset) {
  return real->pMethods->xWrite(real, buf, amount, offset + kAuxHeaderBytes);
}

bool SaltedSealing::transcode(const unsigned char* in, unsigned char* out, std::size_t n,
                              sqlite3_int64 offset) {
  return cipher_.apply(salt_, in, out, n, offset);
}

bool SaltedSealing::partTag(char label, sqlite3_int64 offset, const unsigned char* stored,
                            std::size_t n, unsigned char (&tag)[kTagBytes]) {
  return cipher_.partTag(salt_, label, offset, stored, n, tag);
}

int SaltedSealing::writeChecksum(sqlite3_file* real, const unsigned char* buf,
                                 sqlite3_int64 offset) {
  unsigned char sealed[4];
  if (!cipher_.apply(salt_, buf, sealed, 4, offset)) return SQLITE_IOERR_WRITE;
  unsigned char tag[kTagBytes];
  if (!cipher_.recordTag(salt_, lastRecord_, lastPageNumber_, lastRecordSealed_.data(),
                         lastRecordSize_ - kTagBytes, sealed, tag)) {
    return SQLITE_IOERR_WRITE;
  }
  int rc = writeStored(real, tag, kTagBytes, lastRecord_ + lastRecordSize_ - kTagBytes);
  if (rc == SQLITE_OK) rc = writeStored(real, sealed, 4, offset);
  return rc;
}

// A page record that a header counts: its tag over its page number, page
// and checksum.
JournalVerdict SaltedSealing::recordAuthentic(sqlite3_file* real, sqlite3_int64 offset,
                                              int pageSize) {
  std::vector<unsigned char> page(pageSize);
  unsigned char checksum[4];
  sqlite3_int64 size = 0;
  if (fileSize(real, &size) != SQLITE_OK) return JournalVerdict::Unreadable;
  if (offset + 8 + pageSize > size) return JournalVerdict::Damaged;
  if (readStored(real, page.data(), pageSize, offset + 4) != SQLITE_OK ||
      readStored(real, checksum, 4, offset + 4 + pageSize) != SQLITE_OK) {
    return JournalVerdict::Unreadable;
  }
  unsigned char tag[kTagBytes];
  const int rc = recordTag(real, page.data(), pageSize, offset + 4, checksum, tag);
  if (rc == SQLITE_IOERR_DATA) return JournalVerdict::Damaged;
  if (rc != SQLITE_OK) return JournalVerdict::Unreadable;
  return equalTags(tag, page.data() + pageSize - kTagBytes) ? JournalVerdict::Sound
                                                            : JournalVerdict::Damaged;
}

// The salt, whose copy follows the first header's: a journal whose first
// sector was lost is still read with it.
std::vector<unsigned char> SaltedSealing::copyExtra() {
  return {header_, header_ + kAuxHeaderBytes};
}

// Its own tag, whatever its header's.
TaggedJournal::Record SaltedSealing::readPassingRecord(sqlite3_file* real, sqlite3_int64 offset,
                                                       int pageSize, bool, unsigned char* page) {
  const int rc = read(real, page, pageSize, offset);
  if (rc == SQLITE_OK) return Record::Passes;
  if (rc != SQLITE_IOERR_DATA) return Record::Unread;
  // Its tag fails: the page decrypted as stored, its tag's place read as
  // SQLite wrote it (zeros).
  if (readStored(real, page, pageSize, offset) != SQLITE_OK ||
      !transcode(page, page, static_cast<std::size_t>(pageSize - kTagBytes), offset))
    return Record::Unread;
  std::memset(page + pageSize - kTagBytes, 0, kTagBytes);
  return Record::Fails;
}

}  // namespace rt::crypt
