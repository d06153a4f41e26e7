#include "admin/pending_archive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/base/paths.h"
#include "platform/base/safe_file.h"

namespace admin {
namespace {

namespace fs = std::filesystem;

// Every archive of a backup begins so; its temporary names add the mark and
// a random word to the archive's name (the archiver may add ".tmp" to it
// while it adds to an archive).
constexpr std::string_view kArchivePrefix = "Varneta-";
constexpr std::string_view kTemporaryMark = ".parcial-";

std::string randomWord() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kLetters) - 2);
  std::string word;
  for (int i = 0; i < 8; ++i) word += kLetters[pick(device)];
  return word;
}

std::string systemText(int error) { return rt::toRuntimeText(rt::systemMessage(error)).cp1252(); }

}  // namespace

bool PendingArchive::isTemporaryName(std::string_view name) {
  return name.substr(0, kArchivePrefix.size()) == kArchivePrefix &&
         name.find(kTemporaryMark) != std::string_view::npos;
}

PendingArchive::PendingArchive(fs::path archive) : archive_(std::move(archive)) {
  const fs::path folder = archive_.parent_path();
  // Every backup writing in the folder holds it shared; one that gets it
  // alone knows that the temporary files there belong to nobody.
  folderLock_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderLock_ >= 0) {
    if (::flock(folderLock_, LOCK_EX | LOCK_NB) == 0) removeLeftovers(folder);
    ::flock(folderLock_, LOCK_SH);
  }
  std::error_code ec;
  do {
    temporary_ = archive_;
    temporary_ += std::string(kTemporaryMark) + randomWord();
  } while (fs::exists(fs::symlink_status(temporary_, ec)));
  // A missing folder is left for the archiver to report.
  if (!fs::exists(fs::symlink_status(archive_, ec))) return;
  if (!fs::copy_file(archive_, temporary_, ec)) {
    error_ = "No se pudo copiar el respaldo anterior " + rt::runtimeName(archive_) + ": " +
             rt::toRuntimeText(rt::systemMessage(ec)).cp1252();
  }
}

void PendingArchive::removeLeftovers(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    std::error_code typeError;
    if (isTemporaryName(entry.path().filename().string()) && !entry.is_directory(typeError)) {
      fs::remove(entry.path(), typeError);
    }
  }
}

rt::RuntimeText PendingArchive::publish() {
  // The archive's content reaches the drive before its name does, so a
  // drive pulled out or a power cut right after never shows a backup's name
  // over a partial archive: replaced as every file written whole is.
  const int failed = rt::replaceFile(
      archive_, [](const fs::path&) { return true; }, rt::Commit::Here, temporary_);
  if (failed != 0) {
    return "No se pudo dar al respaldo el nombre " + rt::runtimeName(archive_) + ": " +
           systemText(failed);
  }
  published_ = true;
  return {};
}

PendingArchive::~PendingArchive() {
  if (!published_) {
    std::error_code ec;
    fs::remove(temporary_, ec);
    fs::path work = temporary_;
    work += ".tmp";
    fs::remove(work, ec);
  }
  if (folderLock_ >= 0) ::close(folderLock_);
}

}  // namespace admin
