#pragma once
// The VFS of every data file: over the default one, it seals every page of an
// owner-password file and every byte of its journal with AES-256-CTR, never
// twice with the same key stream (see crypt_cipher.h); it keeps the journal
// of a plain file in clear and in SQLite's own format, with tags of a key of
// its own (see clear_journal.h), and leaves the plain files' bytes and the
// super-journals to the default VFS. Every database file's reads may give
// up on a page the file cache does not hold (see uncached_reads.h).
//
// One VFS for all the files of a connection, knowing each file's key by its
// name, is what lets a transaction over several files commit through
// SQLite's super-journal: a file's recovery reads the other files' journals
// (to learn whether they still need the super-journal) and opens the
// super-journal, whichever file it belongs to.
//
// Keys are derived from the owner password, separately for each file name and
// role (pages, journal). Pages and the page records of journals carry a tag:
// a wrong password, a file in another format or an altered page is refused
// ("file is not a database" for page 1, corruption for any other page), a
// journal of another key is neither rolled back nor deleted, and an altered
// page record of a journal stops its rollback (SQLITE_IOERR_DATA), leaving
// the journal in place. A plain file's journal that fails its tags is not
// opened either ("file is not a database"), and so neither rolled back nor
// deleted.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/journal_verdict.h"

struct sqlite3;
struct sqlite3_file;

namespace rt {

namespace crypt {
struct CipherKeys;
}

constexpr const char* kCryptVfsName = "varneta-aes";

// Registers the VFS with SQLite (once per process).
void registerCryptVfs();

// The password for the database file of this name (no folder) in any folder;
// replaces an earlier one.
void setCryptPassword(std::string_view fileName, std::string_view password);
// The keys of `fileName` (set above) for its file on disk under another
// spelling of its name (the case of its letters changed).
void setCryptAlias(std::string_view diskName, std::string_view fileName);

// The keys of the pages of the sealed file of this name (as set above, or
// an alias); false when it has none. A repair reads its pages with them.
bool sealedPageKeys(std::string_view fileName, crypt::CipherKeys& out);

// The folder of the data files this thread is about to open: journals and
// super-journals named by another folder's path are looked for beside them.
// Opening a database file sets it too; set it before checking a folder's
// journals, or they are looked for beside the files opened before.
void setCryptDataFolder(const std::string& folder);

// Called with each file the VFS is about to delete (done false) and has
// deleted (done true); null for none. Tests use it to stop a process at a
// chosen point of a commit.
using DeleteHook = void (*)(const char* path, bool done);
void setDeleteHook(DeleteHook hook);

// Called before each sync of a file the VFS handles itself (a sealed file,
// its journal, a plain file's journal); null for none. Tests use it to stop
// a process at a chosen point of a write.
using SyncHook = void (*)(const char* path);
void setSyncHook(SyncHook hook);

// The rollback journal on disk at `journalPath` ("<file>-journal") judged
// as its open through the VFS judges it before SQLite may roll it back (the
// tags of a plain file's journal; the key and tags of a sealed one, whose
// password is set first; see journal_tags.h). Nothing is rolled back,
// written or deleted.
JournalVerdict judgeJournal(const std::string& journalPath);
// The same from the answer of a journal's open through the VFS (VfsFile's
// openResult), for a caller that reads the journal after.
JournalVerdict journalVerdictOfOpen(int openResult);

// The rollback of the hot journal at `journalPath` that fails its checks,
// record by record: every page record SQLite's rollback would play back
// and that passes its own check (a sealed journal's record its tag; a
// plain journal's record its header's tag, never SQLite's checksum) is
// written into `dataFile`, the data file opened through this VFS (so a
// sealed file's pages are sealed) under its exclusive lock, which is then
// cut to its size before the write (when every page came back) and synced.
// `stillOpen` tells whether the transaction of a journal that names a
// super-journal is still to be undone. Nothing is done when the journal's
// key is unknown or its first header unreadable (false). The journal itself
// is left as it is.
struct JournalPlayBack {
  std::int64_t restored = 0;  // pages back as they were (written back, or never reached)
  std::int64_t written = 0;   // pages written into the file
  std::uint32_t pageSize = 0;
  // The file's pages before the write, as its first page played back or the
  // journal's first header (when its tag passes) gives it (0: unknown); the
  // file is cut back to it when every page came back (`cut` when it was).
  std::uint32_t pagesBefore = 0;
  // The journal's own count of them, vouched for or not: enough to name the
  // rows on pages past it, never to cut the file.
  std::uint32_t pagesClaimed = 0;
  bool cut = false;
  std::int64_t failed = 0;  // pages whose record failed its check
  // The numbers of those pages that lie in the file (the others are counted
  // in `failed` alone).
  std::vector<std::uint32_t> failedPages;
  // Segments the journal had counted are gone (cut off, or their header
  // lost): the pages they held are unknown, and stay as the write left them.
  bool segmentsLost = false;
  // It ends before records a header counts (cut inside a segment): which
  // pages those held is unknown, and they stay as the write left them.
  bool recordsShort = false;
  bool committed = false;  // its transaction committed: nothing was to be undone
  // A read of the journal failed (the disk refused it, or gave less than the
  // journal holds): what was done before it stands.
  bool unreadable = false;
};
bool playBackPassingRecords(const std::string& journalPath, sqlite3_file* dataFile,
                            const std::function<bool(const std::string&)>& stillOpen,
                            JournalPlayBack& out);

// Leaves room in every page of a new file attached through the VFS as
// `schema` for the nonce and tag; call before its first write.
void reserveCryptBytes(sqlite3* db, const char* schema);

namespace testing {
// The descriptor through which the reads of a database file opened through
// the VFS ask the file cache; -1 when it is unknown.
int cacheDescriptor(sqlite3_file* file);
}  // namespace testing

}  // namespace rt
