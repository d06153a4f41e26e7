/*
 * Keeps export rows in a file of a private temp folder so they can be read back one at a time.
 * `append` encodes each row as a 32-bit value count followed by length-prefixed values into
 * `gathered_` and records where the row starts in `offsets_`. `publish` hands each stretch of at
 * least 64 KiB to a `BackgroundWriter` thread, whose callbacks update `rowsPublished_` and
 * `finished_` under `mutex_` and wake `arrived_`. `next` reads through a second, read-only stream:
 * in appended order it reads straight on, otherwise it seeks to the row's offset, and after
 * `keepComing` it waits on `arrived_` for rows still being written.
 */
#include "platform/export/spilled_rows.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/cp_literal.h"
#include "platform/export/export_cells.h"

namespace rt {
namespace {

// The number's bytes go in host order, which is the order `readNumber` reads them back in.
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
  // `O_EXCL` and `O_NOFOLLOW` make the open fail unless a new file is created at that name, and
  // 0600 keeps it to its owner.
  descriptor_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // A separate read-only descriptor gives reading a file position of its own, apart from the
  // writer's appends.
  const int readFd =
      descriptor_ >= 0 ? ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (readFd >= 0) reader_ = ::fdopen(readFd, "rb");
  if (descriptor_ < 0 || reader_ == nullptr) {
    error_ = exporting::systemReason(errno);
    // Only the read descriptor is closed here; when `fdopen` fails, `descriptor_` stays open until
    // `discard` closes it.
    if (reader_ == nullptr && readFd >= 0) ::close(readFd);
    return;
  }
  writer_ = std::make_unique<BackgroundWriter>(descriptor_);
}

SpilledRows::~SpilledRows() { discard(); }

void SpilledRows::discard() {
  writer_.reset();  // its thread ends before the file closes
  if (descriptor_ >= 0) ::close(descriptor_);
  if (reader_ != nullptr) std::fclose(reader_);
  descriptor_ = -1;
  reader_ = nullptr;
  // The moved-to local ends at the return, so the folder is let go inside `discard` rather than
  // when the object itself goes.
  const WorkFolder removed = std::move(folder_);
}

std::string SpilledRows::error() const {
  if (!error_.empty()) return error_;
  const int failed = writer_ ? writer_->error() : 0;
  return failed != 0 ? exporting::systemReason(failed) : std::string();
}

bool SpilledRows::append(const std::vector<std::string>& row) {
  if (!writer_ || reader_ == nullptr || !error().empty()) return false;
  // A row of {"ab", ""} adds 4 + (4 + 2) + (4 + 0) = 14 bytes; as the first row it gets offset 0,
  // and `end_` becomes 14.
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
  if (gathered_.empty() || !writer_) return;
  BackgroundWriter* writer = writer_.get();
  const std::size_t rows = offsets_.size();
  // `rows` is taken now, so a waiting reader is let on only to the rows in this stretch, and only
  // once the stretch is written without error.
  writer->hand(std::move(gathered_), [this, writer, rows] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (writer->error() == 0) rowsPublished_ = rows;
    arrived_.notify_all();
  });
  gathered_.clear();
}

void SpilledRows::finish(const std::string& why) {
  publish();
  const auto finished = [this, why](int failed) {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    // The first reason given stays. A non-empty `why` wins over the writer's error, which is used
    // only when `why` is empty.
    if (stopped_.empty())
      stopped_ = why.empty() && failed != 0 ? exporting::systemReason(failed) : why;
    arrived_.notify_all();
  };
  // With no writer, `finished_` is set at once so that a waiting reader is not left blocked.
  if (!writer_) {
    finished(0);
    return;
  }
  BackgroundWriter* writer = writer_.get();
  writer->hand({}, [writer, finished] { finished(writer->error()); });
}

bool SpilledRows::backlogged() const { return writer_ && writer_->backlogged(kBacklogBytes); }

bool SpilledRows::settled() const { return gathered_.empty() && (!writer_ || writer_->settled()); }

std::size_t SpilledRows::size() const {
  if (coming_) {
    std::unique_lock<std::mutex> lock(mutex_);
    // While rows come, the count is answered only after finish's callback has run.
    arrived_.wait(lock, [this] { return finished_; });
  }
  return offsets_.size();
}

std::string SpilledRows::failure() const {
  if (!readError_.empty()) return readError_;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_.empty() || coming_) return stopped_;
  return error();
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
    // Woken by finish with every published row already read, this is the end of the rows.
    if (next_ >= rowsPublished_) return nullptr;
  } else if (next_ >= offsets_.size()) {
    return nullptr;
  }
  if (!coming_) {
    // Rows appended on this thread, then read back: out to the file first.
    publish();
    if (writer_) writer_->finish();
  }
  // Rows read in their own order follow one another in the file; any other
  // read first goes to where its row begins (the first row at the start,
  // whose place is known before it comes).
  if (!follows_ &&
      std::fseek(reader_, static_cast<long>(row == 0 ? 0 : offsets_[row]), SEEK_SET) != 0) {
    readError_ = exporting::systemReason(errno);
    return nullptr;
  }
  // Clears an end-of-file flag left by an earlier read, so that rows written since then can be
  // read.
  std::clearerr(reader_);
  if (!readRow()) {
    // A short read at end of file may leave errno at 0; EIO then keeps the reason from being
    // empty.
    readError_ = exporting::systemReason(errno != 0 ? errno : EIO);
    follows_ = false;
    return nullptr;
  }
  // Only in appended order does the next row begin where this one ended; under an order, each read
  // seeks first.
  follows_ = order_.empty();
  ++next_;
  return &row_;
}

}  // namespace rt
