#pragma once
// The tags of a rollback journal: the parts SQLite's rollback relies on
// besides the page copies (its headers and the super-journal record at its
// end), each with a tag kept where SQLite never reads, and the check of a
// whole journal found on disk, walked as SQLite's rollback will walk it.
//
// Shared by the two kinds of journal the data files' VFS writes: the sealed
// journal of an owner-password file (encrypted, each page copy with a tag of
// its own) and the journal of a plain file (in clear, in SQLite's own
// format, each header's tag covering the page copies it counts). What
// differs is given by the primitives below.
//
// SQLite's rollback journal: a header at the start of each segment (a
// sector long: magic, record count, checksum seed, database size, sector
// size, page size, then zeros), the segment's records (page number, page,
// checksum), the next segment's header on the next sector boundary, and at
// the end of a transaction over several files the super-journal record
// (a page number, the name, its length, its checksum, the magic).
//
// Tags live in a header's zero padding: two slots for its fields, so the tag
// of a new record count is in place before the count itself changes and a
// crash between the two leaves the old count with its valid tag; a third
// slot of the first header for the super-journal record.
//
// The first header also records how far the journal's counted segments
// reach: the place of the last header whose count was made lasting, with
// its tag, in two slots used in turn (a write cut in one leaves the other).
// It is written and synced after that count's sync, before SQLite writes any
// page of the segment into the file. A journal found short of that place, or
// whose header there lost its magic, was cut after pages it counted reached
// the file: the rollback would stop before them and leave them as the write
// made them, so it fails its check. A later header a power cut caught before
// its count was lasting is short of no such record: its segment's pages
// never reached the file, and the rollback rightly stops there. Journals
// written before this record existed hold zeros there and record nothing
// (SQLite, and earlier versions of the program, never read the padding).
//
// SQLite reads a journal only when its first byte is not zero, and rolls
// back only what its first header counts: a journal whose first header is
// zero there is, to SQLite, one a write left before its first sync. A damage
// that zeroes it is told from that by what proves the count was made
// lasting: a later header whose tag passes (SQLite writes one only after the
// first header's count was synced, and every header carries its own sizes),
// or a copy of the first header's fields and tag, written with the count
// past the first 512 bytes of its sector (where SQLite never reads),
// together with what else reading the journal needs (a sealed journal's
// salt). The copy vouches for the records the count covers: when rolling
// them back would change nothing in the data file, the write never reached
// it (a power cut between the two syncs) and the journal counts nothing;
// otherwise the journal is damaged. A journal whose first header and its
// copy are both lost, or that has no copy (written by an earlier version),
// counts nothing unless a later header passes: it cannot be told from one a
// power cut caught before its first sync.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/crypt_cipher.h"
#include "platform/data/journal_verdict.h"
#include "platform/data/sealing.h"

namespace rt::crypt {

class TaggedJournal : public Sealing {
 public:
  using Verdict = JournalVerdict;
  // A page of the data file against the bytes a journal record holds for it.
  enum class PageNow { Same, Differs, Unread };
  // What the judge of a journal found on disk asks of the files beside it;
  // a question left empty has no answer, and the judge assumes the worst.
  struct Beside {
    // Whether the super-journal the journal's last record names is gone:
    // its transaction committed, and SQLite undoes nothing of it.
    std::function<bool(const std::string& superJournal)> superJournalGone;
    // The data file's page `number`, as SQLite reads it, against `page`.
    std::function<PageNow(std::uint32_t number, const unsigned char* page, int size)> pageNow;
    // The data file's size in bytes; -1 when it cannot be told.
    std::function<sqlite3_int64()> dataFileBytes;
  };

  // The rollback of a journal found on disk that fails its checks, record
  // by record: every page record SQLite's rollback would play back that
  // passes its own check is written into the file, the others are counted.
  struct PlayBack {
    std::uint32_t pageSize = 0;
    std::uint32_t originalPages = 0;         // the file's size in pages before the write
    bool sizesTagged = false;                // the header that gives them passes its tag
    std::int64_t restored = 0;               // pages written back
    std::int64_t failed = 0;                 // pages whose record failed its check
    bool committed = false;                  // its transaction committed: nothing to undo
    std::vector<std::uint32_t> failedPages;  // the file's pages among those failed
    bool segmentsLost = false;  // counted segments gone or unplaced: their pages are unknown
    bool unread = false;        // a read of the journal failed
    bool recordsShort = false;  // it ends before records a header counts
  };
  // Whether the transaction a journal belongs to is still to be undone,
  // from the super-journal its last record names (the name as read; it
  // may be damaged, or empty when the record itself is gone).
  using StillOpen = std::function<bool(const std::string& superJournal)>;
  // Writes a page back into the file; false when it cannot.
  using PageWriter =
      std::function<bool(std::uint32_t pageNumber, const unsigned char* page, int size)>;
  // Whether the file's page (authentic, for a sealed file) holds these bytes now.
  using PageHolds =
      std::function<bool(std::uint32_t pageNumber, const unsigned char* page, int size)>;
  // False when nothing of it can be read (not hot, or no header gives its
  // sizes), a read of it fails (`out.unread`) or a page cannot be written;
  // `out` counts what was done. A first header that was lost gives its
  // sizes and count from its copy, or its sizes alone from a later header.
  // `fileBytes`, the file's size now, bounds the page numbers when the
  // first header's count of the file's pages cannot be trusted (no page the
  // write added is in its journal). A page whose record fails but that the
  // file still holds as that record has it was never reached by the write:
  // it is as it was, counted with those restored.
  bool playBackPassing(sqlite3_file* real, const StillOpen& stillOpen, const PageWriter& write,
                       const PageHolds& holds, sqlite3_int64 fileBytes, PlayBack& out);

 protected:
  // The magic of a journal header, as SQLite writes it.
  static const unsigned char kMagic[8];
  // The fields of a header that SQLite reads; the padding after them.
  static constexpr int kHeaderFields = 28;
  static constexpr int kFirstSlot = kHeaderFields;
  static constexpr int kSecondSlot = kFirstSlot + kTagBytes;
  static constexpr int kSuperSlot = kSecondSlot + kTagBytes;
  static constexpr int kHeaderTagged = kSuperSlot + kTagBytes;
  // The reach of the counted segments: two slots of a place (8 bytes) and its tag.
  static constexpr int kReachSlot = kHeaderTagged;
  static constexpr int kReachBytes = 8 + kTagBytes;
  // The copy of the first header (its stored fields and their tag), past
  // the first 512 bytes of its sector; what a journal of its own kind adds
  // to it (copyExtra) follows. Written only where the sector holds it all.
  static constexpr int kCopyAt = 1024;
  static constexpr int kCopyBytes = kHeaderFields + kTagBytes;
  static constexpr int kCopyExtraAt = kCopyAt + kCopyBytes;
  static constexpr char kHeaderLabel = 'h';
  static constexpr char kSuperLabel = 's';
  static constexpr char kReachLabel = 'r';

  // A page record starts 4 bytes past a multiple of 8 and is a page long;
  // headers and the other fields are shorter or start on a multiple of 8.
  static bool isPageRecord(int amount, sqlite3_int64 offset);

  // The bytes as stored at a place of the journal (zeros past its end; a
  // read the disk refused, or that came back short inside the journal,
  // fails).
  virtual int readStored(sqlite3_file* real, unsigned char* buf, int amount,
                         sqlite3_int64 offset) = 0;
  virtual int writeStored(sqlite3_file* real, const unsigned char* buf, int amount,
                          sqlite3_int64 offset) = 0;
  // Between the bytes SQLite sees and the bytes stored at a place (one
  // operation both ways).
  virtual bool transcode(const unsigned char* in, unsigned char* out, std::size_t n,
                         sqlite3_int64 offset) = 0;
  // The tag of a part (`label`) of stored bytes at a place.
  virtual bool partTag(char label, sqlite3_int64 offset, const unsigned char* stored, std::size_t n,
                       unsigned char (&tag)[kTagBytes]) = 0;
  // The tag of a header's stored fields, by default over the fields alone:
  // Sound when it could be made, Damaged when the header cannot be vouched
  // for (it counts records past the journal's end), Unreadable.
  virtual Verdict headerTag(sqlite3_file* real, sqlite3_int64 offset,
                            const unsigned char* storedFields, unsigned char (&tag)[kTagBytes]);
  // Whether a page record a header counts passes on its own.
  virtual Verdict recordAuthentic(sqlite3_file* real, sqlite3_int64 offset, int pageSize) = 0;
  // The page of the record at `offset` (its page number's place) as SQLite
  // reads it, and whether the record passes its own check: `segmentTagged`
  // when the tag of the header that counts it passes. A record that fails still gives
  // its page as it is stored (Fails), unless it cannot be read (Unread).
  enum class Record { Passes, Fails, Unread };
  virtual Record readPassingRecord(sqlite3_file* real, sqlite3_int64 offset, int pageSize,
                                   bool segmentTagged, unsigned char* page) = 0;
  // What follows the copy of the first header: nothing by default.
  virtual std::vector<unsigned char> copyExtra() { return {}; }

  // The bytes SQLite sees at a place.
  int readClear(sqlite3_file* real, unsigned char* buf, int amount, sqlite3_int64 offset);

  // SQLite's writes of the parts that carry tags; SQLITE_NOTFOUND for any
  // other write. A header: written whole, its magic and count zero until its
  // records are synced.
  int writeHeader(sqlite3_file* real, const unsigned char* buf, int amount, sqlite3_int64 offset);
  // The record count after a sync (with the magic before it); the first
  // header's with its copy.
  int writeRecordCount(sqlite3_file* real, const unsigned char* buf, int amount,
                       sqlite3_int64 offset);
  // Called after every 8-byte write: the magic that ends a super-journal record.
  int sealSuperRecord(sqlite3_file* real, sqlite3_int64 magicOffset);
  // Records, once a later header's count is lasting, how far the counted
  // segments reach (see above), and syncs it.
  int afterSync(sqlite3_file* real, int flags) override;

  // The whole journal found on disk, walked as SQLite's rollback would walk
  // it: every header, counted record and super-journal record it would read
  // passes (Sound), or one fails (Damaged), or a read fails (Unreadable).
  // `countsNothing` when SQLite would read nothing of it (its first header
  // never completed, or lost while its write never reached the file): Sound.
  // A journal whose last record names a super-journal that is gone (a
  // transaction committed) is Sound: SQLite undoes nothing of it.
  Verdict judge(sqlite3_file* real, const Beside& beside, bool& countsNothing);

 private:
  // The journal's size and its first header, stored and in clear; false
  // when they cannot be read.
  bool readFirstHeader(sqlite3_file* real, sqlite3_int64& size,
                       unsigned char (&stored)[kHeaderTagged],
                       unsigned char (&fields)[kHeaderFields]);
  // Whether SQLite would take the first header (stored and in clear) for
  // one never completed: its magic and count zero (in clear, or as raw zeros
  // where the sector was lost), or its first byte zero.
  static bool firstHeaderLost(const unsigned char* stored, const unsigned char* fields);
  // A journal whose first header SQLite takes for never completed (see the
  // top of this file).
  Verdict judgeWithoutFirstHeader(sqlite3_file* real, sqlite3_int64 size, const Beside& beside);
  // The copy of the first header's fields, when its tag passes (`copied`).
  Verdict copiedFirstHeader(sqlite3_file* real, sqlite3_int64 size,
                            unsigned char (&fields)[kHeaderFields], bool& copied);
  // The first header past the first one whose tag passes, with its own
  // sizes (looked for at every 512 bytes); `at` 0 when there is none.
  Verdict laterHeader(sqlite3_file* real, sqlite3_int64 size, sqlite3_int64& at,
                      unsigned char (&fields)[kHeaderFields]);
  // Whether rolling back the records the first header's fields count would
  // change nothing in the data file (Sound) or something (Damaged).
  Verdict rollbackChangesNothing(sqlite3_file* real, sqlite3_int64 size,
                                 const unsigned char (&fields)[kHeaderFields],
                                 const Beside& beside);
  // The walk of a journal whose first header SQLite reads.
  Verdict walk(sqlite3_file* real, sqlite3_int64 size);
  // The super-journal record's name when its tag passes (Sound; Damaged when
  // it fails).
  Verdict superJournalNamed(sqlite3_file* real, sqlite3_int64 size, sqlite3_int64 start,
                            std::string& name);
  Verdict headerAuthentic(sqlite3_file* real, const unsigned char* stored, sqlite3_int64 offset,
                          bool* firstSlot = nullptr);
  // The place of the last header the first header records as counted; 0
  // when it records none.
  Verdict recordedReach(sqlite3_file* real, sqlite3_int64& reach);
  // Where the super-journal record starts (-1: none); false when the
  // journal's end cannot be read.
  bool findSuperRecord(sqlite3_file* real, sqlite3_int64 size, sqlite3_int64& start);
  // Writes the copy of the first header (see kCopyAt).
  int writeFirstHeaderCopy(sqlite3_file* real, const unsigned char* storedFields,
                           const unsigned char (&tag)[kTagBytes]);

  // This process's journal: the last later header whose count it wrote, and
  // the reach it recorded (in `reachSlot_` next).
  sqlite3_int64 countedHeader_ = 0;
  sqlite3_int64 recordedReach_ = 0;
  int reachSlot_ = 0;
};

std::uint32_t bigEndian32(const unsigned char* p);

}  // namespace rt::crypt
