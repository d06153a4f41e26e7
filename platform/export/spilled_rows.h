#pragma once
// Rows of an export kept in a file of the account's private temp folder
// while the file is written, so a list of any length is held a row at a time:
// appended in the order they are read, read back in that order or in an
// order given later (a sort), as often as a writer needs. The file goes with
// the object.
//
// A writer on another thread may read the rows while they are still being
// appended (keepComing): it reads them in their own order as they come, and
// waits for the next one, or for the count of rows, until finish().
//
// Appending never writes to the disk itself: rows are gathered in memory and
// a thread of the object's own writes them out, so a disk slowed by other
// programs' writes never holds up the thread that reads the list. That
// thread waits (serving its windows) while more than kBacklogBytes wait to
// be written (backlogged), and until all are (settled) before reading them.
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/background_writer.h"
#include "platform/base/private_temp.h"
#include "platform/export/export_file.h"

namespace rt {

class SpilledRows : public ExportRowFeed {
 public:
  SpilledRows();
  ~SpilledRows() override;
  SpilledRows(const SpilledRows&) = delete;
  SpilledRows& operator=(const SpilledRows&) = delete;

  // The reason the rows cannot be kept (CP1252); empty while all is well.
  std::string error() const;
  // Adds a row after the others; false (and error() says why) when it could
  // not be written.
  bool append(const std::vector<std::string>& row);
  // Reads these rows in this order from now on: the positions (from 0) of
  // the rows as appended; an empty order reads them all as appended. Only
  // once every row is in.
  void setOrder(std::vector<std::size_t> order) { order_ = std::move(order); }

  // Closes the rows' file and removes it, as the object going does: a long
  // list's file takes a while to remove, which a worker can do instead of
  // the windows' thread. No rows are kept or read afterwards.
  void discard();

  // Before a reader on another thread starts: rows still come after it does.
  void keepComing() { coming_ = true; }
  // No more rows come; `why` (CP1252), when not empty, is why the rows
  // stopped short, and a reader's failure() answers it.
  void finish(const std::string& why = {});

  // Whether more rows wait to be written than an appender should add to.
  bool backlogged() const;
  // Whether every row appended so far has been written out (or failed to).
  bool settled() const;
  static constexpr std::size_t kBacklogBytes = 8 * 1024 * 1024;

  std::size_t size() const override;
  std::string failure() const override;
  void rewind() override;
  const std::vector<std::string>* next() override;

 private:
  // Hands the rows gathered so far to the writing thread, which makes them
  // readable once written.
  void publish();
  bool readRow();
  WorkFolder folder_;
  std::FILE* reader_ = nullptr;  // reads
  std::vector<std::uint64_t> offsets_;
  std::vector<std::size_t> order_;
  std::uint64_t end_ = 0;  // the file's length once every row is written
  std::size_t next_ = 0;
  bool follows_ = false;  // the reader stands where row next_ begins, in the rows' own order
  std::vector<std::string> row_;
  std::string error_;      // the appending side's
  std::string readError_;  // the reading side's
  bool coming_ = false;
  std::string gathered_;  // rows appended, not yet handed to the writing thread
  int descriptor_ = -1;   // appends
  std::unique_ptr<BackgroundWriter> writer_;
  // Shared with the writing thread and with a reader while rows come: the
  // rows written and whether the last one has been.
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::size_t rowsPublished_ = 0;
  bool finished_ = false;
  std::string stopped_;
};

}  // namespace rt
