#pragma once
// The copy a repair keeps of the file it repairs: the file as it stands,
// with what the rollback of its damaged journal writes in it, taken under
// the repair's lock and read in place of the file from then on. The file
// itself is read only through the descriptor of SQLite's own VFS that
// holds the lock for the whole repair, since closing any other descriptor
// of the file (an ifstream's, a copy's) would drop every lock the process
// holds on it and let another workstation write in the middle of the
// repair. A repair that does not write the file back leaves no copy behind.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/data/repair_journal.h"
#include "platform/data/vfs_file.h"
#include "platform/repair/held_writes.h"

namespace rt {

class DamagedCopy {
 public:
  // A copy of `file`, read through `locked`.
  DamagedCopy(const std::filesystem::path& file, VfsFile& locked);
  // Removes the copy unless it was kept.
  ~DamagedCopy();
  DamagedCopy(const DamagedCopy&) = delete;
  DamagedCopy& operator=(const DamagedCopy&) = delete;

  // Copies the file under the name a damaged file is kept under
  // (journal_set_aside.h), writes `held` in it through the data files' VFS
  // (a sealed file's pages sealed: `sealedName` is the name its keys are
  // known by, empty for a plain file), and makes it lasting. Only when the
  // disk has room for it and `beyond` bytes more; false with the reason when
  // it cannot (the copy's name and why it could not be written: permission,
  // a read-only or full disk), and nothing is left of it.
  bool take(const HeldWrites& held, const std::string& sealedName, std::uint64_t beyond,
            std::string& error);
  const std::filesystem::path& path() const { return copy_; }
  std::uint64_t size() const { return size_; }
  std::uint64_t sum() const { return sum_; }
  // The copy stays: the file was written back.
  void keep() { kept_ = true; }
  // Whether take() failed because the disk could not read the file (its
  // error, or fewer bytes than the file holds).
  bool unreadable() const { return unreadable_; }

 private:
  bool copyBytes(std::int64_t length, int& why);

  std::filesystem::path name_;
  VfsFile& file_;
  std::filesystem::path copy_;
  std::uint64_t size_ = 0;
  BytesSum copiedSum_;  // of the bytes copied from the file
  std::uint64_t sum_ = 0;
  bool made_ = false;  // the copy's name is ours
  bool kept_ = false;
  bool unreadable_ = false;
};

// Why a file could not be written in `folder`, from the system's answer.
std::string whyNotWritten(const std::filesystem::path& folder, int error);

// Whether the disk of `folder` has `bytes` free.
bool roomFor(const std::filesystem::path& folder, std::uint64_t bytes);

}  // namespace rt
