#include "platform/repair/damaged_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/data/database.h"
#include "platform/repair/journal_set_aside.h"

namespace rt {

DamagedCopy::DamagedCopy(const std::filesystem::path& file)
    : file_(file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READONLY), name_(file) {}

DamagedCopy::~DamagedCopy() {
  std::error_code ec;
  if (!kept_ && !copy_.empty()) std::filesystem::remove(copy_, ec);
}

namespace {

// Why a file could not be written in `folder`, from the system's answer.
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

}  // namespace

bool DamagedCopy::take(std::string& error) {
  const sqlite3_int64 size = file_.size();
  if (size < 0) {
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
  const int out = ::open(copy_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (out < 0) {
    const int why = errno;
    failed(why);
    // Nothing of ours is under that name.
    copy_.clear();
    return false;
  }
  constexpr sqlite3_int64 kChunk = 1 << 20;
  std::vector<char> chunk(static_cast<std::size_t>(std::min(size, kChunk)));
  int why = 0;
  for (sqlite3_int64 at = 0; why == 0 && at < size; at += kChunk) {
    const int amount = static_cast<int>(std::min(kChunk, size - at));
    if (!file_.read(chunk.data(), amount, at)) {
      ::close(out);
      error = "no se puede leer el archivo";
      unreadable_ = true;
      return false;
    }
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
  if (::close(out) != 0 && why == 0) why = errno;
  if (why != 0) return failed(why);
  return true;
}

std::uint32_t DamagedCopy::changeCounter() {
  unsigned char bytes[4] = {};
  if (!file_.read(bytes, 4, 24)) return 0;
  return (std::uint32_t{bytes[0]} << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3];
}

}  // namespace rt
