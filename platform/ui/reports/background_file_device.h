#pragma once
// A new file as a device to draw a document on, its bytes written by a
// thread of their own (background_writer.h): a listing's pages go out while
// the windows keep answering, however slow the disk is made by others.
#include <QIODevice>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/background_writer.h"

namespace rt {

class BackgroundFileDevice : public QIODevice {
 public:
  explicit BackgroundFileDevice(std::filesystem::path path);
  ~BackgroundFileDevice() override;
  BackgroundFileDevice(const BackgroundFileDevice&) = delete;
  BackgroundFileDevice& operator=(const BackgroundFileDevice&) = delete;

  // Creates the file (replacing one of its name) for writing.
  bool open(OpenMode mode) override;
  // Whether more than a few megabytes wait to be written: the drawing waits.
  bool backlogged() const;
  // Writes out what is left; false when any byte could not be written. It
  // waits on the disk: call it off the windows' thread, nothing else using
  // the device meanwhile.
  bool writeOut();
  // Ends the writing thread and closes the file (dropping what was not
  // written); false when the system reports the file not closed cleanly.
  bool closeFile();

 protected:
  qint64 readData(char* data, qint64 most) override;
  qint64 writeData(const char* data, qint64 length) override;

 private:
  std::filesystem::path path_;
  int descriptor_ = -1;
  std::string gathered_;
  std::unique_ptr<BackgroundWriter> writer_;
};

}  // namespace rt
