#include "platform/data/tests/helpers/power_cut.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <vector>

namespace rt::power_cut {
namespace {

int logFd = -1;
sqlite3_vfs* base = nullptr;

// One record of the log, written with a single write so that a kill leaves
// whole records only: its kind, the file's name, then its numbers and bytes.
void logRecord(char kind, const char* name, std::int64_t offset = 0, std::int64_t oldSize = 0,
               const std::string& old = {}) {
  if (logFd < 0 || name == nullptr) return;
  std::string record(1, kind);
  const auto put = [&](std::int64_t v) {
    record.append(reinterpret_cast<const char*>(&v), sizeof v);
  };
  put(static_cast<std::int64_t>(std::strlen(name)));
  record += name;
  put(offset);
  put(oldSize);
  put(static_cast<std::int64_t>(old.size()));
  record += old;
  [[maybe_unused]] const ssize_t n = ::write(logFd, record.data(), record.size());
}

struct RecordedFile {
  sqlite3_file base;
  const char* name;  // as SQLite gave it: it lives as long as the file
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

RecordedFile* rf(sqlite3_file* f) { return reinterpret_cast<RecordedFile*>(f); }
sqlite3_file* real(sqlite3_file* f) { return rf(f)->real(); }

int recClose(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int recRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  return real(f)->pMethods->xRead(real(f), buf, amount, offset);
}
int recWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_int64 size = 0;
  real(f)->pMethods->xFileSize(real(f), &size);
  std::string old;
  if (offset < size) {
    old.resize(static_cast<std::size_t>(std::min<sqlite3_int64>(amount, size - offset)));
    real(f)->pMethods->xRead(real(f), old.data(), static_cast<int>(old.size()), offset);
  }
  // The bytes it replaces go in the log before the write is made.
  logRecord('W', rf(f)->name, offset, size, old + std::string(amount - old.size(), '\0'));
  return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int recTruncate(sqlite3_file* f, sqlite3_int64 size) {
  const int rc = real(f)->pMethods->xTruncate(real(f), size);
  logRecord('T', rf(f)->name, size);
  return rc;
}
int recSync(sqlite3_file* f, int flags) {
  const int rc = real(f)->pMethods->xSync(real(f), flags);
  if (rc == SQLITE_OK) logRecord('S', rf(f)->name);
  return rc;
}
int recFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return real(f)->pMethods->xFileSize(real(f), size);
}
int recLock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int recUnlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int recCheckReservedLock(sqlite3_file* f, int* out) {
  return real(f)->pMethods->xCheckReservedLock(real(f), out);
}
int recFileControl(sqlite3_file* f, int op, void* arg) {
  return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int recSectorSize(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int recDeviceCharacteristics(sqlite3_file* f) {
  return real(f)->pMethods->xDeviceCharacteristics(real(f));
}
int recShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return real(f)->pMethods->xShmMap(real(f), page, size, extend, out);
}
int recShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void recShmBarrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int recShmUnmap(sqlite3_file* f, int deleteFlag) {
  return real(f)->pMethods->xShmUnmap(real(f), deleteFlag);
}
// No memory-mapped reads: every byte SQLite reads comes through xRead.
int recFetch(sqlite3_file*, sqlite3_int64, int, void** out) {
  *out = nullptr;
  return SQLITE_OK;
}
int recUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {3,
                                     recClose,
                                     recRead,
                                     recWrite,
                                     recTruncate,
                                     recSync,
                                     recFileSize,
                                     recLock,
                                     recUnlock,
                                     recCheckReservedLock,
                                     recFileControl,
                                     recSectorSize,
                                     recDeviceCharacteristics,
                                     recShmMap,
                                     recShmLock,
                                     recShmBarrier,
                                     recShmUnmap,
                                     recFetch,
                                     recUnfetch};

int recOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  RecordedFile* r = rf(f);
  r->base.pMethods = nullptr;
  r->name = name;
  const int rc = base->xOpen(base, name, r->real(), flags, outFlags);
  if (rc == SQLITE_OK) r->base.pMethods = &kMethods;
  return rc;
}
int recDelete(sqlite3_vfs*, const char* name, int syncDir) {
  const int rc = base->xDelete(base, name, syncDir);
  logRecord('D', name);
  return rc;
}
int recAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
  return base->xAccess(base, name, flags, out);
}
int recFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return base->xFullPathname(base, name, n, out);
}
void* recDlOpen(sqlite3_vfs*, const char* name) { return base->xDlOpen(base, name); }
void recDlError(sqlite3_vfs*, int n, char* out) { base->xDlError(base, n, out); }
void (*recDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return base->xDlSym(base, h, s); }
void recDlClose(sqlite3_vfs*, void* h) { base->xDlClose(base, h); }
int recRandomness(sqlite3_vfs*, int n, char* out) { return base->xRandomness(base, n, out); }
int recSleep(sqlite3_vfs*, int us) { return base->xSleep(base, us); }
int recCurrentTime(sqlite3_vfs*, double* out) { return base->xCurrentTime(base, out); }
int recGetLastError(sqlite3_vfs*, int n, char* out) { return base->xGetLastError(base, n, out); }
int recCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  return base->xCurrentTimeInt64(base, out);
}

struct Pending {
  std::int64_t offset = 0;
  std::int64_t oldSize = 0;
  std::string old;  // the bytes it replaced, zeros past the former end
};

bool take(const std::string& log, std::size_t& at, std::int64_t& v) {
  if (at + sizeof v > log.size()) return false;
  std::memcpy(&v, log.data() + at, sizeof v);
  at += sizeof v;
  return true;
}

void writeAt(int fd, const char* data, std::int64_t n, std::int64_t offset) {
  if (::pwrite(fd, data, static_cast<std::size_t>(n), offset) != n) std::abort();
}

void cutAt(int fd, std::int64_t size) {
  if (::ftruncate(fd, size) != 0) std::abort();
}

}  // namespace

void recordWrites(const std::string& log) {
  logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  base = sqlite3_vfs_find(nullptr);
  static sqlite3_vfs vfs{};
  vfs.iVersion = 2;
  vfs.szOsFile = static_cast<int>(sizeof(RecordedFile)) + base->szOsFile;
  vfs.mxPathname = base->mxPathname;
  vfs.zName = "varneta-power-cut";
  vfs.xOpen = recOpen;
  vfs.xDelete = recDelete;
  vfs.xAccess = recAccess;
  vfs.xFullPathname = recFullPathname;
  vfs.xDlOpen = recDlOpen;
  vfs.xDlError = recDlError;
  vfs.xDlSym = recDlSym;
  vfs.xDlClose = recDlClose;
  vfs.xRandomness = recRandomness;
  vfs.xSleep = recSleep;
  vfs.xCurrentTime = recCurrentTime;
  vfs.xGetLastError = recGetLastError;
  vfs.xCurrentTimeInt64 = recCurrentTimeInt64;
  sqlite3_vfs_register(&vfs, 1);
}

Undone cut(const std::filesystem::path& log, Loss loss, std::mt19937& random) {
  std::ifstream in(log, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::map<std::string, std::vector<Pending>> pending;
  for (std::size_t at = 0; at < bytes.size();) {
    const char kind = bytes[at++];
    std::int64_t nameSize = 0, offset = 0, oldSize = 0, oldBytes = 0;
    if (!take(bytes, at, nameSize) || at + nameSize > bytes.size()) break;
    const std::string name = bytes.substr(at, nameSize);
    at += nameSize;
    if (!take(bytes, at, offset) || !take(bytes, at, oldSize) || !take(bytes, at, oldBytes) ||
        at + oldBytes > bytes.size()) {
      break;  // a record the kill cut short: its write was never made
    }
    Pending p{offset, oldSize, bytes.substr(at, oldBytes)};
    at += oldBytes;
    switch (kind) {
      case 'W':
        pending[name].push_back(std::move(p));
        break;
      case 'S':
      case 'T':
        pending[name].clear();
        break;
      case 'D':
        pending.erase(name);
        break;
    }
  }
  Undone undone;
  constexpr std::int64_t kSector = 512;
  for (const auto& [name, writes] : pending) {
    if (writes.empty()) continue;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;  // deleted after its last write
    ++undone.files;
    if (loss == Loss::WholeWrites) {
      // Each write undone, the last first: the file as the last sync left it.
      for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
        const std::int64_t end = w->offset + static_cast<std::int64_t>(w->old.size());
        const std::int64_t kept = std::max<std::int64_t>(0, std::min(end, w->oldSize) - w->offset);
        if (kept > 0) writeAt(fd, w->old.data(), kept, w->offset);
        if (end > w->oldSize) cutAt(fd, w->oldSize);
        ++undone.writes;
        undone.sectors += static_cast<int>((end - 1) / kSector - w->offset / kSector + 1);
      }
    } else {
      // Each sector the writes touched is as the last sync left it, or as
      // they left it: a disk writes a sector whole, from what the writes
      // made of it by then.
      std::set<std::int64_t> touched, undoneHere;
      for (const Pending& w : writes) {
        const std::int64_t end = w.offset + static_cast<std::int64_t>(w.old.size());
        for (std::int64_t sector = w.offset / kSector; sector * kSector < end; ++sector)
          touched.insert(sector);
      }
      for (const std::int64_t sector : touched) {
        if (random() % 2 == 0) undoneHere.insert(sector);
      }
      for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
        const std::int64_t end = w->offset + static_cast<std::int64_t>(w->old.size());
        bool any = false;
        for (std::int64_t sector = w->offset / kSector; sector * kSector < end; ++sector) {
          if (!undoneHere.count(sector)) continue;
          const std::int64_t from = std::max(sector * kSector, w->offset);
          const std::int64_t to = std::min((sector + 1) * kSector, end);
          writeAt(fd, w->old.data() + (from - w->offset), to - from, from);
          any = true;
        }
        if (any) ++undone.writes;
      }
      undone.sectors += static_cast<int>(undoneHere.size());
    }
    ::close(fd);
  }
  return undone;
}

}  // namespace rt::power_cut
