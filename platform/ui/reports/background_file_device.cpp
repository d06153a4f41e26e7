/*
 * Gathers the bytes drawn on the device into a string and hands them, in chunks of at least 256
 * KiB, to a BackgroundWriter on the file's descriptor. writeOut hands over the remainder and waits
 * for the writer to finish. closeFile ends the writer before closing the descriptor. Reading
 * always fails.
 */
#include "platform/ui/reports/background_file_device.h"

#include <fcntl.h>
#include <unistd.h>

namespace rt {
namespace {

constexpr std::size_t kHandedBytes = 256 * 1024;
constexpr std::size_t kBacklogBytes = 8 * 1024 * 1024;

}  // namespace

BackgroundFileDevice::BackgroundFileDevice(std::filesystem::path path) : path_(std::move(path)) {}

BackgroundFileDevice::~BackgroundFileDevice() { closeFile(); }

bool BackgroundFileDevice::open(OpenMode mode) {
  // Refuses a second open, and any mode that lacks writing or includes reading.
  if (descriptor_ >= 0 || !(mode & WriteOnly) || (mode & ReadOnly)) return false;
  descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return false;
  writer_ = std::make_unique<BackgroundWriter>(descriptor_);
  return QIODevice::open(mode);
}

bool BackgroundFileDevice::backlogged() const {
  return writer_ && writer_->backlogged(kBacklogBytes);
}

bool BackgroundFileDevice::writeOut() {
  if (!writer_) return false;
  if (!gathered_.empty()) writer_->hand(std::move(gathered_));
  // A moved-from string is valid but unspecified, so it is cleared before gathering again.
  gathered_.clear();
  return writer_->finish();
}

bool BackgroundFileDevice::closeFile() {
  writer_.reset();  // its thread ends before the file closes
  const bool closed = descriptor_ < 0 || ::close(descriptor_) == 0;
  descriptor_ = -1;
  if (isOpen()) QIODevice::close();
  return closed;
}

qint64 BackgroundFileDevice::readData(char*, qint64) { return -1; }

qint64 BackgroundFileDevice::writeData(const char* data, qint64 length) {
  // Once the writer reports an error, every later write fails with -1.
  if (!writer_ || writer_->error() != 0) return -1;
  gathered_.append(data, static_cast<std::size_t>(length));
  // Smaller remainders stay gathered until a later write fills them or writeOut hands them over.
  if (gathered_.size() >= kHandedBytes) {
    writer_->hand(std::move(gathered_));
    gathered_.clear();
  }
  return length;
}

}  // namespace rt
