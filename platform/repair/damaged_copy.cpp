/*
 * Takes a synced copy of a file held under lock, reading it only through the locked descriptor,
 * then writes the held rollback pages into it and records its size and a sum. take() checks for
 * room first, then copyBytes streams the file in 1 MiB chunks and sums them. The held writes then
 * go through the crypt VFS, the folder is synced, and the sum is taken again from disk if pages
 * were written. Each disk write is first announced to beforeDiskWrite, and the destructor removes
 * the copy unless keep() was called.
 */
#include "platform/repair/damaged_copy.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "platform/base/safe_file.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/repair_journal.h"
#include "platform/repair/disk_writes.h"
#include "platform/repair/journal_set_aside.h"

namespace rt {

DamagedCopy::DamagedCopy(const std::filesystem::path& file, VfsFile& locked)
    : name_(file), file_(locked) {}

DamagedCopy::~DamagedCopy() {
  std::error_code ec;
  // The error_code form keeps the destructor from throwing. copy_ is empty whenever nothing under
  // that name was made by this object.
  if (!kept_ && !copy_.empty()) std::filesystem::remove(copy_, ec);
}

std::string whyNotWritten(const std::filesystem::path& folder, int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "la cuenta " + accountName() + " no tiene permiso para escribir en la carpeta " +
             folder.string();
    case EROFS:
      return "la carpeta " + folder.string() + " está en un disco de solo lectura";
    case ENOSPC:
    case EDQUOT:
      return "no queda espacio en el disco";
    default:
      return "error del sistema " + std::to_string(error);
  }
}

bool roomFor(const std::filesystem::path& folder, std::uint64_t bytes) {
  struct statvfs disk {};
  if (::statvfs(folder.c_str(), &disk) != 0) return true;  // told by the writes themselves
  // Blocks free to unprivileged users times the fragment size: 1000 blocks of 4096 bytes give
  // 4096000 bytes.
  return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize >= bytes;
}

// The file's bytes into the copy, made anew and synced; `why` the errno of
// what failed.
bool DamagedCopy::copyBytes(std::int64_t length, int& why) {
  // O_EXCL fails on an existing name, so no file already there is overwritten; made_ is set only
  // once the name is ours.
  const int out = ::open(copy_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    why = errno;
    return false;
  }
  made_ = true;
  constexpr std::int64_t kChunk = 1 << 20;
  // Clamped so a 300-byte file needs a 300-byte buffer, and an empty one still gets a 1-byte
  // buffer.
  std::vector<char> chunk(static_cast<std::size_t>(std::clamp<std::int64_t>(length, 1, kChunk)));
  for (std::int64_t at = 0; why == 0 && at < length; at += kChunk) {
    const int amount = static_cast<int>(std::min(kChunk, length - at));
    if (!file_.read(chunk.data(), amount, at)) {
      ::close(out);
      // A failed read has no errno; unreadable_ lets take() report it apart from write failures.
      unreadable_ = true;
      return false;
    }
    // Summed as read, before writing, so the sum is of what the file held.
    copiedSum_.add(chunk.data(), static_cast<std::size_t>(amount));
    beforeDiskWrite("copy");
    // Short writes resume at `done`; EINTR retries, and a zero-byte write counts as EIO.
    for (int done = 0; why == 0 && done < amount;) {
      const ssize_t written =
          ::write(out, chunk.data() + done, static_cast<std::size_t>(amount - done));
      if (written > 0) {
        done += static_cast<int>(written);
      } else if (written == 0) {
        why = EIO;
      } else if (errno != EINTR) {
        why = errno;
      }
    }
  }
  if (why == 0) beforeDiskWrite("sync");
  if (why == 0 && ::fsync(out) != 0) why = errno;
  // The descriptor is always closed; its error counts only when nothing failed before.
  if (::close(out) != 0 && why == 0) why = errno;
  return why == 0;
}

bool DamagedCopy::take(const HeldWrites& held, const std::string& sealedName, std::uint64_t beyond,
                       std::string& error) {
  const sqlite3_int64 length = file_.size();
  if (length < 0) {
    error = "no se puede leer el archivo";
    return false;
  }
  copy_ = damagedCopyName(name_);
  const std::filesystem::path folder =
      std::filesystem::absolute(copy_).lexically_normal().parent_path();
  auto failed = [&](int why) {
    error = "no se pudo escribir " + copy_.filename().string() + ": " + whyNotWritten(folder, why);
    return false;
  };
  // The journal's rollback may cut the file: the copy holds what it leaves.
  const std::int64_t copied = held.lengthChanged ? std::min(length, held.length) : length;
  // Room is checked for the copy's final length plus `beyond`.
  if (!roomFor(folder,
               static_cast<std::uint64_t>(held.lengthChanged ? held.length : length) + beyond)) {
    failed(ENOSPC);
    // Cleared so the destructor removes nothing this object did not create.
    copy_.clear();
    return false;
  }
  int why = 0;
  if (!copyBytes(copied, why)) {
    if (!unreadable_) failed(why);
    if (unreadable_) error = "no se puede leer el archivo";
    // Nothing of ours is under that name unless it was made.
    if (!made_) copy_.clear();
    return false;
  }
  // Its pages through the data files' VFS, sealed as the file's are.
  if (!sealedName.empty()) setCryptAlias(copy_.filename().string(), sealedName);
  if (!held.empty()) {
    VfsFile pages(copy_, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE, kCryptVfsName);
    // Cleared so that only an ENOSPC or EDQUOT left by writeInto is reported as such; anything
    // else becomes EIO.
    errno = 0;
    if (!held.writeInto(pages)) return failed(errno == ENOSPC || errno == EDQUOT ? errno : EIO);
  }
  beforeDiskWrite("sync");
  // Syncing the folder makes the new name itself lasting.
  if (!syncFolderOf(copy_)) return failed(errno);
  // The journal's rollback wrote into it after it was summed.
  if (!held.empty()) {
    const std::optional<std::uint64_t> sum = bytesSum(copy_);
    if (!sum) return failed(EIO);
    sum_ = *sum;
  } else {
    // Without held writes the copy holds exactly the bytes summed while copying.
    sum_ = copiedSum_.value();
  }
  size_ = std::filesystem::file_size(copy_);
  return true;
}

}  // namespace rt
