#pragma once
// For tests on a small file system (see folder_limit.h): fills it with a
// file until only so much room is left, and frees that room again, as a
// person deletes a large file, at free() or when it goes.
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace rt::testing {

class DiskFiller {
 public:
  DiskFiller(const std::filesystem::path& folder, int freeKiB) : path_(folder / "relleno") {
    struct statvfs s {};
    if (statvfs(folder.c_str(), &s) != 0) return;
    std::int64_t left =
        static_cast<std::int64_t>(s.f_bavail) * static_cast<std::int64_t>(s.f_frsize) -
        std::int64_t{freeKiB} * 1024;
    FILE* out = std::fopen(path_.c_str(), "wb");
    if (!out) return;
    const std::string block(4096, 'x');
    while (left > 0) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(left, 4096));
      if (std::fwrite(block.data(), 1, n, out) != n) break;
      left -= static_cast<std::int64_t>(n);
    }
    std::fclose(out);
  }
  ~DiskFiller() { free(); }
  DiskFiller(const DiskFiller&) = delete;
  DiskFiller& operator=(const DiskFiller&) = delete;

  void free() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace rt::testing
