#pragma once
// An archive that cannot pass for a backup until it is whole. The archiver
// writes under a temporary name beside the archive's own, and the archive
// takes its name (one rename in its folder, which replaces an earlier one at
// once) only after it was checked. A backup cut short (the program or the
// archiver killed, the drive pulled) leaves only a file under a temporary
// name, which the next backup into that folder removes.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/encoded_text.h"

namespace admin {

class PendingArchive {
 public:
  // `archive`: the archive's full name. Removes what backups cut short left
  // in its folder, unless another backup is writing there now; an archive
  // already under that name (made earlier in the same minute) is copied to
  // the temporary name, for the archiver to add to while it stays as it is.
  // Blocks (the copy may be large): run it on a worker.
  explicit PendingArchive(std::filesystem::path archive);
  ~PendingArchive();  // the temporary file goes, unless it was published
  PendingArchive(const PendingArchive&) = delete;
  PendingArchive& operator=(const PendingArchive&) = delete;

  // Empty when the temporary name is ready for the archiver, else why not
  // (runtime text).
  const rt::RuntimeText& error() const { return error_; }
  const std::filesystem::path& archive() const { return archive_; }
  // Where the archiver writes.
  const std::filesystem::path& temporary() const { return temporary_; }

  // Gives the temporary file the archive's name. Empty on success, else why
  // not (runtime text).
  rt::RuntimeText publish();

  // Whether a file name in a backup folder is a temporary name of a backup
  // (the archiver's own work file for it included).
  static bool isTemporaryName(std::string_view name);

 private:
  void removeLeftovers(const std::filesystem::path& folder);

  std::filesystem::path archive_;
  std::filesystem::path temporary_;
  rt::RuntimeText error_;
  int folderLock_ = -1;  // shared while this backup writes in the folder
  bool published_ = false;
};

}  // namespace admin
