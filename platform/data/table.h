#pragma once
// A table as one logical thread sees it: its own record buffer and memos, the
// position of the record in the buffer, and its own keyed walk. Every
// operation records a runtime error code in tableStatus(); most answer that
// code (0 or an error), a read of one record answers a Fetch and a step of
// the walk a Step.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/data/key_values.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table_dictionary.h"
#include "platform/data/table_instance.h"

namespace rt {

class Cursor;

class Table {
 public:
  explicit Table(const TableDef& def);
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  const TableDef& def() const { return def_; }
  RecordBuffer& buffer() { return *buffer_; }
  char* record() { return buffer_->record(); }

  // Creates the table when missing and brings an older one up to date. Each
  // open adds one use, each close removes one.
  int open();
  void close();
  bool isOpen() const;

  // Blank record in the buffer; no current record.
  void clear();
  // The record's position (never reused), 0 when the buffer holds no stored record.
  std::int64_t position() const { return id_; }
  // The stored version of the record in the buffer, as it was read.
  std::int64_t version() const { return rv_; }
  // A walk outside the table (a view) read this record into the buffer.
  void recordWasRead(std::int64_t position, std::int64_t version) {
    id_ = position;
    rv_ = version;
  }

  // Reads the first record (in the key's order) whose key values equal those
  // in the buffer: Found, Absent, Held while another workstation holds the
  // files, or Failed. The walk does not move.
  Fetch fetch(int key);
  // Reads the record at a position, answering likewise.
  Fetch fetchPosition(std::int64_t position);

  // The walk: set to the start of a key (next reads the first record,
  // previous the last), or from the key values in the buffer, or to a record.
  void setToStart(int key);
  void setFromBuffer(int key);
  int reset(int key, std::int64_t position);
  // Limits the walk to records whose first `components` key values equal
  // those in the buffer now.
  void setRange(int components);
  // A record, the end, Held while another workstation holds the files (the
  // walk stays where it was: asked again, it goes on from there) or Failed.
  Step next();
  Step previous();

  // Number of stored records; Held while another workstation holds the
  // files, Failed (the error set) when the table cannot be read (not open,
  // damaged): never 0.
  Count records();

  // add and put refuse a memo longer than its limit (90, SQLite's "too big"),
  // storing nothing: a memo is never cut.
  int add();  // 40 when a unique key would repeat (duplicateKeyIndex() names it)
  // Gives each auto-numbered key the highest stored number plus one (among
  // the records that share the key's earlier components) and adds the
  // record, all under the write lock: 40 when a number was taken meanwhile,
  // 32 when another workstation holds the lock.
  int addNumbered();
  int put();     // 89 when the record changed since it was read (and it is read again)
  int remove();  // 89 likewise
  // Gives the numeric `field` the value `value` in every record whose first
  // `components` values of `key` equal those in the buffer, leaving out the
  // records that `key` or any of `alsoInKeys` skips as empty, in one
  // statement. Each changed record's version moves on, so a workstation
  // that read one before sees the change. The buffer and the walk stay.
  // Whatever the number of records, the change holds no more of the table's
  // pages in memory than SQLite's default cache, and no list of them: a long
  // stretch is changed in one pass over the table.
  int putFieldInRange(int field, std::int64_t value, int key, int components,
                      const std::vector<int>& alsoInKeys = {});

  // Whether a stored record other than the one in the buffer has the key
  // values now in the buffer (compared as the key compares them). The buffer
  // and the walk do not move; an empty value of a key that skips empty
  // values repeats nothing.
  bool otherHasKey(int key);

 private:
  int usable();
  // usable(), and no write in a transaction SQLite ended (it would commit alone).
  int writable();
  // The record's own statement of add and remove.
  int insert();
  int erase();
  int changed();
  int duplicateKey(int sqliteResult);

  const TableDef& def_;
  std::unique_ptr<RecordBuffer> buffer_;
  std::unique_ptr<Cursor> cursor_;  // held apart so that includers need not know the walk
  int opens_ = 0;
  int openedIn_ = -1;  // the connection the uses belong to
  std::int64_t id_ = 0;
  std::int64_t rv_ = 0;
};

}  // namespace rt
