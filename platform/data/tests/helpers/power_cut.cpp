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

#include "platform/data/vfs_pass_through.h"

namespace rt::power_cut {
namespace {

int logFd = -1;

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

// `n` bytes of the file from `offset`, as far as it holds them.
std::string bytesAt(sqlite3_file* f, sqlite3_int64 offset, sqlite3_int64 n) {
  sqlite3_int64 size = 0;
  real(f)->pMethods->xFileSize(real(f), &size);
  std::string bytes;
  if (offset >= size) return bytes;
  bytes.resize(static_cast<std::size_t>(std::min(n, size - offset)));
  real(f)->pMethods->xRead(real(f), bytes.data(), static_cast<int>(bytes.size()), offset);
  return bytes;
}

int recWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  sqlite3_int64 size = 0;
  real(f)->pMethods->xFileSize(real(f), &size);
  const std::string old = bytesAt(f, offset, amount);
  // The bytes it replaces go in the log before the write is made.
  logRecord('W', rf(f)->name, offset, size, old + std::string(amount - old.size(), '\0'));
  return real(f)->pMethods->xWrite(real(f), buf, amount, offset);
}
int recTruncate(sqlite3_file* f, sqlite3_int64 size) {
  sqlite3_int64 before = 0;
  real(f)->pMethods->xFileSize(real(f), &before);
  // The bytes it cuts off, as a write's, before it is made.
  if (size < before) logRecord('T', rf(f)->name, size, before, bytesAt(f, size, before - size));
  return real(f)->pMethods->xTruncate(real(f), size);
}
int recSync(sqlite3_file* f, int flags) {
  const int rc = real(f)->pMethods->xSync(real(f), flags);
  if (rc == SQLITE_OK) logRecord('S', rf(f)->name);
  return rc;
}

const sqlite3_io_methods kMethods = [] {
  sqlite3_io_methods m = vfs::withoutSharedMemoryOrMapping(vfs::passingMethods<real>());
  m.xWrite = recWrite;
  m.xTruncate = recTruncate;
  m.xSync = recSync;
  return m;
}();

int recOpen(sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  RecordedFile* r = rf(f);
  r->base.pMethods = nullptr;
  r->name = name;
  const int rc = vfs::below(v)->xOpen(vfs::below(v), name, r->real(), flags, outFlags);
  if (rc == SQLITE_OK) r->base.pMethods = &kMethods;
  return rc;
}

// A deletion is logged with the bytes the file held, before it is made: it
// lasts only once its folder is synced.
int recDelete(sqlite3_vfs* v, const char* name, int syncFolder) {
  std::ifstream in(name, std::ios::binary);
  if (in) logRecord('D', name, 0, 0, {std::istreambuf_iterator<char>(in), {}});
  return vfs::below(v)->xDelete(vfs::below(v), name, syncFolder);
}

// The folders the default VFS syncs, seen through the system calls it lets
// be replaced: it opens a folder only to sync it (after a deletion asked to,
// and at the first sync of a journal it created), and the sync is done once
// it closes it.
sqlite3_syscall_ptr systemOpenFolder = nullptr;
sqlite3_syscall_ptr systemClose = nullptr;
std::map<int, std::string> openFolders;

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

int openingFolder(const char* file, int* fd) {
  using Open = int (*)(const char*, int*);
  const int rc = reinterpret_cast<Open>(systemOpenFolder)(file, fd);
  if (rc == SQLITE_OK) openFolders[*fd] = folderOf(file);
  return rc;
}

int closing(int fd) {
  using Close = int (*)(int);
  const int rc = reinterpret_cast<Close>(systemClose)(fd);
  const auto folder = openFolders.find(fd);
  if (folder != openFolders.end()) {
    logRecord('F', folder->second.c_str());
    openFolders.erase(folder);
  }
  return rc;
}

void noteFolderSyncs(sqlite3_vfs* below) {
  if (below->iVersion < 3 || below->xGetSystemCall == nullptr) std::abort();
  systemOpenFolder = below->xGetSystemCall(below, "openDirectory");
  systemClose = below->xGetSystemCall(below, "close");
  if (systemOpenFolder == nullptr || systemClose == nullptr ||
      below->xSetSystemCall(below, "openDirectory",
                            reinterpret_cast<sqlite3_syscall_ptr>(openingFolder)) != SQLITE_OK ||
      below->xSetSystemCall(below, "close", reinterpret_cast<sqlite3_syscall_ptr>(closing)) !=
          SQLITE_OK) {
    std::abort();
  }
}

struct Pending {
  std::int64_t offset = 0;
  std::int64_t oldSize = 0;
  std::string old;  // the bytes it replaced, zeros past the former end
  bool truncation = false;
};

// A file deleted since its folder was last synced: what it held then.
struct Deleted {
  std::string bytes;              // as it was deleted
  std::vector<Pending> unsynced;  // its changes after its last sync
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

// Undoes on the open file the changes made since its last sync.
void undo(int fd, const std::vector<Pending>& writes, Loss loss, std::mt19937& random,
          Undone& undone) {
  constexpr std::int64_t kSector = 512;
  const auto endOf = [](const Pending& w) {
    return w.offset + static_cast<std::int64_t>(w.old.size());
  };
  if (loss == Loss::WholeWrites) {
    // Each change undone, the last first: the file as the last sync left it.
    for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
      const std::int64_t end = endOf(*w);
      const std::int64_t kept = std::max<std::int64_t>(0, std::min(end, w->oldSize) - w->offset);
      if (kept > 0) writeAt(fd, w->old.data(), kept, w->offset);
      if (end > w->oldSize) cutAt(fd, w->oldSize);
      ++undone.writes;
      undone.sectors += static_cast<int>((end - 1) / kSector - w->offset / kSector + 1);
    }
    return;
  }
  // Each sector the writes touched is as the last sync left it, or as they
  // left it: a disk writes a sector whole, from what the writes made of it
  // by then. A truncation, a change of the file's size, is undone whole.
  std::set<std::int64_t> touched, undoneHere;
  for (const Pending& w : writes) {
    if (w.truncation) continue;
    for (std::int64_t sector = w.offset / kSector; sector * kSector < endOf(w); ++sector)
      touched.insert(sector);
  }
  for (const std::int64_t sector : touched) {
    if (random() % 2 == 0) undoneHere.insert(sector);
  }
  for (auto w = writes.rbegin(); w != writes.rend(); ++w) {
    if (w->truncation) {
      writeAt(fd, w->old.data(), static_cast<std::int64_t>(w->old.size()), w->offset);
      ++undone.writes;
      continue;
    }
    bool any = false;
    for (std::int64_t sector = w->offset / kSector; sector * kSector < endOf(*w); ++sector) {
      if (!undoneHere.count(sector)) continue;
      const std::int64_t from = std::max(sector * kSector, w->offset);
      const std::int64_t to = std::min((sector + 1) * kSector, endOf(*w));
      writeAt(fd, w->old.data() + (from - w->offset), to - from, from);
      any = true;
    }
    if (any) ++undone.writes;
  }
  undone.sectors += static_cast<int>(undoneHere.size());
}

}  // namespace

void recordWrites(const std::string& log) {
  logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
  sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
  noteFolderSyncs(below);
  static sqlite3_vfs vfs{};
  vfs::passToBelow(vfs, below);
  vfs.szOsFile = static_cast<int>(sizeof(RecordedFile)) + below->szOsFile;
  vfs.zName = "varneta-power-cut";
  vfs.xOpen = recOpen;
  vfs.xDelete = recDelete;
  sqlite3_vfs_register(&vfs, 1);
}

Undone cut(const std::filesystem::path& log, Loss loss, std::mt19937& random) {
  std::ifstream in(log, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::map<std::string, std::vector<Pending>> pending;
  // The first deletion of each name since its folder's last sync: the
  // folder as the disk keeps it still names that file.
  std::map<std::string, Deleted> deleted;
  for (std::size_t at = 0; at < bytes.size();) {
    const char kind = bytes[at++];
    std::int64_t nameSize = 0, offset = 0, oldSize = 0, oldBytes = 0;
    if (!take(bytes, at, nameSize) || at + nameSize > bytes.size()) break;
    const std::string name = bytes.substr(at, nameSize);
    at += nameSize;
    if (!take(bytes, at, offset) || !take(bytes, at, oldSize) || !take(bytes, at, oldBytes) ||
        at + oldBytes > bytes.size()) {
      break;  // a record the kill cut short: its change was never made
    }
    Pending p{offset, oldSize, bytes.substr(at, oldBytes), kind == 'T'};
    at += oldBytes;
    switch (kind) {
      case 'W':
      case 'T':
        pending[name].push_back(std::move(p));
        break;
      case 'S':
        pending[name].clear();
        break;
      case 'D':
        deleted.emplace(name, Deleted{std::move(p.old), std::move(pending[name])});
        pending.erase(name);
        break;
      case 'F':
        std::erase_if(deleted, [&](const auto& d) { return folderOf(d.first) == name; });
        break;
    }
  }
  Undone undone;
  for (const auto& [name, writes] : pending) {
    if (writes.empty() || deleted.count(name)) continue;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) continue;  // deleted after its last write
    ++undone.files;
    undo(fd, writes, loss, random, undone);
    ::close(fd);
  }
  // A deletion whose folder was never synced after is undone: the file is
  // back as its last sync left it, in place of any file made since under
  // its name. One that held nothing then was never there for the disk.
  for (const auto& [name, file] : deleted) {
    const std::int64_t synced = file.unsynced.empty() ? static_cast<std::int64_t>(file.bytes.size())
                                                      : file.unsynced.front().oldSize;
    if (synced == 0) {
      std::error_code ec;
      std::filesystem::remove(name, ec);
      continue;
    }
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    writeAt(fd, file.bytes.data(), static_cast<std::int64_t>(file.bytes.size()), 0);
    ++undone.files;
    ++undone.deletions;
    undo(fd, file.unsynced, loss, random, undone);
    ::close(fd);
  }
  return undone;
}

}  // namespace rt::power_cut
