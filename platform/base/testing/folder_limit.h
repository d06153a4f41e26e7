#pragma once
// For tests of what the program says when a write fails: a folder that
// cannot be written, or a small file system that fills at once.
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace rt::testing {

// A folder made read-only, or a small file system (of `size`, full at
// once by default), for the time of one test: a mount when running as root
// (who writes past file modes), else the folder's mode; false when neither
// can be had here.
class FolderLimit {
 public:
  enum Kind { ReadOnly, Tiny };
  FolderLimit(const std::filesystem::path& folder, Kind kind, const char* size = "size=4k")
      : folder_(folder) {
    if (geteuid() == 0) {
      mounted_ = kind == Tiny
                     ? mount("tmpfs", folder.c_str(), "tmpfs", 0, size) == 0
                     : mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
      if (mounted_ && kind == ReadOnly &&
          mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        umount2(folder.c_str(), MNT_DETACH);
        mounted_ = false;
      }
      active_ = mounted_;
    } else if (kind == ReadOnly) {
      std::filesystem::permissions(
          folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      active_ = true;
    }
  }
  ~FolderLimit() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    if (!mounted_ && active_)
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
  }
  bool active() const { return active_; }

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  bool active_ = false;
};

}  // namespace rt::testing
