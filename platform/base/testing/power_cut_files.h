#pragma once
// What a power cut would leave of the files the program writes whole
// (replaceFile) while one of these lives: a file's bytes are the disk's only
// once synced, so a name renamed onto a file before its bytes were synced
// may show it empty or partial after a cut. Records the steps replaceFile
// reports; one at a time.
#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/safe_file.h"

namespace rt::testing {

class PowerCutFiles {
 public:
  PowerCutFiles() {
    current() = this;
    setDiskStepRecorder(&record);
  }
  ~PowerCutFiles() {
    setDiskStepRecorder(nullptr);
    current() = nullptr;
  }
  PowerCutFiles(const PowerCutFiles&) = delete;
  PowerCutFiles& operator=(const PowerCutFiles&) = delete;

  // The names that a cut at some step would have left empty or partial, or
  // not lasting (the folder never synced after the renaming).
  std::vector<std::string> problems() const {
    std::lock_guard guard(mutex_);
    std::vector<std::string> out = problems_;
    for (const auto& [name, bytes] : renamedNotLasting_)
      out.push_back(name + ": its folder was never synced after the renaming");
    return out;
  }
  // The replacements made whole to the end: synced, renamed, folder synced.
  int lasting() const {
    std::lock_guard guard(mutex_);
    return static_cast<int>(lastingNames_.size());
  }
  // Whether a replacement of this name was made whole to the end.
  bool lasted(const std::filesystem::path& name) const {
    std::lock_guard guard(mutex_);
    return std::find(lastingNames_.begin(), lastingNames_.end(), name.string()) !=
           lastingNames_.end();
  }

 private:
  static PowerCutFiles*& current() {
    static PowerCutFiles* instance = nullptr;
    return instance;
  }

  static void record(DiskStep step, const std::filesystem::path& from,
                     const std::filesystem::path& to) {
    PowerCutFiles* self = current();
    if (self == nullptr) return;
    std::lock_guard guard(self->mutex_);
    switch (step) {
      case DiskStep::FileSynced:
        self->synced_[from.string()] = readWholeFile(from).value_or(std::string());
        break;
      case DiskStep::Renamed: {
        const auto synced = self->synced_.find(from.string());
        const std::string now = readWholeFile(to).value_or(std::string());
        if (synced == self->synced_.end()) {
          self->problems_.push_back(to.string() + ": renamed before its bytes were synced");
        } else if (synced->second != now) {
          self->problems_.push_back(to.string() + ": written after its bytes were synced");
        }
        self->renamedNotLasting_[to.string()] = now;
        break;
      }
      case DiskStep::FolderSynced:
        if (self->renamedNotLasting_.erase(to.string()) > 0)
          self->lastingNames_.push_back(to.string());
        break;
    }
  }

  mutable std::mutex mutex_;
  std::map<std::string, std::string> synced_;
  std::map<std::string, std::string> renamedNotLasting_;
  std::vector<std::string> problems_;
  std::vector<std::string> lastingNames_;
};

}  // namespace rt::testing
