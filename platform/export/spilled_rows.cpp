#include "platform/export/spilled_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/cp_literal.h"
#include "platform/export/export_cells.h"

namespace rt {
namespace {

bool writeNumber(std::FILE* file, std::uint32_t n) {
  return std::fwrite(&n, sizeof n, 1, file) == 1;
}
bool readNumber(std::FILE* file, std::uint32_t& n) {
  return std::fread(&n, sizeof n, 1, file) == 1;
}

// Rows a reader waits for go out this much at a time.
constexpr std::uint64_t kPublishedBytes = 64 * 1024;

}  // namespace

SpilledRows::SpilledRows() : folder_("exportacion") {
  if (folder_.path().empty()) {
    error_ = "No se pudo crear la carpeta temporal de la exportación"_cp;
    return;
  }
  const std::filesystem::path path = folder_.path() / "filas";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) file_ = ::fdopen(fd, "wb");
  const int readFd = fd >= 0 ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (readFd >= 0) reader_ = ::fdopen(readFd, "rb");
  if (file_ == nullptr || reader_ == nullptr) {
    error_ = exporting::systemReason(errno);
    if (file_ == nullptr && fd >= 0) ::close(fd);
    if (reader_ == nullptr && readFd >= 0) ::close(readFd);
  }
}

SpilledRows::~SpilledRows() { discard(); }

void SpilledRows::discard() {
  if (file_ != nullptr) std::fclose(file_);
  if (reader_ != nullptr) std::fclose(reader_);
  file_ = nullptr;
  reader_ = nullptr;
  const WorkFolder removed = std::move(folder_);
}

bool SpilledRows::append(const std::vector<std::string>& row) {
  if (file_ == nullptr || reader_ == nullptr || !error_.empty()) return false;
  bool written = writeNumber(file_, static_cast<std::uint32_t>(row.size()));
  std::uint64_t length = sizeof(std::uint32_t);
  for (const std::string& value : row) {
    written = written && writeNumber(file_, static_cast<std::uint32_t>(value.size())) &&
              (value.empty() || std::fwrite(value.data(), value.size(), 1, file_) == 1);
    length += sizeof(std::uint32_t) + value.size();
  }
  if (!written) {
    error_ = exporting::systemReason(errno != 0 ? errno : EIO);
    return false;
  }
  offsets_.push_back(end_);
  end_ += length;
  if (coming_ && end_ - published_ >= kPublishedBytes) publish();
  return error_.empty();
}

void SpilledRows::publish() {
  if (file_ != nullptr && std::fflush(file_) != 0 && error_.empty())
    error_ = exporting::systemReason(errno != 0 ? errno : EIO);
  std::lock_guard<std::mutex> lock(mutex_);
  published_ = end_;
  rowsPublished_ = offsets_.size();
  arrived_.notify_all();
}

void SpilledRows::finish(const std::string& why) {
  publish();
  std::lock_guard<std::mutex> lock(mutex_);
  finished_ = true;
  if (stopped_.empty()) stopped_ = why;
  arrived_.notify_all();
}

std::size_t SpilledRows::size() const {
  if (coming_) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [this] { return finished_; });
  }
  return offsets_.size();
}

std::string SpilledRows::failure() const {
  if (!readError_.empty()) return readError_;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_.empty() || coming_) return stopped_;
  return error_;
}

void SpilledRows::rewind() {
  next_ = 0;
  follows_ = false;
}

bool SpilledRows::readRow() {
  std::uint32_t count = 0;
  if (!readNumber(reader_, count)) return false;
  row_.resize(count);
  for (std::string& value : row_) {
    std::uint32_t length = 0;
    if (!readNumber(reader_, length)) return false;
    value.resize(length);
    if (length > 0 && std::fread(value.data(), length, 1, reader_) != 1) return false;
  }
  return true;
}

const std::vector<std::string>* SpilledRows::next() {
  if (reader_ == nullptr || !readError_.empty()) return nullptr;
  std::size_t row = next_;
  if (!order_.empty()) {
    if (next_ >= order_.size()) return nullptr;
    row = order_[next_];
  } else if (coming_) {
    // The rows' own order, while they may still come: the next one once it
    // is out, or the end once the last one is.
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [this] { return next_ < rowsPublished_ || finished_; });
    if (next_ >= rowsPublished_) return nullptr;
  } else if (next_ >= offsets_.size()) {
    return nullptr;
  }
  if (!coming_ && published_ < end_) publish();
  // Rows read in their own order follow one another in the file; any other
  // read first goes to where its row begins (the first row at the start,
  // whose place is known before it comes).
  if (!follows_ &&
      std::fseek(reader_, static_cast<long>(row == 0 ? 0 : offsets_[row]), SEEK_SET) != 0) {
    readError_ = exporting::systemReason(errno);
    return nullptr;
  }
  std::clearerr(reader_);
  if (!readRow()) {
    readError_ = exporting::systemReason(errno != 0 ? errno : EIO);
    follows_ = false;
    return nullptr;
  }
  follows_ = order_.empty();
  ++next_;
  return &row_;
}

}  // namespace rt
