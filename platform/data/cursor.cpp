#include "platform/data/cursor.h"

#include <algorithm>
#include <limits>

#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"
#include "platform/data/table_sql.h"
#include "platform/data/table_status.h"
#include "platform/data/uncached_reads.h"

namespace rt {

using sql::Connection;
using sql::Statement;

Cursor::Cursor(const TableDef& def)
    : def_(def), order_(def.keys.empty() ? KeyDef{} : def.keys.front()) {
  Connection::get().track(this);
}

Cursor::~Cursor() {
  finalizeStatements();
  Connection::get().untrack(this);
}

void Cursor::resetStatement() {
  if (active_) active_->reset();
  active_ = nullptr;
  ++runs_;
}

void Cursor::finalizeStatements() {
  resetStatement();
  // Statements of the open connection wait there for the next walk of the
  // same SQL; those of an earlier connection are gone with it.
  Connection& c = Connection::get();
  const bool current = generation_ == c.generation();
  for (int mode = 0; mode < kModes; ++mode) {
    if (current && statements_[mode].valid()) {
      c.giveBackStatement(std::move(statementSql_[mode]), std::move(statements_[mode]));
    }
    statements_[mode] = Statement();
    statementSql_[mode].clear();
  }
}

namespace {

bool sameComponents(const std::vector<KeyComponent>& a, const std::vector<KeyComponent>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].field != b[i].field || a[i].descending != b[i].descending) return false;
  }
  return true;
}

}  // namespace

void Cursor::setKey(int key, std::vector<KeyComponent> appended) {
  KeyDef order = def_.keys[key];
  order.components.insert(order.components.end(), appended.begin(), appended.end());
  if (key != key_ || !sameComponents(order.components, order_.components)) {
    finalizeStatements();
    key_ = key;
    order_ = std::move(order);
  }
  setRange(0, nullptr);
}

void Cursor::setRange(int components, const char* record) {
  const int n = static_cast<int>(order_.components.size());
  components = components < 0 ? 0 : (components > n ? n : components);
  if (components != fixed_) finalizeStatements();
  fixed_ = components;
  rangeValues_.clear();
  if (fixed_ > 0) {
    rangeValues_ = valuesOf(record);
    rangeValues_.resize(fixed_);
  }
  toStart();
}

void Cursor::setRange(KeyTuple values) {
  const int n = static_cast<int>(order_.components.size());
  if (static_cast<int>(values.size()) > n) values.resize(n);
  if (static_cast<int>(values.size()) != fixed_) finalizeStatements();
  fixed_ = static_cast<int>(values.size());
  rangeValues_ = std::move(values);
  toStart();
}

void Cursor::alsoLeaveOut(const KeyDef* key) {
  if (key != alsoLeaveOut_) finalizeStatements();
  alsoLeaveOut_ = key;
  toStart();
}

void Cursor::setLimits(const KeyValue* low, const KeyValue* high) {
  const bool limited = low != nullptr && high != nullptr;
  if (limited != limited_) finalizeStatements();
  limited_ = limited;
  if (limited_) {
    low_ = *low;
    high_ = *high;
  }
  toStart();
}

void Cursor::setRowTest(std::string condition,
                        std::shared_ptr<const std::vector<std::int64_t>> set) {
  rowTestSet_ = std::move(set);
  storedSeek_ = {};
  if (condition == rowTest_) return;
  finalizeStatements();
  rowTest_ = std::move(condition);
}

bool Cursor::setSought(int field, std::optional<std::int64_t> value) {
  const int wanted = value && isFirstFree(field) ? field : -1;
  if (wanted != soughtField_) finalizeStatements();
  soughtField_ = wanted;
  sought_ = value.value_or(0);
  return wanted >= 0;
}

bool Cursor::isFirstFree(int field) const {
  return field >= 0 && fixed_ < static_cast<int>(order_.components.size()) &&
         order_.components[fixed_].field == field && !isTextField(def_.fields[field]);
}

bool Cursor::seeking() const { return soughtField_ >= 0 && isFirstFree(soughtField_); }

void Cursor::leaveNumbers() {
  byNumbers_ = false;
  std::vector<std::int64_t>().swap(numbers_);
}

void Cursor::toStart() {
  resetStatement();
  leaveNumbers();
  bounded_ = false;
  values_.clear();
}

void Cursor::keepFixedValues() {
  for (int i = 0; i < fixed_ && i < static_cast<int>(values_.size()); ++i)
    values_[i] = rangeValues_[i];
}

void Cursor::toValues(const char* record) {
  resetStatement();
  leaveNumbers();
  bounded_ = true;
  values_ = valuesOf(record);
  keepFixedValues();
  forwardAfter_ = 0;
  backwardUpTo_ = std::numeric_limits<std::int64_t>::max() - 1;
}

void Cursor::toRecord(const KeyTuple& values, std::int64_t id) {
  resetStatement();
  leaveNumbers();
  bounded_ = true;
  values_ = values;
  keepFixedValues();
  forwardAfter_ = id - 1;
  backwardUpTo_ = id;
}

KeyTuple Cursor::valuesOf(const char* record) const {
  KeyTuple t;
  for (const KeyComponent& c : order_.components) {
    const FieldDef& f = def_.fields[c.field];
    KeyValue v;
    if (isTextField(f)) {
      v.text = cp1252ToUtf8(clip(fieldText(f, record)));
    } else {
      v.number = fieldNumber(f, record);
    }
    t.push_back(std::move(v));
  }
  return t;
}

namespace {

std::string param(int i) { return "?" + std::to_string(i); }

}  // namespace

// Parameters: 1 to n the values to seek from, n + 1 the record, n + 2 on the
// fixed values, 2n + 3 and 2n + 4 the limits, 2n + 5 the sought value, 2n + 7
// the row test's set, 2n + 8 a slice's numbers.
std::vector<std::string> Cursor::rangeConditions() const {
  const KeyDef& key = order_;
  const int n = static_cast<int>(key.components.size());
  std::vector<std::string> where;
  if (std::string pred = sql::skipEmptyPredicate(def_, def_.keys[key_]); !pred.empty()) {
    where.push_back(pred);
  }
  if (alsoLeaveOut_ != nullptr) {
    if (std::string pred = sql::skipEmptyPredicate(def_, *alsoLeaveOut_); !pred.empty()) {
      where.push_back(pred);
    }
  }
  for (int i = 0; i < fixed_; ++i) {
    where.push_back(sql::componentExpr(def_, key, i) + " = " + param(n + 2 + i));
  }
  if (limited_ && fixed_ < n) {
    const std::string expr = sql::componentExpr(def_, key, fixed_);
    where.push_back(expr + " >= " + param(2 * n + 3) + " AND " + expr + " <= " + param(2 * n + 4));
  }
  return where;
}

void Cursor::bindValue(Statement& s, int index, int component, const KeyValue& v) const {
  if (isTextField(def_.fields[order_.components[component].field])) {
    s.bind(index, v.text);
  } else {
    s.bind(index, v.number);
  }
}

void Cursor::bindRange(Statement& s) const {
  const int n = static_cast<int>(order_.components.size());
  for (int i = 0; i < fixed_; ++i) bindValue(s, n + 2 + i, i, rangeValues_[i]);
  if (limited_ && fixed_ < n) {
    bindValue(s, 2 * n + 3, fixed_, low_);
    bindValue(s, 2 * n + 4, fixed_, high_);
  }
}

Count Cursor::failedCount(int sqliteResult) const {
  return uncounted(setSqliteError(sqliteResult, sqlite3_errmsg(Connection::get().db()), def_));
}

Count Cursor::count(std::int64_t most, const std::vector<std::string>& also) {
  Connection& c = Connection::get();
  if (!c.isOpen()) return uncounted(setTableError(error::FileNotOpen));
  std::string sql =
      (most >= 0 ? "SELECT 1 FROM " : "SELECT count(*) FROM ") + c.qualifiedName(def_);
  std::vector<std::string> where = rangeConditions();
  where.insert(where.end(), also.begin(), also.end());
  for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
  // A bounded count stops at its most: a long table is not walked whole.
  if (most >= 0) sql = "SELECT count(*) FROM (" + sql + " LIMIT " + std::to_string(most) + ")";
  Statement s(c.db(), sql);
  if (!s.valid()) return failedCount(s.prepareError());
  bindRange(s);
  const int rc = sql::firstStepGivingUp(s.get());
  if (rc != SQLITE_ROW) return failedCount(rc);
  return Count::of(sqlite3_column_int64(s.get(), 0));
}

void Cursor::appendAfter(std::vector<std::string>& where, bool forward, int equalUpTo) const {
  const KeyDef& key = order_;
  const int n = static_cast<int>(key.components.size());
  auto op = [&](int i, bool orEqual) {
    const bool greater = key.components[i].descending != forward;
    return std::string(greater ? " >" : " <") + (orEqual ? "= " : " ");
  };
  // A bound on the first free component lets SQLite seek in the index.
  if (fixed_ < n && equalUpTo == 0) {
    where.push_back(sql::componentExpr(def_, key, fixed_) + op(fixed_, true) + param(fixed_ + 1));
  }
  std::string after, equalSoFar;
  for (int i = equalUpTo; i <= n; ++i) {
    const std::string term = i < n ? sql::componentExpr(def_, key, i) + op(i, false) + param(i + 1)
                                   : std::string("_id") + (forward ? " > " : " < ") + param(n + 1);
    if (!after.empty()) after += " OR ";
    after += "(" + equalSoFar + term + ")";
    if (i < n) equalSoFar += sql::componentExpr(def_, key, i) + " = " + param(i + 1) + " AND ";
  }
  where.push_back("(" + after + ")");
}

Count Cursor::countInRuns(std::int64_t most, std::int64_t run,
                          const std::function<void()>& between) {
  Connection& c = Connection::get();
  if (!c.isOpen()) return uncounted(setTableError(error::FileNotOpen));
  if (run < 1) return Count::missing(Count::Is::Failed);
  const KeyDef& key = order_;
  const int n = static_cast<int>(key.components.size());
  // Only the key's values are selected: SQLite counts through the key's
  // index alone. Parameter 2n + 6 is the run's offset or length.
  std::string columns;
  for (const KeyComponent& k : key.components)
    columns += sql::quoteName(def_.fields[k.field].column) + ", ";
  columns += "_id";
  const std::string order =
      fixed_ == n ? std::string(" ORDER BY _id ASC") : sql::orderBy(def_, key, true);
  // From where the count stands, the records after it are those that share
  // its value of the key's first free component (few: that value's
  // duplicates), then those beyond that value, where the index is sought
  // directly: no condition is asked of each record passed over, as it would
  // be of the whole position.
  enum Part { kFromStart, kSameValue, kBeyond };
  const std::string firstFree = fixed_ < n ? sql::componentExpr(def_, key, fixed_) : std::string();
  auto select = [&](Part part) {
    std::vector<std::string> where = rangeConditions();
    if (part == kSameValue) {
      appendAfter(where, true, 0);
      if (fixed_ < n) where.push_back(firstFree + " = " + param(fixed_ + 1));
    } else if (part == kBeyond) {
      where.push_back(firstFree + (key.components[fixed_].descending ? " < " : " > ") +
                      param(fixed_ + 1));
    }
    std::string sql = "SELECT " + columns + " FROM " + c.qualifiedName(def_);
    for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
    return sql + order;
  };
  const std::string runLength = param(2 * n + 6);
  // The record a run's length on, and the records left when it has none.
  std::string reach[3], rest[3];
  for (const Part part : {kFromStart, kSameValue, kBeyond}) {
    if (part == kBeyond && fixed_ == n) break;
    reach[part] = select(part) + " LIMIT 1 OFFSET " + runLength + " - 1";
    rest[part] = "SELECT count(*) FROM (" + select(part) + " LIMIT " + runLength + ")";
  }
  KeyTuple at(static_cast<std::size_t>(n));
  std::int64_t atId = 0;
  bool after = false;
  std::int64_t counted = 0;
  // A statement of the run's length from where the count stands.
  auto bound = [&](const std::string& sql, std::int64_t length) {
    Statement s(c.db(), sql);
    if (!s.valid()) return s;
    bindRange(s);
    if (after) {
      for (int i = 0; i < n; ++i) bindValue(s, i + 1, i, at[static_cast<std::size_t>(i)]);
      s.bind(n + 1, atId);
    }
    s.bind(2 * n + 6, length);
    return s;
  };
  for (;;) {
    const std::int64_t length = most < 0 ? run : std::min(run, most - counted);
    if (length <= 0) return Count::of(counted);
    std::vector<Part> parts{kFromStart};
    if (after)
      parts = fixed_ < n ? std::vector<Part>{kSameValue, kBeyond} : std::vector<Part>{kSameValue};
    // The records of the parts before the one the run ends in.
    std::int64_t passed = 0;
    bool whole = false;
    for (const Part part : parts) {
      Statement s = bound(reach[part], length - passed);
      if (!s.valid()) return failedCount(s.prepareError());
      const int rc = sql::firstStepGivingUp(s.get());
      if (rc == SQLITE_ROW) {
        // A whole run: the count goes on after its last record.
        for (int i = 0; i < n; ++i) {
          KeyValue& v = at[static_cast<std::size_t>(i)];
          if (isTextField(def_.fields[key.components[i].field])) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), i));
            v.text.assign(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(s.get(), i)));
          } else {
            v.number = sqlite3_column_int64(s.get(), i);
          }
        }
        atId = sqlite3_column_int64(s.get(), n);
        whole = true;
        break;
      }
      if (rc != SQLITE_DONE) return failedCount(rc);
      s.reset();
      Statement left = bound(rest[part], length - passed);
      if (!left.valid()) return failedCount(left.prepareError());
      if (const int leftRc = sql::firstStepGivingUp(left.get()); leftRc != SQLITE_ROW)
        return failedCount(leftRc);
      passed += sqlite3_column_int64(left.get(), 0);
    }
    if (!whole) return Count::of(counted + passed);
    after = true;
    counted += length;
    if (most >= 0 && counted >= most) return Count::of(counted);
    if (between) between();
  }
}

std::string Cursor::rowTestSql(int n) const {
  // The set by its number: a named parameter would be numbered where it first
  // stands, in the selected columns, before the numbered ones it would then
  // share a number with.
  // Only a test with a set names it; any other may hold what a person typed
  // (a quoted pattern), which stays as typed.
  if (!rowTestSet_) return rowTest_;
  std::string test = rowTest_;
  const std::string named = ":set", numbered = param(2 * n + 7);
  for (std::size_t at = 0; (at = test.find(named, at)) != std::string::npos;
       at += numbered.size()) {
    test.replace(at, named.size(), numbered);
  }
  return test;
}

std::string Cursor::buildSql(Mode mode) const {
  const KeyDef& key = order_;
  const int n = static_cast<int>(key.components.size());
  const std::string test = rowTestSql(n);
  if (mode == kSlice) {
    // The slice's numbers, a JSON array bound as parameter 2n + 8, each
    // joined to its record in the order they were taken in: the numbers
    // lead the join, their place beside each record. A record gone or no
    // longer in the range, limits, row test or sought value is not read.
    std::vector<std::string> where = rangeConditions();
    if (!rowTest_.empty()) where.push_back("(" + test + ")");
    if (soughtField_ >= 0) {
      where.push_back(sql::quoteName(def_.fields[soughtField_].column) + " = " + param(2 * n + 5));
    }
    std::string sql =
        "SELECT " + sql::selectList(def_) +
        ", rt_place FROM (SELECT key AS rt_place, value AS rt_number FROM json_each(" +
        param(2 * n + 8) + ")) CROSS JOIN " + Connection::get().qualifiedName(def_) +
        " ON _id = rt_number";
    for (const std::string& w : where) sql += " AND " + w;
    return sql;
  }
  const bool forward = mode == kForwardAll || mode == kForwardFrom;
  std::vector<std::string> where = rangeConditions();
  // A sought value read from where the walk stands is read only while the
  // walk stands at that value (see read): the components up to it are
  // equal, and the walk goes on after the record among the later ones.
  const int equalUpTo = seeking() ? fixed_ + 1 : 0;
  if (mode == kForwardFrom || mode == kBackwardFrom) appendAfter(where, forward, equalUpTo);
  // With a row test the walk selects only the key values and the test's
  // answer, and SQLite passes over the rows that fail the test itself but
  // for one in every kPassOverRun, where the walk stands to let a long search
  // pause: no field or memo of a row passed over is loaded, and a row that
  // passes is read whole by its position.
  if (!rowTest_.empty()) {
    where.push_back("((" + test + ") OR rt_pass(" + std::to_string(kPassOverRun) + "))");
  }
  if (soughtField_ >= 0) {
    where.push_back(sql::quoteName(def_.fields[soughtField_].column) + " = " + param(2 * n + 5));
  }
  std::string columns = "_id";
  if (rowTest_.empty()) {
    columns = sql::selectList(def_);
  } else {
    for (const KeyComponent& c : key.components)
      columns += ", " + sql::quoteName(def_.fields[c.field].column);
    columns += ", (" + test + ")";
  }
  std::string sql = "SELECT " + columns + " FROM " + Connection::get().qualifiedName(def_);
  for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
  // With every component fixed only the record order is left to follow.
  if (fixed_ == n) return sql + (forward ? " ORDER BY _id ASC" : " ORDER BY _id DESC");
  return sql + sql::orderBy(def_, key, forward);
}

Statement& Cursor::statement(Mode mode) {
  Connection& c = Connection::get();
  if (generation_ != c.generation()) {
    for (Statement& s : statements_) s = Statement();
    active_ = nullptr;
    generation_ = c.generation();
  }
  Statement& s = statements_[mode];
  if (!s.valid()) {
    statementSql_[mode] = buildSql(mode);
    s = c.takeStatement(statementSql_[mode]);
  }
  return s;
}

int Cursor::read(bool forward, RecordBuffer& out, std::int64_t& id, std::int64_t& rv) {
  for (;;) {
    const int rc = readOnce(forward, out, id, rv);
    if (rc != kReadAgain) return rc;
  }
}

Count Cursor::takeNumbers() {
  Connection& c = Connection::get();
  toStart();
  if (!c.isOpen()) return uncounted(setTableError(error::FileNotOpen));
  const int n = static_cast<int>(order_.components.size());
  // Only the record numbers are selected in the key's order: SQLite reads
  // them from the key's index alone.
  std::string sql = "SELECT _id FROM " + c.qualifiedName(def_);
  const std::vector<std::string> where = rangeConditions();
  for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
  sql += fixed_ == n ? std::string(" ORDER BY _id ASC") : sql::orderBy(def_, order_, true);
  Statement s(c.db(), sql);
  if (!s.valid()) return failedCount(s.prepareError());
  bindRange(s);
  std::vector<std::int64_t> numbers;
  for (;;) {
    const int rc = sql::stepGivingUp(s.get());
    if (rc == SQLITE_ROW) {
      numbers.push_back(sqlite3_column_int64(s.get(), 0));
      continue;
    }
    // The page is in the file cache now: the numbers are taken again from
    // the first, as they stand then.
    if (sql::waitedForMissingRead(rc)) {
      numbers.clear();
      s.reset();
      continue;
    }
    if (rc != SQLITE_DONE) return failedCount(rc);
    break;
  }
  keepNumbers(std::move(numbers));
  return Count::of(static_cast<std::int64_t>(numbers_.size()));
}

void Cursor::toFirstNumber() {
  if (!byNumbers_) return toStart();
  resetStatement();
  sliceStart_ = nextNumber_ = readPlace_ = 0;
}

void Cursor::keepNumbers(std::vector<std::int64_t> numbers) {
  resetStatement();
  numbers_ = std::move(numbers);
  byNumbers_ = true;
  bounded_ = false;
  sliceStart_ = nextNumber_ = readPlace_ = 0;
}

void Cursor::readAgain(const KeyTuple& values, std::int64_t id) {
  if (!byNumbers_) return toRecord(values, id);
  resetStatement();
  nextNumber_ = readPlace_;
}

int Cursor::readNumberOnce(RecordBuffer& out, std::int64_t& id, std::int64_t& rv) {
  Connection& c = Connection::get();
  if (!active_ || !activeForward_ || generation_ != c.generation()) {
    resetStatement();
    if (nextNumber_ >= numbers_.size()) return setTableError(error::RecordNotAvailable);
    Statement& s = statement(kSlice);
    if (!s.valid()) return setSqliteError(s.prepareError(), sqlite3_errmsg(c.db()), def_);
    sqlite3_clear_bindings(s.get());
    const int n = static_cast<int>(order_.components.size());
    bindRange(s);
    if (soughtField_ >= 0) s.bind(2 * n + 5, sought_);
    if (rowTestSet_) {
      sqlite3_bind_pointer(s.get(), 2 * n + 7,
                           const_cast<std::vector<std::int64_t>*>(rowTestSet_.get()),
                           sql::kNumberSet, nullptr);
    }
    sliceStart_ = nextNumber_;
    const std::size_t end = std::min(numbers_.size(), sliceStart_ + kSliceRecords);
    std::string list = "[";
    for (std::size_t i = sliceStart_; i < end; ++i) {
      if (i > sliceStart_) list += ',';
      list += std::to_string(numbers_[i]);
    }
    s.bind(2 * n + 8, list + "]");
    active_ = &s;
    activeForward_ = true;
    ++runs_;
  }
  const int rc = sql::stepGivingUp(active_->get());
  // The slice starts again after the last record read.
  if (sql::waitedForMissingRead(rc)) return kReadAgain;
  if (rc == SQLITE_DONE) {
    // On to the next slice, if any.
    resetStatement();
    nextNumber_ = std::min(numbers_.size(), sliceStart_ + kSliceRecords);
    return kReadAgain;
  }
  if (rc != SQLITE_ROW) {
    resetStatement();
    return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
  }
  sqlite3_stmt* row = active_->get();
  id = sqlite3_column_int64(row, 0);
  rv = sqlite3_column_int64(row, 1);
  const int place = 2 + static_cast<int>(def_.fields.size() + def_.memos.size());
  readPlace_ = sliceStart_ + static_cast<std::size_t>(sqlite3_column_int64(row, place));
  nextNumber_ = readPlace_ + 1;
  standAt(row, id, true);
  sql::loadRow(row, 2, def_, out);
  return setTableError(error::NoError);
}

int Cursor::readOnce(bool forward, RecordBuffer& out, std::int64_t& id, std::int64_t& rv) {
  Connection& c = Connection::get();
  if (!c.isOpen()) return setTableError(error::FileNotOpen);
  if (byNumbers_) {
    if (forward) return readNumberOnce(out, id, rv);
    // Backward the walk goes on by its key from the record read last.
    resetStatement();
    leaveNumbers();
  }
  if (!active_ || activeForward_ != forward || generation_ != c.generation()) {
    resetStatement();
    bool from = bounded_;
    if (bounded_ && seeking() && values_[fixed_].number != sought_) {
      // Standing before the sought value, the walk reads its records from
      // their first; past it, there is none left.
      const bool towardGreater = order_.components[fixed_].descending != forward;
      const std::int64_t at = values_[fixed_].number;
      if (towardGreater ? at > sought_ : at < sought_) {
        return setTableError(error::RecordNotAvailable);
      }
      from = false;
    }
    const Mode mode =
        from ? (forward ? kForwardFrom : kBackwardFrom) : (forward ? kForwardAll : kBackwardAll);
    Statement& s = statement(mode);
    if (!s.valid()) {
      return setSqliteError(s.prepareError(), sqlite3_errmsg(c.db()), def_);
    }
    sqlite3_clear_bindings(s.get());
    const int n = static_cast<int>(order_.components.size());
    bindRange(s);
    if (from) {
      for (int i = 0; i < n; ++i) bindValue(s, i + 1, i, values_[i]);
      s.bind(n + 1, forward ? forwardAfter_ : backwardUpTo_ + 1);
    }
    if (soughtField_ >= 0) s.bind(2 * n + 5, sought_);
    if (rowTestSet_) {
      sqlite3_bind_pointer(s.get(), 2 * n + 7,
                           const_cast<std::vector<std::int64_t>*>(rowTestSet_.get()),
                           sql::kNumberSet, nullptr);
    }
    active_ = &s;
    activeForward_ = forward;
    ++runs_;
  }
  const int rc = sql::stepGivingUp(active_->get());
  // A page the step gave up on is in the file cache now, and every walk was
  // reset: this one seeks again from its last key.
  if (sql::waitedForMissingRead(rc)) return kReadAgain;
  if (rc != SQLITE_ROW) {
    resetStatement();
    if (rc == SQLITE_DONE) return setTableError(error::RecordNotAvailable);
    return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
  }
  sqlite3_stmt* row = active_->get();
  id = sqlite3_column_int64(row, 0);
  standAt(row, id, rowTest_.empty());
  if (!rowTest_.empty()) {
    // A row that fails the test is where the walk stands after passing over
    // many.
    const int test = 1 + static_cast<int>(order_.components.size());
    if (sqlite3_column_int(row, test) == 0) return kStillLooking;
    return readWhole(id, out, rv);
  }
  rv = sqlite3_column_int64(row, 1);
  sql::loadRow(row, 2, def_, out);
  return setTableError(error::NoError);
}

int Cursor::readWhole(std::int64_t id, RecordBuffer& out, std::int64_t& rv) {
  Connection& c = Connection::get();
  sqlite3_stmt* s = nullptr;
  const int rc = sql::firstStepGivingUp(
      [&c, this, id] {
        Statement& kept = c.cached(sql::tableSql(def_).byId);
        kept.bind(1, id);
        return kept.get();
      },
      s);
  if (rc == SQLITE_ROW) {
    rv = sqlite3_column_int64(s, 1);
    sql::loadRow(s, 2, def_, out);
  }
  sqlite3_reset(s);
  if (rc == SQLITE_ROW) return setTableError(error::NoError);
  resetStatement();
  if (rc == SQLITE_DONE) return setTableError(error::RecordNotAvailable);
  return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
}

void Cursor::standAt(sqlite3_stmt* row, std::int64_t id, bool whole) {
  const KeyDef& key = order_;
  values_.resize(key.components.size());
  for (std::size_t i = 0; i < key.components.size(); ++i) {
    const int col = whole ? 2 + key.components[i].field : 1 + static_cast<int>(i);
    if (isTextField(def_.fields[key.components[i].field])) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, col));
      values_[i].text.assign(p ? p : "", sqlite3_column_bytes(row, col));
    } else {
      values_[i].number = sqlite3_column_int64(row, col);
    }
  }
  bounded_ = true;
  forwardAfter_ = id;
  backwardUpTo_ = id - 1;
}

int Cursor::next(RecordBuffer& out, std::int64_t& id, std::int64_t& rv) {
  return read(true, out, id, rv);
}

int Cursor::previous(RecordBuffer& out, std::int64_t& id, std::int64_t& rv) {
  return read(false, out, id, rv);
}

// Parameters as the walk's (see rangeConditions). NOT INDEXED: the records
// are read in stored order, as SQLite reads a table it counts, not sought
// one by one through the key's index; only those that pass are put in order.
std::string Cursor::storedMatchesSql(const std::string& records, bool keys) const {
  const int n = static_cast<int>(order_.components.size());
  std::vector<std::string> where{records};
  for (std::string& c : rangeConditions()) where.push_back(std::move(c));
  if (bounded_) appendAfter(where, true, 0);
  where.push_back("(" + rowTestSql(n) + ")");
  std::string sql = "SELECT _id";
  if (keys) {
    for (const KeyComponent& k : order_.components)
      sql += ", " + sql::quoteName(def_.fields[k.field].column);
  }
  sql += " FROM " + Connection::get().qualifiedName(def_) + " NOT INDEXED";
  for (std::size_t i = 0; i < where.size(); ++i) sql += (i ? " AND " : " WHERE ") + where[i];
  return sql + sql::orderBy(def_, order_, true);
}

void Cursor::bindWalk(Statement& s) const {
  const int n = static_cast<int>(order_.components.size());
  bindRange(s);
  if (bounded_) {
    for (int i = 0; i < n; ++i) bindValue(s, i + 1, i, values_[i]);
    s.bind(n + 1, forwardAfter_);
  }
  if (rowTestSet_) {
    sqlite3_bind_pointer(s.get(), 2 * n + 7,
                         const_cast<std::vector<std::int64_t>*>(rowTestSet_.get()), sql::kNumberSet,
                         nullptr);
  }
}

int Cursor::seekMatchInStoredOrder(std::int64_t slice) {
  using Clock = std::chrono::steady_clock;
  Connection& c = Connection::get();
  if (!c.isOpen()) return setTableError(error::FileNotOpen);
  if (rowTest_.empty()) return setTableError(error::NoError);
  StoredSeek& seek = storedSeek_;
  if (!seek.begun) {
    Statement highest(c.db(), "SELECT max(_id) FROM " + c.qualifiedName(def_));
    if (!highest.valid())
      return setSqliteError(highest.prepareError(), sqlite3_errmsg(c.db()), def_);
    const int rc = sql::firstStepGivingUp(highest.get());
    if (rc != SQLITE_ROW) return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
    seek = {true, 1, sqlite3_column_int64(highest.get(), 0), std::max<std::int64_t>(slice, 1), {}};
  }
  if (seek.next > seek.last) return standBeforeLeastMatch();
  // Parameters 2n + 8 and 2n + 9: the slice's first and last record numbers.
  const int n = static_cast<int>(order_.components.size());
  Statement s(c.db(), storedMatchesSql(
                          "_id BETWEEN " + param(2 * n + 8) + " AND " + param(2 * n + 9), false) +
                          " LIMIT 1");
  if (!s.valid()) return setSqliteError(s.prepareError(), sqlite3_errmsg(c.db()), def_);
  bindWalk(s);
  const std::int64_t end = seek.next + std::min(seek.slice, seek.last - seek.next);
  s.bind(2 * n + 8, seek.next);
  s.bind(2 * n + 9, end);
  const auto began = Clock::now();
  const int rc = sql::firstStepGivingUp(s.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
  if (rc == SQLITE_ROW) seek.matches.push_back(sqlite3_column_int64(s.get(), 0));
  seek.next = end + 1;
  // The next slice's length, from how long this one took: twice as long
  // at most, and shorter in proportion when it took too long.
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  const auto wanted = std::chrono::microseconds(kStoredSliceTime);
  if (took * 2 < wanted) {
    seek.slice *= 2;
  } else if (took > wanted) {
    seek.slice = std::max<std::int64_t>(256, seek.slice * wanted.count() / took.count());
  }
  if (seek.next > seek.last) return standBeforeLeastMatch();
  return kStillLooking;
}

int Cursor::standBeforeLeastMatch() {
  Connection& c = Connection::get();
  const std::vector<std::int64_t> matches = std::move(storedSeek_.matches);
  storedSeek_ = {};
  if (matches.empty()) return setTableError(error::RecordNotAvailable);
  std::string records = "_id IN (";
  for (std::size_t i = 0; i < matches.size(); ++i)
    records += (i ? ", " : "") + std::to_string(matches[i]);
  Statement s(c.db(), storedMatchesSql(records + ")", true));
  if (!s.valid()) return setSqliteError(s.prepareError(), sqlite3_errmsg(c.db()), def_);
  bindWalk(s);
  int rc = sql::firstStepGivingUp(s.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
  // A match saved meanwhile so that it no longer passes (or gone) may have
  // hidden another of its slice: the walk then goes on in the key's order
  // from where it stood.
  const bool wasBounded = bounded_;
  KeyTuple wasAt = values_;
  const std::int64_t wasAfter = forwardAfter_, wasUpTo = backwardUpTo_;
  std::size_t still = 0;
  for (; rc == SQLITE_ROW; rc = s.step(), ++still) {
    if (still > 0) continue;
    // The row's columns are a walk's with a row test: the record number,
    // then the key's values. The walk stands just before it: next reads it.
    const std::int64_t least = sqlite3_column_int64(s.get(), 0);
    standAt(s.get(), least, false);
    forwardAfter_ = least - 1;
    backwardUpTo_ = least;
  }
  if (rc != SQLITE_DONE || still != matches.size()) {
    bounded_ = wasBounded;
    values_ = std::move(wasAt);
    forwardAfter_ = wasAfter;
    backwardUpTo_ = wasUpTo;
    if (rc != SQLITE_DONE) return setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
  }
  resetStatement();
  return setTableError(error::NoError);
}

}  // namespace rt
