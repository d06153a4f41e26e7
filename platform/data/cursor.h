#pragma once
// A keyed cursor: walks a table in the order of one of its keys, optionally
// limited to the records whose leading key components equal fixed values.
// Reads are keyset queries: a walk steps one statement while it can, and
// after the statement was reset (a suspend, a write) it seeks again from the
// last key read, so a walk never holds a lock between events. A walk that
// must give each record once whatever is saved meanwhile (an export, a
// listing) takes the numbers of its records first and reads them by number.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/key_values.h"
#include "platform/data/record_buffer.h"

namespace rt {

class Cursor final : private sql::Resettable {
 public:
  explicit Cursor(const TableDef& def);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const TableDef& def() const { return def_; }
  int key() const { return key_; }
  // Sets the key and goes to its start (next reads the first record,
  // previous the last). Clears the range. Fields appended to the key order
  // the records whose key values are equal; they take part in positioning
  // like key components, but not in the key's skip-empty rule.
  void setKey(int key, std::vector<KeyComponent> appended = {});
  // The key's components followed by the appended ones.
  const KeyDef& order() const { return order_; }
  // Limits the walk to records whose first `components` key components equal
  // their values in `record`; 0 removes the limit. Goes to the start.
  void setRange(int components, const char* record);
  // The same with the fixed values given.
  void setRange(KeyTuple values);
  // Leaves out also the records that `key` (of the same table) skips as
  // empty; null: only those of the walked key. Goes to the start.
  void alsoLeaveOut(const KeyDef* key);
  // Limits the walk further to records whose first component after the
  // fixed ones lies between `low` and `high` (both included); null removes
  // the limits. Goes to the start.
  void setLimits(const KeyValue* low, const KeyValue* high);
  void toStart();
  // next reads the first record at or after the key values in `record`,
  // previous the last one at or before them. Fixed components keep the
  // range's values.
  void toValues(const char* record);
  // next and previous both read the record with these values and position
  // first (fixed components likewise).
  void toRecord(const KeyTuple& values, std::int64_t id);
  // The records of the range and limits, counted through the key up to
  // `most` when it is not negative; Held or Failed (the error set) when the
  // count cannot read. Records must also meet each SQL condition of `also`.
  Count count(std::int64_t most = -1, const std::vector<std::string>& also = {});
  // The same count (without further conditions) a run of `run` records of
  // the key at a time, each run a statement of its own that seeks from where
  // the last one ended, `between` called after each run but the last: a
  // caller can serve its windows meanwhile, and no lock is held between runs.
  Count countInRuns(std::int64_t most, std::int64_t run, const std::function<void()>& between);

  // A condition over the stored columns (SQL) that a record must meet to be
  // read at all; empty: none. The walk keeps its place. While one is set,
  // the records that fail it are passed over in the database, none loaded,
  // and a read that has passed over kPassOverRun of them (or fewer) without
  // finding one answers kStillLooking, so a long walk can pause between
  // reads. The condition may name the parameter :set, bound to `set` as a
  // kNumberSet.
  void setRowTest(std::string condition,
                  std::shared_ptr<const std::vector<std::int64_t>> set = nullptr);
  static constexpr int kPassOverRun = 2048;
  static constexpr int kStillLooking = kWalkStillLooking;
  // Reads only the records whose first component after the fixed ones, a
  // whole-number field, holds `value`: the database seeks that value in the
  // key's index from where the walk stands, either way, passing over no
  // record before it. The walk keeps its place. False, and nothing sought,
  // when `field` is not that component; none clears it.
  bool setSought(int field, std::optional<std::int64_t> value);

  // Takes the numbers of the records of the range and limits, in the walk's
  // order as they stand now, with one statement that reads the key's index
  // (the table too for appended fields); next then reads those records by
  // number, kSliceRecords to a statement, passing over a record gone or no
  // longer in the range and limits: each record once, in the order it stood
  // in, with the values it holds when read, whatever is saved meanwhile
  // (a save waits no longer than a slice). A statement that gave up on a
  // page missing from the file cache starts again from its beginning. Until
  // the walk is set elsewhere (toStart and every setter). The count taken,
  // or Held or Failed (the error set).
  Count takeNumbers();
  static constexpr std::size_t kSliceRecords = 256;
  // Back before the first number taken; the start when none was taken.
  void toFirstNumber();
  // The numbers taken replaced by `numbers` (a part of them, in order).
  void keepNumbers(std::vector<std::int64_t> numbers);
  bool byNumbers() const { return byNumbers_; }
  std::size_t numbersTaken() const { return numbers_.size(); }
  // The next step reads the record just read again: by its number in a walk
  // by numbers, else from its key `values`.
  void readAgain(const KeyTuple& values, std::int64_t id);

  // A search's way to its first match where the key's order would seek each
  // record: with a row test set, the records after where the walk stands
  // that pass it are found by reading the table in stored order, a slice of
  // record numbers at a time, and the walk then stands just before the least
  // of them in the key's order (next reads it). Each call reads one slice:
  // kStillLooking while slices are left, 0 once the walk stands there (at
  // once when no row test is set), 33 when no record passes, another runtime
  // error when a read fails (asked again, it goes on from the same slice).
  // The first slice reads `slice` records, the next ones about as many as
  // take kStoredSliceTime.
  static constexpr std::chrono::milliseconds kStoredSliceTime{5};
  int seekMatchInStoredOrder(std::int64_t slice);

  // 0 with the record in `out`, 33 past the end, or another runtime error.
  int next(RecordBuffer& out, std::int64_t& id, std::int64_t& rv);
  int previous(RecordBuffer& out, std::int64_t& id, std::int64_t& rv);

  KeyTuple valuesOf(const char* record) const;

  // Moves on each time the walk's statement starts or is reset: while it
  // stays the same, the walk's reads are one read of the database, which no
  // other connection's write enters (the connection's own writes reset it).
  std::uint64_t runs() const { return runs_; }

 private:
  // The count's failure: the error set on the thread, Held or Failed.
  Count failedCount(int sqliteResult) const;
  enum Mode { kForwardAll, kForwardFrom, kBackwardAll, kBackwardFrom, kSlice, kModes };
  void resetStatement() override;
  bool reseeks(const sqlite3_stmt* statement) const override {
    return active_ != nullptr && active_->get() == statement;
  }
  int read(bool forward, RecordBuffer& out, std::int64_t& id, std::int64_t& rv);
  // One try of read; kReadAgain after a wait for the disk, the walk reset.
  int readOnce(bool forward, RecordBuffer& out, std::int64_t& id, std::int64_t& rv);
  static constexpr int kReadAgain = -1000;
  // Whether `field` is the first component after the fixed ones, a number.
  bool isFirstFree(int field) const;
  // Whether the sought value is still of the first free component.
  bool seeking() const;
  // The whole record at `id`, for a walk that selected only its key values.
  int readWhole(std::int64_t id, RecordBuffer& out, std::int64_t& rv);
  sql::Statement& statement(Mode mode);
  std::string buildSql(Mode mode) const;
  // The row test as the walk's statements ask it, of `n` key components.
  std::string rowTestSql(int n) const;
  // The conditions of the records after (or before) the key values and
  // record bound as parameters 1 to n + 1, the first `equalUpTo` components
  // left out.
  void appendAfter(std::vector<std::string>& where, bool forward, int equalUpTo) const;
  // The conditions of the key, range and limits, and their parameters.
  std::vector<std::string> rangeConditions() const;
  void bindRange(sql::Statement& s) const;
  void bindValue(sql::Statement& s, int index, int component, const KeyValue& v) const;
  void keepFixedValues();
  void finalizeStatements() override;
  // Notes the key values and position of the row in hand as where the walk
  // stands; `whole`: the row holds the whole record, else the key values.
  void standAt(sqlite3_stmt* row, std::int64_t id, bool whole);
  // One try of a read of the numbers taken, as readOnce.
  int readNumberOnce(RecordBuffer& out, std::int64_t& id, std::int64_t& rv);
  void leaveNumbers();

  const TableDef& def_;
  int key_ = 0;
  KeyDef order_;
  int fixed_ = 0;
  KeyTuple rangeValues_;
  const KeyDef* alsoLeaveOut_ = nullptr;
  bool limited_ = false;
  KeyValue low_;
  KeyValue high_;
  // Where the cursor stands: unbounded (the start), or between records by
  // key values: next reads records after (values, forwardAfter), previous
  // those at or before (values, backwardUpTo).
  bool bounded_ = false;
  KeyTuple values_;
  std::int64_t forwardAfter_ = 0;
  std::int64_t backwardUpTo_ = 0;
  std::string rowTest_;
  std::shared_ptr<const std::vector<std::int64_t>> rowTestSet_;
  // A seek in stored order under way: the next slice's first record number,
  // the last one to read, and the least match of each slice that had one.
  struct StoredSeek {
    bool begun = false;
    std::int64_t next = 0;
    std::int64_t last = 0;
    std::int64_t slice = 0;
    std::vector<std::int64_t> matches;
  };
  StoredSeek storedSeek_;
  // The records of `records` (a condition) after where the walk stands that
  // pass the row test, read in stored order, put in the key's order; their
  // key values too when `keys`.
  std::string storedMatchesSql(const std::string& records, bool keys) const;
  // Binds the walk's range, its place and the row test's set.
  void bindWalk(sql::Statement& s) const;
  int standBeforeLeastMatch();
  int soughtField_ = -1;  // none when negative
  std::int64_t sought_ = 0;
  // The statement being stepped, if any.
  sql::Statement* active_ = nullptr;
  bool activeForward_ = true;
  sql::Statement statements_[kModes];
  std::string statementSql_[kModes];  // what each statement was prepared from
  int generation_ = -1;
  std::uint64_t runs_ = 0;
  // The walk by numbers: the numbers taken, the place of the first one the
  // slice in progress reads (or the next slice), and of the one read last.
  bool byNumbers_ = false;
  std::vector<std::int64_t> numbers_;
  std::size_t sliceStart_ = 0;
  std::size_t nextNumber_ = 0;
  std::size_t readPlace_ = 0;
};

}  // namespace rt
