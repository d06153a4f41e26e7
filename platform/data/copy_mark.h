#pragma once
// A copy of the data files in progress (a backup's), as every workstation
// can see it: while the copy holds its read transaction, no workstation's
// commit can finish, so a write that began then would only wait for it and
// fail. The copy holds a shared lock on a small file beside the data files
// (several copies may run at once); a writer asks, before it begins,
// whether that lock is held, and a refused write can say why.
#include <filesystem>
#include <string_view>

namespace rt {

// The mark's file in the data folder.
inline constexpr std::string_view kCopyMarkFileName = "respaldo-en-curso.lck";

// Held while alive: the data files of `folder` are being copied. A folder
// where the mark cannot be made (read-only) is copied unmarked.
class CopyMark {
 public:
  explicit CopyMark(const std::filesystem::path& folder);
  ~CopyMark();
  CopyMark(const CopyMark&) = delete;
  CopyMark& operator=(const CopyMark&) = delete;

 private:
  int fd_ = -1;
};

// Whether a copy of the data files of `folder` is in progress on any
// workstation (this program's own included).
bool dataFilesBeingCopied(const std::filesystem::path& folder);

}  // namespace rt
