#include "platform/export/spilled_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/cp_literal.h"
#include "platform/export/export_cells.h"

namespace rt {
namespace {

void appendNumber(std::string& to, std::uint32_t n) {
  to.append(reinterpret_cast<const char*>(&n), sizeof n);
}
bool readNumber(std::FILE* file, std::uint32_t& n) {
  return std::fread(&n, sizeof n, 1, file) == 1;
}

// Rows go to the writing thread, and so to a reader, this much at a time.
constexpr std::size_t kStretchBytes = 64 * 1024;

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
    return;
  }
  spiller_ = std::thread([this] { spill(); });
}

SpilledRows::~SpilledRows() { discard(); }

void SpilledRows::stopSpilling() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handed_.notify_all();
  if (spiller_.joinable()) spiller_.join();
}

void SpilledRows::discard() {
  stopSpilling();
  if (file_ != nullptr) std::fclose(file_);
  if (reader_ != nullptr) std::fclose(reader_);
  file_ = nullptr;
  reader_ = nullptr;
  const WorkFolder removed = std::move(folder_);
}

std::string SpilledRows::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_.empty() ? spillError_ : error_;
}

bool SpilledRows::append(const std::vector<std::string>& row) {
  if (file_ == nullptr || reader_ == nullptr || !error().empty()) return false;
  const std::size_t before = gathered_.size();
  appendNumber(gathered_, static_cast<std::uint32_t>(row.size()));
  for (const std::string& value : row) {
    appendNumber(gathered_, static_cast<std::uint32_t>(value.size()));
    gathered_.append(value);
  }
  offsets_.push_back(end_);
  end_ += gathered_.size() - before;
  if (gathered_.size() >= kStretchBytes) publish();
  return true;
}

void SpilledRows::publish() {
  if (gathered_.empty() || file_ == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    handedBytes_ += gathered_.size();
    stretches_.push_back({std::move(gathered_), offsets_.size(), false, {}});
  }
  gathered_.clear();
  handed_.notify_one();
}

void SpilledRows::finish(const std::string& why) {
  publish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr && spiller_.joinable()) {
      stretches_.push_back({{}, offsets_.size(), true, why});
    } else {
      finished_ = true;
      if (stopped_.empty()) stopped_ = why;
    }
  }
  handed_.notify_one();
  arrived_.notify_all();
}

void SpilledRows::spill() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    handed_.wait(lock, [this] { return stopping_ || !stretches_.empty(); });
    if (stopping_) {
      // The rows are let go: nothing reads them any more.
      stretches_.clear();
      handedBytes_ = 0;
      arrived_.notify_all();
      return;
    }
    Stretch stretch = std::move(stretches_.front());
    stretches_.pop_front();
    writing_ = true;
    const bool failed = !spillError_.empty();
    lock.unlock();
    // Written whole and handed to the system, so a reader's own descriptor
    // sees it.
    int why = 0;
    if (!failed && !stretch.bytes.empty() &&
        (std::fwrite(stretch.bytes.data(), stretch.bytes.size(), 1, file_) != 1 ||
         std::fflush(file_) != 0)) {
      why = errno != 0 ? errno : EIO;
    }
    lock.lock();
    writing_ = false;
    handedBytes_ -= stretch.bytes.size();
    if (why != 0 && spillError_.empty()) spillError_ = exporting::systemReason(why);
    if (spillError_.empty()) rowsPublished_ = stretch.rows;
    if (stretch.last) {
      finished_ = true;
      if (stopped_.empty()) stopped_ = stretch.why.empty() ? spillError_ : stretch.why;
    }
    arrived_.notify_all();
  }
}

bool SpilledRows::backlogged() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return handedBytes_ > kBacklogBytes && spillError_.empty();
}

bool SpilledRows::settled() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return gathered_.empty() && stretches_.empty() && !writing_;
}

void SpilledRows::waitSettled() const {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait(lock, [this] { return stretches_.empty() && !writing_; });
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
  return error_.empty() ? spillError_ : error_;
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
  if (!coming_) {
    // Rows appended on this thread, then read back: out to the file first.
    publish();
    waitSettled();
  }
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
