#include "platform/data/crypt_vfs.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "platform/base/file_modes.h"
#include "platform/data/clear_journal.h"
#include "platform/data/crypt_cipher.h"
#include "platform/data/crypt_sealing.h"
#include "platform/data/uncached_reads.h"
#include "platform/data/vfs_file.h"
#include "platform/data/vfs_pass_through.h"

namespace rt {
namespace {

using crypt::CipherKeys;
using crypt::ClearJournal;
using crypt::Key;
using crypt::kPageReserve;
using crypt::PagedSealing;
using crypt::SaltedSealing;
using crypt::Sealing;

// The password is built into the program, so stretching it would guard
// nothing: the rounds only spread it over the key.
constexpr int kDerivationRounds = 1000;

struct FileKeys {
  CipherKeys pages;
  CipherKeys journal;
};

CipherKeys deriveKeys(std::string_view password, std::string_view fileName, std::string_view role) {
  const std::string salt =
      "Varneta owner password|" + std::string(fileName) + "|" + std::string(role);
  unsigned char out[2 * crypt::kKeyBytes];
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), kDerivationRounds, EVP_sha256(), sizeof out,
                        out) != 1) {
    throw std::runtime_error("key derivation failed");
  }
  CipherKeys k;
  std::memcpy(k.encryption.data(), out, crypt::kKeyBytes);
  std::memcpy(k.authentication.data(), out + crypt::kKeyBytes, crypt::kKeyBytes);
  return k;
}

// The key of the tags of every plain file's journal: its own, built into
// the program as the owner passwords are.
const Key& clearJournalKey() {
  static const CipherKeys keys = deriveKeys("Varneta plain journals", "", "journal tags");
  return keys.authentication;
}

std::mutex& keysMutex() {
  static std::mutex m;
  return m;
}

std::map<std::string, FileKeys>& keysByName() {
  static std::map<std::string, FileKeys> keys;
  return keys;
}

std::string baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The keys of a file SQLite opens, by its name: a sealed database itself or
// its "<database>-journal", whoever opens it (its own connection, or the
// recovery of another file of the same transaction reading its journal).
// False for every other file: plain databases, their journals and the
// super-journals, which hold only file names.
bool keysForPath(std::string_view path, bool& journal, CipherKeys& out) {
  std::string name = baseName(path);
  constexpr std::string_view kJournal = "-journal";
  journal = name.size() > kJournal.size() &&
            name.compare(name.size() - kJournal.size(), kJournal.size(), kJournal) == 0;
  if (journal) name.resize(name.size() - kJournal.size());
  std::lock_guard lock(keysMutex());
  const auto it = keysByName().find(name);
  if (it == keysByName().end()) return false;
  out = journal ? it->second.journal : it->second.pages;
  return true;
}

// The folder of the database this thread opens (or opened last): the
// recovery of an interrupted transaction runs on the thread that opens its
// files.
thread_local std::string dataFolder;

std::string folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view(".")
                                                     : path.substr(0, slash));
}

// Journals and super-journals name each other by the path they had when
// written. A folder opened from another path (a share mounted elsewhere, a
// folder copied after a crash) finds them beside its data files, under the
// same name. The names handed to SQLite's own VFS stay valid as long as
// the files they open, so each is kept for the process's life.
const char* besideData(const char* name) {
  if (name == nullptr || dataFolder.empty()) return name;
  const std::string base = baseName(name);
  constexpr std::string_view kJournal = "-journal";
  const bool journal = base.size() > kJournal.size() &&
                       base.compare(base.size() - kJournal.size(), kJournal.size(), kJournal) == 0;
  if ((!journal && base.find("-mj") == std::string::npos) || folderOf(name) == dataFolder)
    return name;
  const std::string beside = dataFolder + "/" + base;
  if (::access(beside.c_str(), F_OK) != 0) return name;
  static std::mutex m;
  static std::set<std::string> kept;
  std::lock_guard lock(m);
  // Followed by an empty list of parameters, as SQLite passes names.
  return kept.insert(beside + std::string(4, '\0')).first->c_str();
}

DeleteHook& deleteHook() {
  static DeleteHook hook = nullptr;
  return hook;
}

SyncHook& syncHook() {
  static SyncHook hook = nullptr;
  return hook;
}

struct CryptFile {
  sqlite3_file base;   // must come first: SQLite sees this struct as a sqlite3_file
  Sealing* sealing;    // null for a plain database file
  sqlite3_file* real;  // the default VFS's file, allocated right after this struct
  const char* name;    // SQLite's, valid until the file is closed; null for a temporary file
  int descriptor;      // a database file's, to ask the file cache; -1 when unknown
  int lock;            // the lock the file holds (SQLITE_LOCK_*)
};

sqlite3_vfs* realVfs(sqlite3_vfs* vfs) { return vfs::below(vfs); }
CryptFile* cf(sqlite3_file* f) { return reinterpret_cast<CryptFile*>(f); }
sqlite3_file* realFile(sqlite3_file* f) { return cf(f)->real; }
// The default VFS's methods for the file below.
const sqlite3_io_methods kPassing =
    vfs::withoutSharedMemoryOrMapping(vfs::passingMethods<realFile>());

int cryptClose(sqlite3_file* f) {
  CryptFile* c = cf(f);
  int rc = c->sealing && c->real->pMethods ? c->sealing->writeOut(c->real) : SQLITE_OK;
  const int closed = c->real->pMethods ? c->real->pMethods->xClose(c->real) : SQLITE_OK;
  if (rc == SQLITE_OK) rc = closed;
  delete c->sealing;
  c->sealing = nullptr;
  return rc;
}

// Whether a database file's read goes on: false when it gives up on a page
// the file cache does not hold (see uncached_reads.h).
sql::CachedRead cacheOnly(CryptFile* c, void* buf, int amount, sqlite3_int64 offset) {
  if (c->descriptor < 0) return {};
  return sql::readFromCacheOnly(c->descriptor, c->lock == SQLITE_LOCK_SHARED, buf, amount, offset);
}

// A read the disk could not serve names its file for the message that
// follows; the end of the file (a short read) is no failure. SQLite's own
// VFS answers a read the device refused (EIO) as damage to the file system
// (SQLITE_IOERR_CORRUPTFS, which SQLite hands on as SQLITE_CORRUPT, a
// damaged file): here it is the read error it is, as every other one.
int noteFailure(sqlite3_file* f, int rc) {
  if (rc == SQLITE_IOERR_CORRUPTFS) rc = SQLITE_IOERR_READ;
  if ((rc & 0xFF) == SQLITE_IOERR && rc != SQLITE_IOERR_SHORT_READ)
    sql::noteUnreadable(cf(f)->name);
  return rc;
}

// What the data files' reads answer when the cache-only read did not go on.
int notRead(sqlite3_file* f, const sql::CachedRead& cached) {
  return cached.unreadable ? noteFailure(f, SQLITE_IOERR_READ) : SQLITE_IOERR_READ;
}

int cryptRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const sql::CachedRead cached = cacheOnly(cf(f), buf, amount, offset);
  if (!cached.proceed) return notRead(f, cached);
  return noteFailure(
      f, cf(f)->sealing->read(cf(f)->real, static_cast<unsigned char*>(buf), amount, offset));
}

int cryptWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  return cf(f)->sealing->write(cf(f)->real, static_cast<const unsigned char*>(buf), amount, offset);
}

int cryptTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return cf(f)->sealing->truncate(cf(f)->real, size);
}
int cryptSync(sqlite3_file* f, int flags) {
  if (const int rc = cf(f)->sealing->writeOut(cf(f)->real); rc != SQLITE_OK) return rc;
  if (syncHook() && cf(f)->name) syncHook()(cf(f)->name);
  if (const int rc = cf(f)->real->pMethods->xSync(cf(f)->real, flags); rc != SQLITE_OK) return rc;
  return cf(f)->sealing->afterSync(cf(f)->real, flags);
}
int cryptFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return cf(f)->sealing->fileSize(cf(f)->real, size);
}
int cryptLock(sqlite3_file* f, int lock) {
  const int rc = cf(f)->real->pMethods->xLock(cf(f)->real, lock);
  if (rc == SQLITE_OK) cf(f)->lock = lock;
  return rc;
}
int cryptUnlock(sqlite3_file* f, int lock) {
  const int rc = cf(f)->real->pMethods->xUnlock(cf(f)->real, lock);
  if (rc == SQLITE_OK) cf(f)->lock = lock;
  return rc;
}
int cryptFileControl(sqlite3_file* f, int op, void* arg) {
  // The file as SQLite wrote it, whatever the control looks at.
  if (const int rc = cf(f)->sealing->writeOut(cf(f)->real); rc != SQLITE_OK) return rc;
  return cf(f)->real->pMethods->xFileControl(cf(f)->real, op, arg);
}
// Writes must go through the journal: a batch-atomic device would bypass
// it. And a journal's headers take the disk's sector (4 KiB), as SQLite
// sizes them for a file that does not promise power-safe overwrites
// (512 bytes otherwise): the first header's sector then holds, past its
// first 512 bytes, the copy of what its count proves (journal_tags.h).
int cryptDeviceCharacteristics(sqlite3_file* f) {
  return cf(f)->real->pMethods->xDeviceCharacteristics(cf(f)->real) &
         ~(SQLITE_IOCAP_BATCH_ATOMIC | SQLITE_IOCAP_POWERSAFE_OVERWRITE);
}

// No shared memory (no WAL) and no memory mapping, which would let SQLite
// read the encrypted bytes directly.
const sqlite3_io_methods kCryptMethods = [] {
  sqlite3_io_methods methods = kPassing;
  methods.xClose = cryptClose;
  methods.xRead = cryptRead;
  methods.xWrite = cryptWrite;
  methods.xTruncate = cryptTruncate;
  methods.xSync = cryptSync;
  methods.xFileSize = cryptFileSize;
  methods.xLock = cryptLock;
  methods.xUnlock = cryptUnlock;
  methods.xFileControl = cryptFileControl;
  methods.xDeviceCharacteristics = cryptDeviceCharacteristics;
  return methods;
}();

// A plain database file: the default VFS's own file and methods, but for
// its reads, which may give up on a page the file cache does not hold, and
// its locks, which are noted for them. No shared memory and no memory
// mapping either, neither of which the program uses.
int plainRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  const sql::CachedRead cached = cacheOnly(cf(f), buf, amount, offset);
  if (!cached.proceed) return notRead(f, cached);
  if (cached.done) return SQLITE_OK;
  sqlite3_file* real = cf(f)->real;
  return noteFailure(
      f, vfs::shortInsideTheFile(real, real->pMethods->xRead(real, buf, amount, offset), amount,
                                 offset));
}

const sqlite3_io_methods kPlainMethods = [] {
  sqlite3_io_methods methods = kPassing;
  methods.xRead = plainRead;
  methods.xLock = cryptLock;
  methods.xUnlock = cryptUnlock;
  methods.xDeviceCharacteristics = cryptDeviceCharacteristics;
  return methods;
}();

// The descriptor of the database file the default VFS opens, learnt from its
// own call to open: its system calls can be replaced through the VFS's
// public interface (xSetSystemCall), and the replacement notes on the
// calling thread the last descriptor it opened and for which name. A VFS
// that offers no "open" to replace leaves every descriptor unknown (-1), and
// those reads wait on the disk as any other.
struct OpenedFile {
  const char* name = nullptr;
  int descriptor = -1;
};
thread_local OpenedFile lastOpened;
sqlite3_syscall_ptr systemOpen = nullptr;

int notingOpen(const char* name, int flags, int mode) {
  using Open = int (*)(const char*, int, int);
  const int descriptor = reinterpret_cast<Open>(systemOpen)(name, flags, mode);
  if (descriptor >= 0) lastOpened = {name, descriptor};
  return descriptor;
}

void noteOpenedDescriptors(sqlite3_vfs* base) {
  if (base->iVersion < 3 || base->xGetSystemCall == nullptr || base->xSetSystemCall == nullptr) {
    return;
  }
  systemOpen = base->xGetSystemCall(base, "open");
  if (systemOpen == nullptr) return;
  if (base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(notingOpen)) !=
      SQLITE_OK) {
    systemOpen = nullptr;
  }
}

// The default VFS's open of `name` in progress on this thread.
void beforeOpening() { lastOpened = {}; }

// The descriptor the open just done gave `name`, when this very file's; -1
// when the VFS kept an earlier descriptor of the file (it reuses one another
// connection left open) or opened it without a call it let be replaced.
int openedDescriptor(const char* name) {
  const OpenedFile opened = lastOpened;
  lastOpened = {};
  if (name == nullptr || opened.name == nullptr || opened.descriptor < 0) return -1;
  if (std::strcmp(opened.name, name) != 0) return -1;
  struct stat byDescriptor {
  }, byName{};
  if (::fstat(opened.descriptor, &byDescriptor) != 0 || ::stat(name, &byName) != 0) return -1;
  if (byDescriptor.st_dev != byName.st_dev || byDescriptor.st_ino != byName.st_ino) return -1;
  return opened.descriptor;
}

// SQLite makes a new database file 0644 (less the creation mask) whatever
// the program's rule: one made here gets the rule's mode at once, before it
// holds a byte. Journals take their database's mode from SQLite itself.
int openWithRuleMode(sqlite3_vfs* vfs, const char* name, sqlite3_file* f, int flags,
                     int* outFlags) {
  const bool making = name != nullptr && (flags & SQLITE_OPEN_CREATE) &&
                      (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_SUPER_JOURNAL)) &&
                      ::access(name, F_OK) != 0;
  const int rc = realVfs(vfs)->xOpen(realVfs(vfs), name, f, flags, outFlags);
  if (rc == SQLITE_OK && making) ::chmod(name, permittedMode(0666));
  return rc;
}

// What the judge of the journal at `journalPath` asks of the files beside
// it: the super-journal its last record names, looked for as SQLite looks
// for it, and its data file ("<file>-journal"), opened through this VFS (a
// sealed file's pages read with its key) only when asked.
class JournalSurroundings {
 public:
  explicit JournalSurroundings(const char* journalPath) {
    constexpr std::string_view kJournal = "-journal";
    const std::string_view path(journalPath);
    if (path.size() > kJournal.size() && path.ends_with(kJournal))
      dataPath_ = std::string(path.substr(0, path.size() - kJournal.size()));
  }

  crypt::TaggedJournal::Beside beside() {
    using PageNow = crypt::TaggedJournal::PageNow;
    crypt::TaggedJournal::Beside out;
    out.superJournalGone = [](const std::string& name) {
      sqlite3_vfs* vfs = sqlite3_vfs_find(kCryptVfsName);
      int exists = 0;
      return vfs->xAccess(vfs, name.c_str(), SQLITE_ACCESS_EXISTS, &exists) == SQLITE_OK && !exists;
    };
    if (dataPath_.empty()) return out;
    out.dataFileBytes = [this] { return dataFile().size(); };
    out.pageNow = [this](std::uint32_t number, const unsigned char* page, int size) {
      VfsFile& file = dataFile();
      if (!file.opened()) return PageNow::Unread;
      current_.resize(static_cast<std::size_t>(size));
      const int rc = file.get()->pMethods->xRead(file.get(), current_.data(), size,
                                                 static_cast<sqlite3_int64>(number - 1) * size);
      // Past its end, or a sealed page that fails its check: the rollback
      // would write it.
      if ((rc & 0xFF) == SQLITE_IOERR && rc != SQLITE_IOERR_SHORT_READ) return PageNow::Unread;
      return rc == SQLITE_OK && std::memcmp(current_.data(), page, current_.size()) == 0
                 ? PageNow::Same
                 : PageNow::Differs;
    };
    return out;
  }

 private:
  VfsFile& dataFile() {
    if (!data_)
      data_ = std::make_unique<VfsFile>(dataPath_, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY,
                                        kCryptVfsName);
    return *data_;
  }

  std::string dataPath_;
  std::unique_ptr<VfsFile> data_;
  std::vector<unsigned char> current_;
};

// What an open answers for a journal judged at it: a damaged one is not a
// database to SQLite (never rolled back nor deleted), and one the disk
// could not read is a read error naming it.
int openAnswer(JournalVerdict verdict, const char* name) {
  switch (verdict) {
    case JournalVerdict::Sound:
      return SQLITE_OK;
    case JournalVerdict::Damaged:
      return SQLITE_NOTADB;
    case JournalVerdict::Unreadable:
      sql::noteUnreadable(name);
      return SQLITE_IOERR_READ;
  }
  return SQLITE_NOTADB;
}

int cryptOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  if (name != nullptr && (flags & SQLITE_OPEN_MAIN_DB)) dataFolder = folderOf(name);
  if (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL)) name = besideData(name);
  CryptFile* c = cf(f);
  c->base.pMethods = nullptr;
  c->descriptor = -1;
  c->lock = SQLITE_LOCK_NONE;
  CipherKeys keys;
  bool journal = false;
  bool clear = false;
  bool plain = false;
  if (name == nullptr) {
    // A temporary file: keys of its own that live as long as the file.
    if (!crypt::randomBytes(keys.encryption) || !crypt::randomBytes(keys.authentication)) {
      return SQLITE_IOERR;
    }
  } else if (!keysForPath(name, journal, keys)) {
    // A plain database file and a super-journal are the default VFS's own,
    // with its own methods; a plain file's journal gets its tags.
    // A plain database file is the default VFS's too, read through this one.
    const bool aJournal =
        journal && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_SUPER_JOURNAL));
    if (!aJournal && !(flags & SQLITE_OPEN_MAIN_DB)) {
      return openWithRuleMode(vfs, name, f, flags, outFlags);
    }
    clear = aJournal;
    plain = !aJournal;
  }
  c->sealing = nullptr;
  c->name = name;
  c->real = reinterpret_cast<sqlite3_file*>(c + 1);
  beforeOpening();
  int rc = openWithRuleMode(vfs, name, c->real, flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  if (flags & SQLITE_OPEN_MAIN_DB) c->descriptor = openedDescriptor(name);
  if (plain) {
    c->base.pMethods = &kPlainMethods;
    return SQLITE_OK;
  }
  try {
    if (clear) {
      auto tagged = std::make_unique<ClearJournal>(clearJournalKey());
      // A journal that fails its tags is left alone, never rolled back nor
      // deleted, as a sealed one.
      JournalSurroundings around(name);
      rc = openAnswer(tagged->load(c->real, around.beside()), name);
      c->sealing = tagged.release();
    } else if (name != nullptr && !journal) {
      c->sealing = new PagedSealing(keys);
    } else {
      auto salted = std::make_unique<SaltedSealing>(keys, journal);
      // A journal of another key is left alone, never rolled back nor
      // deleted: its database opens nothing either.
      if (name != nullptr) {
        JournalSurroundings around(name);
        rc = openAnswer(salted->load(c->real, around.beside()), name);
      } else {
        rc = openAnswer(salted->load(c->real), name);
      }
      c->sealing = salted.release();
    }
  } catch (const std::exception&) {
    rc = SQLITE_IOERR;
  }
  if (rc != SQLITE_OK) {
    delete c->sealing;
    c->sealing = nullptr;
    c->real->pMethods->xClose(c->real);
    return rc;
  }
  c->base.pMethods = &kCryptMethods;
  return SQLITE_OK;
}

int cryptDelete(sqlite3_vfs* v, const char* n, int s) {
  n = besideData(n);
  if (deleteHook()) deleteHook()(n, false);
  const int rc = realVfs(v)->xDelete(realVfs(v), n, s);
  if (deleteHook()) deleteHook()(n, true);
  return rc;
}
int cryptAccess(sqlite3_vfs* v, const char* n, int fl, int* r) {
  n = besideData(n);
  return realVfs(v)->xAccess(realVfs(v), n, fl, r);
}

}  // namespace

void registerCryptVfs() {
  static std::once_flag once;
  std::call_once(once, [] {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    noteOpenedDescriptors(base);
    static sqlite3_vfs vfs{};
    vfs::passToBelow(vfs, base);
    vfs.szOsFile = static_cast<int>(sizeof(CryptFile)) + base->szOsFile;
    vfs.zName = kCryptVfsName;
    vfs.xOpen = cryptOpen;
    vfs.xDelete = cryptDelete;
    vfs.xAccess = cryptAccess;
    sqlite3_vfs_register(&vfs, 0);
  });
}

void setCryptPassword(std::string_view fileName, std::string_view password) {
  FileKeys keys{deriveKeys(password, fileName, "pages"), deriveKeys(password, fileName, "journal")};
  std::lock_guard lock(keysMutex());
  keysByName()[std::string(fileName)] = keys;
}

void setCryptAlias(std::string_view diskName, std::string_view fileName) {
  std::lock_guard lock(keysMutex());
  const auto it = keysByName().find(std::string(fileName));
  if (it != keysByName().end() && diskName != fileName)
    keysByName()[std::string(diskName)] = it->second;
}

bool sealedPageKeys(std::string_view fileName, CipherKeys& out) {
  std::lock_guard lock(keysMutex());
  const auto it = keysByName().find(std::string(fileName));
  if (it == keysByName().end()) return false;
  out = it->second.pages;
  return true;
}

void setCryptDataFolder(const std::string& folder) { dataFolder = folder; }

int testing::cacheDescriptor(sqlite3_file* file) {
  return file->pMethods ? cf(file)->descriptor : -1;
}

JournalVerdict journalVerdictOfOpen(int openResult) {
  if (openResult == SQLITE_OK) return JournalVerdict::Sound;
  return openResult == SQLITE_NOTADB ? JournalVerdict::Damaged : JournalVerdict::Unreadable;
}

JournalVerdict judgeJournal(const std::string& journalPath) {
  registerCryptVfs();
  return journalVerdictOfOpen(
      VfsFile(journalPath, SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_READONLY, kCryptVfsName)
          .openResult());
}

namespace {

// The first 100 bytes of a data file as SQLite reads them; false when they
// are not a database header.
bool readDataHeader(sqlite3_file* file, unsigned char (&header)[100]) {
  return file->pMethods->xRead(file, header, sizeof header, 0) == SQLITE_OK &&
         std::memcmp(header, "SQLite format 3", 16) == 0;
}

// Cuts the pages a write added, as SQLite's rollback does: to the size page
// 1 gives back (when its count is valid), else to the journal header's,
// when that passes its tag; a size from a damaged header could cut pages
// that were there before the write.
// The file's size in pages before the write, from what can be trusted: its
// first page as played back (as the write found it, unless its record
// failed: a changed page reaches the file only after its record is in the
// journal), when its page count is valid; else the journal's first header when its tag passed; 0
// when neither. A journal cut short may have lost the first page's record.
std::uint32_t pagesBeforeTheWrite(sqlite3_file* file,
                                  const crypt::TaggedJournal::PlayBack& played) {
  const bool firstPageBack =
      !played.segmentsLost && std::find(played.failedPages.begin(), played.failedPages.end(), 1u) ==
                                  played.failedPages.end();
  unsigned char header[100];
  if (firstPageBack && readDataHeader(file, header) &&
      std::memcmp(header + 92, header + 24, 4) == 0)
    return crypt::bigEndian32(header + 28);
  return played.sizesTagged ? played.originalPages : 0;
}

// Cuts the file to `pages` (nothing when 0 or already no longer); `cut`
// tells whether it was.
bool cutTo(sqlite3_file* file, std::uint32_t pageSize, std::uint32_t pages, bool& cut) {
  const sqlite3_int64 original = static_cast<sqlite3_int64>(pageSize) * pages;
  sqlite3_int64 size = 0;
  if (pages == 0 || file->pMethods->xFileSize(file, &size) != SQLITE_OK || size <= original)
    return true;
  cut = file->pMethods->xTruncate(file, original) == SQLITE_OK;
  return cut;
}

}  // namespace

bool playBackPassingRecords(const std::string& journalPath, sqlite3_file* dataFile,
                            const std::function<bool(const std::string&)>& stillOpen,
                            JournalPlayBack& out) {
  registerCryptVfs();
  VfsFile journal(journalPath, SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_READONLY);
  if (!journal.opened()) return false;
  bool isJournal = false;
  CipherKeys keys;
  std::unique_ptr<crypt::TaggedJournal> tagged;
  if (keysForPath(journalPath, isJournal, keys)) {
    auto salted = std::make_unique<SaltedSealing>(keys, true);
    // The salt; its tags are judged record by record.
    out.unreadable = salted->load(journal.get()) == JournalVerdict::Unreadable;
    if (out.unreadable || !salted->hasSalt()) return false;
    tagged = std::move(salted);
  } else {
    tagged = std::make_unique<ClearJournal>(clearJournalKey());
  }
  // Pages of another size than the file's (a journal whose header lies)
  // are never written into it.
  unsigned char header[100];
  int filePageSize = 0;
  if (readDataHeader(dataFile, header)) {
    const int field = header[16] << 8 | header[17];
    filePageSize = field == 1 ? 65536 : field;
  }
  const auto write = [&](std::uint32_t number, const unsigned char* page, int size) {
    const bool written =
        (filePageSize == 0 || filePageSize == size) &&
        dataFile->pMethods->xWrite(dataFile, page, size,
                                   static_cast<sqlite3_int64>(number - 1) * size) == SQLITE_OK;
    out.written += written ? 1 : 0;
    return written;
  };
  std::vector<unsigned char> current;
  const auto holds = [&](std::uint32_t number, const unsigned char* page, int size) {
    current.resize(static_cast<std::size_t>(size));
    return (filePageSize == 0 || filePageSize == size) &&
           dataFile->pMethods->xRead(dataFile, current.data(), size,
                                     static_cast<sqlite3_int64>(number - 1) * size) == SQLITE_OK &&
           std::memcmp(current.data(), page, static_cast<std::size_t>(size)) == 0;
  };
  sqlite3_int64 fileBytes = 0;
  if (dataFile->pMethods->xFileSize(dataFile, &fileBytes) != SQLITE_OK) return false;
  crypt::TaggedJournal::PlayBack played;
  if (!tagged->playBackPassing(journal.get(), stillOpen, write, holds, fileBytes, played)) {
    out.unreadable = played.unread;
    return false;
  }
  out.restored = played.restored;
  out.pageSize = played.pageSize;
  out.pagesBefore = pagesBeforeTheWrite(dataFile, played);
  out.pagesClaimed = played.originalPages;
  out.failed = played.failed;
  out.failedPages = played.failedPages;
  out.segmentsLost = played.segmentsLost;
  out.recordsShort = played.recordsShort;
  out.committed = played.committed;
  if (played.restored == 0) return true;
  // Pages the write added are cut off only when every page it changed came
  // back: a page left as the write made it may name rows the write moved
  // onto them.
  const bool everyPageBack = played.failed == 0 && !played.segmentsLost;
  return (!everyPageBack || cutTo(dataFile, played.pageSize, out.pagesBefore, out.cut)) &&
         dataFile->pMethods->xSync(dataFile, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

void setDeleteHook(DeleteHook hook) { deleteHook() = hook; }

void setSyncHook(SyncHook hook) { syncHook() = hook; }

void reserveCryptBytes(sqlite3* db, const char* schema) {
  // Takes effect only while the file is still empty; an existing file keeps
  // the reserve recorded in its header (and the VFS refuses page 1 without it).
  int reserve = kPageReserve;
  sqlite3_file_control(db, schema, SQLITE_FCNTL_RESERVE_BYTES, &reserve);
}

}  // namespace rt
