#include "platform/data/copy_mark.h"

#include <fcntl.h>
#include <unistd.h>

namespace rt {
namespace {

std::filesystem::path markPath(const std::filesystem::path& folder) {
  return folder / std::string(kCopyMarkFileName);
}

// A lock of the open file (not of the process): a second open of the mark in
// this process, or its close, leaves it alone.
struct flock wholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

CopyMark::CopyMark(const std::filesystem::path& folder) {
  fd_ = ::open(markPath(folder).c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) return;
  struct flock lock = wholeFile(F_RDLCK);
  if (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

CopyMark::~CopyMark() {
  if (fd_ >= 0) ::close(fd_);
}

bool dataFilesBeingCopied(const std::filesystem::path& folder) {
  if (folder.empty()) return false;
  const int fd = ::open(markPath(folder).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  // Would a lock of our own that excludes every other be refused?
  struct flock lock = wholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

}  // namespace rt
