#include "platform/data/tests/helpers/failing_reads_layer.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace rt::failing_reads {
namespace {

struct Stretch {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t offset = 0;
  std::int64_t length = 0;
  Reads how = Reads::Fail;
};
Stretch stretch;
std::atomic<int> spoiled{0};

using Pread = ssize_t (*)(int, void*, size_t, off_t);
using Pread64 = ssize_t (*)(int, void*, size_t, off64_t);
using Read = ssize_t (*)(int, void*, size_t);
Pread systemPread = nullptr;
Pread64 systemPread64 = nullptr;
Read systemRead = nullptr;

// How many of `size` bytes at `offset` of `fd` the disk gives: all of them,
// fewer (a short read), or none with an error (-1).
std::int64_t readable(int fd, std::int64_t offset, std::size_t size) {
  struct stat s {};
  if (::fstat(fd, &s) != 0 || s.st_dev != stretch.device || s.st_ino != stretch.inode)
    return static_cast<std::int64_t>(size);
  const std::int64_t end = offset + static_cast<std::int64_t>(size);
  if (end <= stretch.offset || offset >= stretch.offset + stretch.length)
    return static_cast<std::int64_t>(size);
  ++spoiled;
  if (stretch.how == Reads::Fail) return -1;
  return std::max<std::int64_t>(0, stretch.offset - offset);
}

template <typename Real, typename Offset>
ssize_t spoiledPread(Real real, int fd, void* buf, size_t size, Offset offset) {
  const std::int64_t n = readable(fd, offset, size);
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  return real(fd, buf, static_cast<size_t>(n), offset);
}

ssize_t preadSpoiled(int fd, void* buf, size_t size, off_t offset) {
  return spoiledPread(systemPread, fd, buf, size, offset);
}
ssize_t pread64Spoiled(int fd, void* buf, size_t size, off64_t offset) {
  return spoiledPread(systemPread64, fd, buf, size, offset);
}
ssize_t readSpoiled(int fd, void* buf, size_t size) {
  const std::int64_t n = readable(fd, ::lseek(fd, 0, SEEK_CUR), size);
  if (n < 0) {
    errno = EIO;
    return -1;
  }
  return systemRead(fd, buf, static_cast<size_t>(n));
}

// Replaces one of the VFS's system calls, keeping the one it had; false
// when this build of SQLite has none of that name.
template <typename Call>
bool replace(sqlite3_vfs* vfs, const char* name, Call& kept, Call spoiledCall) {
  if (kept == nullptr) kept = reinterpret_cast<Call>(vfs->xGetSystemCall(vfs, name));
  return kept != nullptr &&
         vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(spoiledCall)) ==
             SQLITE_OK;
}

}  // namespace

bool spoil(const std::filesystem::path& file, std::int64_t offset, std::int64_t length, Reads how) {
  struct stat s {};
  if (::stat(file.c_str(), &s) != 0) return false;
  stretch = {s.st_dev, s.st_ino, offset, length, how};
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  if (vfs == nullptr || vfs->iVersion < 3 || vfs->xSetSystemCall == nullptr) return false;
  // Whichever of them this build of SQLite reads with.
  const bool pread = replace(vfs, "pread", systemPread, preadSpoiled);
  const bool pread64 = replace(vfs, "pread64", systemPread64, pread64Spoiled);
  const bool read = replace(vfs, "read", systemRead, readSpoiled);
  return pread || pread64 || read;
}

int readsSpoiled() { return spoiled; }

}  // namespace rt::failing_reads
