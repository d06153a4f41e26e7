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
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/crypt_cipher.h"
#include "platform/data/sealing.h"

namespace rt::crypt {

class TaggedJournal : public Sealing {
 public:
  // The rollback of a journal found on disk that fails its checks, record
  // by record: every page record SQLite's rollback would play back that
  // passes its own check is written into the file, the others are counted.
  struct PlayBack {
    std::uint32_t pageSize = 0;
    std::uint32_t originalPages = 0;         // the file's size in pages before the write
    bool sizesTagged = false;                // the first header, which gives them, passes its tag
    std::int64_t restored = 0;               // pages written back
    std::int64_t failed = 0;                 // pages whose record failed its check
    bool committed = false;                  // its transaction committed: nothing to undo
    std::vector<std::uint32_t> failedPages;  // the file's pages among those failed
    bool segmentsLost = false;               // counted segments gone: their pages are unknown
    bool recordsShort = false;               // it ends before records a header counts
  };
  // Whether the transaction a journal belongs to is still to be undone,
  // from the super-journal its last record names (the name as read; it
  // may be damaged).
  using StillOpen = std::function<bool(const std::string& superJournal)>;
  // Writes a page back into the file; false when it cannot.
  using PageWriter =
      std::function<bool(std::uint32_t pageNumber, const unsigned char* page, int size)>;
  // Whether the file's page (authentic, for a sealed file) holds these bytes now.
  using PageHolds =
      std::function<bool(std::uint32_t pageNumber, const unsigned char* page, int size)>;
  // False when nothing of it can be read (not hot, or its first header gives no sizes)
  // or a page cannot be written; `out` counts what was done. `fileBytes`,
  // the file's size now, bounds the page numbers when the first header's
  // count of the file's pages cannot be trusted (no page the write added
  // is in its journal). A page whose record fails but that the file still
  // holds as that record has it was never reached by the write: it is as
  // it was, counted with those restored.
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
  static constexpr char kHeaderLabel = 'h';
  static constexpr char kSuperLabel = 's';
  static constexpr char kReachLabel = 'r';

  // A page record starts 4 bytes past a multiple of 8 and is a page long;
  // headers and the other fields are shorter or start on a multiple of 8.
  static bool isPageRecord(int amount, sqlite3_int64 offset);

  // The bytes as stored at a place of the journal (zeros past its end).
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
  // The tag of a header's stored fields: by default over the fields alone.
  virtual bool headerTag(sqlite3_file* real, sqlite3_int64 offset,
                         const unsigned char* storedFields, unsigned char (&tag)[kTagBytes]);
  // Whether a page record a header counts passes on its own.
  virtual bool recordAuthentic(sqlite3_file* real, sqlite3_int64 offset, int pageSize) = 0;
  // The page of the record at `offset` (its page number's place) as SQLite
  // reads it, and whether the record passes its own check: `segmentTagged`
  // when the tag of the header that counts it passes. A record that fails still gives
  // its page as it is stored (Fails), unless it cannot be read (Unread).
  enum class Record { Passes, Fails, Unread };
  virtual Record readPassingRecord(sqlite3_file* real, sqlite3_int64 offset, int pageSize,
                                   bool segmentTagged, unsigned char* page) = 0;

  // The bytes SQLite sees at a place.
  int readClear(sqlite3_file* real, unsigned char* buf, int amount, sqlite3_int64 offset);

  // SQLite's writes of the parts that carry tags; SQLITE_NOTFOUND for any
  // other write. A header: written whole, its magic and count zero until its
  // records are synced.
  int writeHeader(sqlite3_file* real, const unsigned char* buf, int amount, sqlite3_int64 offset);
  // The record count after a sync (with the magic before it).
  int writeRecordCount(sqlite3_file* real, const unsigned char* buf, int amount,
                       sqlite3_int64 offset);
  // Called after every 8-byte write: the magic that ends a super-journal record.
  int sealSuperRecord(sqlite3_file* real, sqlite3_int64 magicOffset);
  // Records, once a later header's count is lasting, how far the counted
  // segments reach (see above), and syncs it.
  int afterSync(sqlite3_file* real, int flags) override;
  // The place of the last header the first header records as counted; 0
  // when it records none.
  sqlite3_int64 recordedReach(sqlite3_file* real);

  // Where the super-journal record starts (-1: none); false when the
  // journal's end cannot be read.
  bool findSuperRecord(sqlite3_file* real, sqlite3_int64 size, sqlite3_int64& start);
  bool headerAuthentic(sqlite3_file* real, const unsigned char* stored, sqlite3_int64 offset,
                       bool* firstSlot = nullptr);
  // Every header, counted record and super-journal record SQLite's rollback
  // of this journal would read passes.
  bool authenticJournal(sqlite3_file* real);
  // The journal is still as SQLite begins it, before its first sync: the
  // magic and record count of its first header zero (in clear, or as raw
  // zeros where that sector never reached the disk), or the journal shorter
  // than its first header. Such a journal counts nothing: the data file was
  // not touched by its transaction.
  bool neverCompleted(sqlite3_file* real);

 private:
  // This process's journal: the last later header whose count it wrote, and
  // the reach it recorded (in `reachSlot_` next).
  sqlite3_int64 countedHeader_ = 0;
  sqlite3_int64 recordedReach_ = 0;
  int reachSlot_ = 0;
};

std::uint32_t bigEndian32(const unsigned char* p);

}  // namespace rt::crypt
