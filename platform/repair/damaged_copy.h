#pragma once
// The copy a repair keeps of the file it repairs, taken once the repair
// holds the file's lock and read in place of the file from then on: the
// file itself is read only through a descriptor of SQLite's own VFS kept
// open for the whole repair, since closing any other descriptor of the file
// (an ifstream's, a copy's) would drop every lock the process holds on it
// and let another workstation write in the middle of the repair. A repair
// that does not write the file back leaves no copy behind.
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/data/vfs_file.h"

namespace rt {

class DamagedCopy {
 public:
  explicit DamagedCopy(const std::filesystem::path& file);
  // Removes the copy unless it was kept.
  ~DamagedCopy();
  DamagedCopy(const DamagedCopy&) = delete;
  DamagedCopy& operator=(const DamagedCopy&) = delete;

  // Copies the file as it stands, under the name a damaged file is kept
  // under (journal_set_aside.h); false with the reason when it cannot (the
  // copy's name and why it could not be written: permission, a read-only
  // or full disk).
  bool take(std::string& error);
  // The file as it stands, before any copy: its size (-1 when it cannot be
  // told), and `amount` bytes at `offset` (false when they are not all
  // there).
  sqlite3_int64 size() { return file_.size(); }
  bool read(void* buf, int amount, sqlite3_int64 offset) { return file_.read(buf, amount, offset); }
  const std::filesystem::path& path() const { return copy_; }
  // The file's change counter as it stands now (0 when it cannot be read).
  std::uint32_t changeCounter();
  // The copy stays: the file was written back, or may have been.
  void keep() { kept_ = true; }
  // Whether take() failed because the disk could not read the file (its
  // error, or fewer bytes than the file holds).
  bool unreadable() const { return unreadable_; }

 private:
  VfsFile file_;
  std::filesystem::path name_;
  std::filesystem::path copy_;
  bool kept_ = false;
  bool unreadable_ = false;
};

}  // namespace rt
