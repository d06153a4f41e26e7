#include "platform/data/table.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/base/logical_threads.h"
#include "platform/data/connection.h"
#include "platform/data/cursor.h"
#include "platform/data/database.h"
#include "platform/data/structure_versions.h"
#include "platform/data/table_sql.h"
#include "platform/data/table_status.h"
#include "platform/data/uncached_reads.h"

namespace rt {

using sql::Connection;
using sql::Statement;
using sql::tableSql;

namespace {

using ThreadTables = std::map<const TableDef*, std::unique_ptr<Table>>;

std::map<ThreadNumber, ThreadTables>& allTables() {
  static std::map<ThreadNumber, ThreadTables> tables;
  static bool hooked = [] {
    addThreadHooks(
        ThreadLayer::TableFiles, [](ThreadNumber) {}, [](ThreadNumber n) { allTables().erase(n); });
    return true;
  }();
  (void)hooked;
  return tables;
}

int sqliteFailure(const TableDef& def, int rc) {
  const std::string message = sqlite3_errmsg(Connection::get().db());
  // A write a full disk or the device failed was undone by SQLite.
  if ((rc & 0xFF) == SQLITE_FULL || (rc & 0xFF) == SQLITE_IOERR) {
    Connection::get().forgetCachedPages();
  }
  return setSqliteError(rc, message, def);
}

// The highest number ever given under a key whose numbers are never reused
// is kept in its file's sequence table, beside the tables' own sequences, in
// a row named after the table and the key: it goes wherever the file goes
// (a backup, a copy), and a program that does not know the row leaves it.
std::string sequenceTable(const TableDef& def) {
  return Connection::get().schemaOf(*def.storage().file) + ".sqlite_sequence";
}

std::string sequenceRow(const TableDef& def, const KeyDef& key) {
  return def.storage().storageName + ":" + key.name;
}

// The number kept for the key; 0 when none is.
std::int64_t numberGiven(const TableDef& def, const KeyDef& key) {
  Statement s(Connection::get().db(),
              "SELECT max(seq) FROM " + sequenceTable(def) + " WHERE name = ?1");
  if (!s.valid()) return 0;
  s.bind(1, sequenceRow(def, key));
  return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
}

// Keeps the numbers the record holds under such keys as given (a lower one
// than kept changes nothing): 0, or SQLite's result.
int keepNumbersGiven(const TableDef& def, const char* record) {
  Connection& c = Connection::get();
  for (const KeyDef& key : def.keys) {
    if (!key.numbersNeverReused) continue;
    const std::int64_t number = fieldNumber(def.fields[key.components[0].field], record);
    const std::string table = sequenceTable(def);
    for (const std::string& sql :
         {"UPDATE " + table + " SET seq = ?2 WHERE name = ?1 AND seq < ?2",
          "INSERT INTO " + table + " (name, seq) SELECT ?1, ?2 WHERE NOT EXISTS (SELECT 1 FROM " +
              table + " WHERE name = ?1)"}) {
      Statement s(c.db(), sql);
      if (!s.valid()) return s.prepareError();
      s.bind(1, sequenceRow(def, key));
      s.bind(2, number);
      if (const int rc = s.step(); rc != SQLITE_DONE) return rc;
    }
  }
  return SQLITE_OK;
}

bool keepsNumbersGiven(const TableDef& def) {
  for (const KeyDef& key : def.keys) {
    if (key.numbersNeverReused) return true;
  }
  return false;
}

// Runs `write` (0, or the runtime's error of its step that failed) as one
// write: a transaction of its own when none is open (begun without waiting:
// another workstation's lock answers 32 with nothing stored), a part of the
// caller's otherwise, undone alone when it fails. So a write of two
// statements is never left half stored, nor answered held once stored.
template <class Write>
int asOneWrite(Write write) {
  const bool own = !Connection::get().inTransaction();
  if (const int e = own ? beginTransaction() : beginTransactionPart()) return e;
  if (const int e = write()) {
    // The failure's own status (the driver's text, the duplicate key) stays.
    if (own) {
      rollbackTransaction();
    } else {
      undoTransactionPart();
    }
    return e;
  }
  return own ? commitTransaction() : keepTransactionPart();
}

}  // namespace

Table& table(const TableDef& def) {
  auto& own = allTables()[currentThreadNumber()];
  auto it = own.find(&def);
  if (it == own.end()) it = own.emplace(&def, std::make_unique<Table>(def)).first;
  return *it->second;
}

Table::Table(const TableDef& def)
    : def_(def), buffer_(def.newBuffer()), cursor_(std::make_unique<Cursor>(def)) {}

Table::~Table() = default;

int Table::open() {
  // A failure the storage check set already keeps its driver's words.
  if (const int error = ensureTableStorage(def_))
    return errorCode() == error ? error : setTableError(error);
  // Uses counted on an earlier connection ended with it.
  const int generation = Connection::get().generation();
  if (openedIn_ != generation) opens_ = 0;
  openedIn_ = generation;
  ++opens_;
  return setTableError(error::NoError);
}

bool Table::isOpen() const {
  const Connection& c = Connection::get();
  return opens_ > 0 && c.isOpen() && openedIn_ == c.generation();
}

void Table::close() {
  if (opens_ > 0) --opens_;
}

int Table::usable() {
  if (!isOpen()) return setTableError(error::FileNotOpen);
  return error::NoError;
}

int Table::writable() {
  if (const int e = usable()) return e;
  return sql::refuseWriteInEndedTransaction();
}

void Table::clear() {
  clearRecord(def_, *buffer_);
  id_ = rv_ = 0;
}

namespace {

// A lookup of one record: `bound` hands out its statement ready, bound
// again each time, since another logical thread may use the same kept
// statement while this one waits for a page read from the disk.
template <typename Bound>
int readOne(Bound bound, const TableDef& def, RecordBuffer& buffer, std::int64_t& id,
            std::int64_t& rv) {
  sqlite3_stmt* s = nullptr;
  const int rc = sql::firstStepGivingUp([&bound] { return bound().get(); }, s);
  if (rc == SQLITE_ROW) {
    id = sqlite3_column_int64(s, 0);
    rv = sqlite3_column_int64(s, 1);
    sql::loadRow(s, 2, def, buffer);
  }
  sqlite3_reset(s);
  if (rc == SQLITE_ROW) return setTableError(error::NoError);
  if (rc == SQLITE_DONE) return setTableError(error::RecordNotFound);
  return sqliteFailure(def, rc);
}

// The record at `id`, through the kept statement.
Statement& boundById(const TableDef& def, std::int64_t id) {
  Statement& s = Connection::get().cached(tableSql(def).byId);
  s.bind(1, id);
  return s;
}

bool keyIsEmpty(const TableDef& def, const KeyDef& key, const char* record) {
  for (const KeyComponent& c : key.components) {
    if (!fieldIsEmpty(def.fields[c.field], record)) return false;
  }
  return true;
}

}  // namespace

Fetch Table::fetch(int key) {
  if (int e = usable()) return fetchOf(e);
  const KeyDef& k = def_.keys.at(key);
  if (k.skipEmpty && keyIsEmpty(def_, k, record())) {
    return fetchOf(setTableError(error::RecordNotFound));
  }
  const auto bound = [&]() -> Statement& {
    Statement& s = Connection::get().cached(tableSql(def_).fetchByKey[key]);
    for (std::size_t i = 0; i < k.components.size(); ++i) {
      sql::bindKeyValue(s, static_cast<int>(i + 1), def_.fields[k.components[i].field], record());
    }
    return s;
  };
  return fetchOf(readOne(bound, def_, *buffer_, id_, rv_));
}

Fetch Table::fetchPosition(std::int64_t position) {
  if (int e = usable()) return fetchOf(e);
  const auto bound = [&]() -> Statement& { return boundById(def_, position); };
  return fetchOf(readOne(bound, def_, *buffer_, id_, rv_));
}

void Table::setToStart(int key) { cursor_->setKey(key); }

void Table::setFromBuffer(int key) {
  cursor_->setKey(key);
  cursor_->toValues(record());
}

void Table::setRange(int components) { cursor_->setRange(components, record()); }

int Table::reset(int key, std::int64_t position) {
  if (fetchPosition(position) != Fetch::Found) return errorCode();
  cursor_->setKey(key);
  cursor_->toRecord(cursor_->valuesOf(record()), position);
  return error::NoError;
}

Step Table::next() {
  if (int e = usable()) return stepOf(e);
  return stepOf(cursor_->next(*buffer_, id_, rv_));
}

Step Table::previous() {
  if (int e = usable()) return stepOf(e);
  return stepOf(cursor_->previous(*buffer_, id_, rv_));
}

Count Table::records() {
  if (const int e = usable()) return uncounted(e);
  Statement& s = Connection::get().cached(tableSql(def_).count);
  const int rc = s.step();
  const std::int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
  s.reset();
  if (rc != SQLITE_ROW) return uncounted(sqliteFailure(def_, rc));
  setTableError(error::NoError);
  return Count::of(n);
}

namespace {

void bindRecord(Statement& s, const TableDef& def, RecordBuffer& buffer) {
  int i = 1;
  for (const FieldDef& f : def.fields) sql::bindField(s, i++, f, buffer.record());
  for (std::size_t m = 0; m < def.memos.size(); ++m) {
    sql::bindMemo(s, i++, buffer.memo(static_cast<int>(m)));
  }
}

// A memo longer than its limit is refused whole (SQLite's "too big"):
// stored cut, nobody would see what was lost. 0 when every memo fits.
int refuseLongMemo(const TableDef& def, RecordBuffer& buffer) {
  for (std::size_t m = 0; m < def.memos.size(); ++m) {
    const MemoDef& memo = def.memos[m];
    const std::size_t length = buffer.memo(static_cast<int>(m)).size();
    if (memo.maxLength > 0 && length > static_cast<std::size_t>(memo.maxLength)) {
      return setSqliteError(SQLITE_TOOBIG, "el memo " + def.prefix + ":" + memo.name + " tiene " +
                                               std::to_string(length) + " caracteres y admite " +
                                               std::to_string(memo.maxLength));
    }
  }
  return error::NoError;
}

}  // namespace

// Which unique key the record in the buffer repeats: the first in declared order.
int Table::duplicateKey(int sqliteResult) {
  const std::string detail = sqlite3_errmsg(Connection::get().db());
  for (std::size_t k = 0; k < def_.keys.size(); ++k) {
    if (!def_.keys[k].unique()) continue;
    if (otherHasKey(static_cast<int>(k)))
      return setTableError(error::DuplicateKey, static_cast<int>(k));
  }
  return setSqliteError(sqliteResult, detail, def_);
}

bool Table::otherHasKey(int key) {
  if (usable()) return false;
  const KeyDef& k = def_.keys.at(key);
  if (k.skipEmpty && keyIsEmpty(def_, k, record())) return false;
  Statement& s = Connection::get().cached(tableSql(def_).otherWithKey[key]);
  for (std::size_t i = 0; i < k.components.size(); ++i) {
    sql::bindKeyValue(s, static_cast<int>(i + 1), def_.fields[k.components[i].field], record());
  }
  s.bind(static_cast<int>(k.components.size() + 1), id_);
  const bool found = s.step() == SQLITE_ROW;
  s.reset();
  return found;
}

int Table::add() {
  if (int e = writable()) return e;
  if (int e = refuseLongMemo(def_, *buffer_)) return e;
  Connection::get().resetCursors();
  const std::int64_t keptId = id_;
  const std::int64_t keptRv = rv_;
  // A record of a table that keeps the numbers it gave is stored with its
  // number kept, or not at all.
  const int result = keepsNumbersGiven(def_) ? asOneWrite([this] {
    if (const int e = insert()) return e;
    const int kept = keepNumbersGiven(def_, record());
    return kept == SQLITE_OK ? error::NoError : sqliteFailure(def_, kept);
  })
                                             : insert();
  if (result != error::NoError) {
    id_ = keptId;
    rv_ = keptRv;
  }
  return result;
}

int Table::insert() {
  Connection& c = Connection::get();
  Statement& s = c.cached(tableSql(def_).insert);
  bindRecord(s, def_, *buffer_);
  const int rc = s.step();
  s.reset();
  if (rc != SQLITE_DONE) {
    const std::int64_t keep = id_;
    id_ = 0;
    const int code = (rc & 0xFF) == SQLITE_CONSTRAINT ? duplicateKey(rc) : sqliteFailure(def_, rc);
    id_ = keep;
    return code;
  }
  id_ = sqlite3_last_insert_rowid(c.db());
  rv_ = 1;
  return setTableError(error::NoError);
}

int Table::addNumbered() {
  if (int e = writable()) return e;
  Connection& c = Connection::get();
  const bool ownTransaction = !c.inTransaction();
  if (ownTransaction) {
    if (int e = beginTransaction()) return e;
  }
  const sql::TableSql& t = tableSql(def_);
  int result = error::NoError;
  for (std::size_t k = 0; k < def_.keys.size() && result == error::NoError; ++k) {
    const KeyDef& key = def_.keys[k];
    if (key.autoNumbered <= 0) continue;
    Statement& s = c.cached(t.highestNumber[k]);
    for (int i = 0; i + 1 < key.autoNumbered; ++i) {
      sql::bindKeyValue(s, i + 1, def_.fields[key.components[i].field], record());
    }
    const int rc = s.step();
    std::int64_t highest = rc == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
    s.reset();
    if (key.numbersNeverReused) highest = std::max(highest, numberGiven(def_, key));
    const FieldDef& numbered = def_.fields[key.components[key.autoNumbered - 1].field];
    if (rc != SQLITE_ROW) {
      result = setSqliteError(rc, sqlite3_errmsg(c.db()), def_);
    } else if (highest + 1 > largestNumber(numbered)) {
      // The field cannot hold the next number: storing it would wrap to 0
      // (or a negative code) and give the key a number that means "none".
      result = setTableError(error::KeyUnavailable);
    } else {
      setFieldNumber(numbered, record(), highest + 1);
    }
  }
  if (result == error::NoError) result = add();
  if (!ownTransaction) return result;
  if (result != error::NoError) {
    // The failure's own status (the driver's text, the duplicate key) stays.
    rollbackTransaction();
    id_ = 0;
    return result;
  }
  return commitTransaction();
}

// The write touched nothing: the record changed or went since it was read.
int Table::changed() {
  const std::int64_t id = id_;
  const auto bound = [&]() -> Statement& { return boundById(def_, id); };
  auto stored = def_.newBuffer();
  std::int64_t storedId = 0, storedRv = 0;
  if (readOne(bound, def_, *stored, storedId, storedRv) == error::NoError) {
    // What is stored now is shown again.
    copyRecord(def_, *stored, *buffer_);
    rv_ = storedRv;
    return setTableError(error::RecordChanged);
  }
  return setTableError(error::RecordNotFound);
}

int Table::put() {
  if (int e = writable()) return e;
  if (id_ == 0) return setTableError(error::RecordNotAvailable);
  if (int e = refuseLongMemo(def_, *buffer_)) return e;
  Connection& c = Connection::get();
  c.resetCursors();
  const sql::TableSql& t = tableSql(def_);
  Statement& s = c.cached(t.update);
  bindRecord(s, def_, *buffer_);
  const int n = static_cast<int>(def_.fields.size() + def_.memos.size());
  s.bind(n + 1, id_);
  s.bind(n + 2, rv_);
  const int rc = s.step();
  s.reset();
  if (rc != SQLITE_DONE) {
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? duplicateKey(rc) : sqliteFailure(def_, rc);
  }
  if (sqlite3_changes(c.db()) == 0) return changed();
  ++rv_;
  return setTableError(error::NoError);
}

int Table::remove() {
  if (int e = writable()) return e;
  if (id_ == 0) return setTableError(error::RecordNotAvailable);
  Connection::get().resetCursors();
  // A record an earlier program numbered leaves its number kept as well, in
  // the removal's own transaction.
  const int result = keepsNumbersGiven(def_) ? asOneWrite([this] {
    if (const int kept = keepNumbersGiven(def_, record()); kept != SQLITE_OK) {
      return sqliteFailure(def_, kept);
    }
    return erase();
  })
                                             : erase();
  if (result == error::NoError) id_ = rv_ = 0;
  return result;
}

int Table::erase() {
  Connection& c = Connection::get();
  Statement& s = c.cached(tableSql(def_).remove);
  s.bind(1, id_);
  s.bind(2, rv_);
  const int rc = s.step();
  s.reset();
  if (rc != SQLITE_DONE) return sqliteFailure(def_, rc);
  if (sqlite3_changes(c.db()) == 0) return changed();
  return setTableError(error::NoError);
}

namespace {

// A change over a stretch of a key may pass over every page of the table
// once. Through the cache the walks keep it would hold as many pages as that
// cache takes (tens of MiB) for nothing, at a start before any window shows:
// it runs with SQLite's own default cache instead, as an UPDATE by SQLite
// alone does, and the walks' cache is set back after it.
int stepWithSmallCache(Statement& s, const std::string& schema) {
  constexpr int kStatementCacheKiB = 2000;  // SQLite's default
  Connection& c = Connection::get();
  Statement size(c.db(), "PRAGMA " + schema + ".cache_size");
  const std::int64_t kept =
      size.valid() && size.step() == SQLITE_ROW ? sqlite3_column_int64(size.get(), 0) : 0;
  // The connection gives its caches in KiB (negative numbers).
  const bool bounded =
      kept < -kStatementCacheKiB && c.exec("PRAGMA " + schema + ".cache_size = -" +
                                           std::to_string(kStatementCacheKiB)) == SQLITE_OK;
  const int rc = s.step();
  if (bounded) c.exec("PRAGMA " + schema + ".cache_size = " + std::to_string(kept));
  return rc;
}

}  // namespace

int Table::putFieldInRange(int field, std::int64_t value, int key, int components,
                           const std::vector<int>& alsoInKeys) {
  if (int e = writable()) return e;
  const FieldDef& target = def_.fields[field];
  const KeyDef& range = def_.keys[key];
  if (isTextField(target) || components < 0 ||
      components > static_cast<int>(range.components.size())) {
    return setTableError(error::BadRecordDeclaration);
  }
  // The stretch's conditions; `throughKey` false keeps SQLite from reading
  // them through the key's index.
  auto conditions = [&](bool throughKey) {
    std::vector<std::string> where;
    for (int i = 0; i < components; ++i) {
      where.push_back((throughKey ? "" : "+") + sql::componentExpr(def_, range, i) + " = ?" +
                      std::to_string(i + 2));
    }
    std::vector<int> keys{key};
    keys.insert(keys.end(), alsoInKeys.begin(), alsoInKeys.end());
    for (int k : keys) {
      if (std::string pred = sql::skipEmptyPredicate(def_, def_.keys[k]); !pred.empty())
        where.push_back(pred);
    }
    std::string text;
    for (std::size_t i = 0; i < where.size(); ++i) text += (i ? " AND " : " WHERE ") + where[i];
    return text;
  };
  auto bindStretch = [&](Statement& s) {
    for (int i = 0; i < components; ++i) {
      sql::bindKeyValue(s, i + 2, def_.fields[range.components[i].field], record());
    }
  };
  Connection& c = Connection::get();
  c.resetCursors();
  // Through the key SQLite lists every record it changes before changing
  // any, the list in memory (about 8 bytes a record); over a stretch of more
  // than kListedMost records it passes over the table once instead, changing
  // each record as it reads it, so the memory the change takes stays the
  // same at any size of the stretch.
  constexpr int kListedMost = 16384;
  Statement count(c.db(), "SELECT count(*) FROM (SELECT 1 FROM " + tableSql(def_).name +
                              conditions(true) + " LIMIT " + std::to_string(kListedMost) + ")");
  if (!count.valid()) return setSqliteError(count.prepareError(), sqlite3_errmsg(c.db()), def_);
  bindStretch(count);
  if (const int rc = count.step(); rc != SQLITE_ROW) return sqliteFailure(def_, rc);
  const std::int64_t listed = sqlite3_column_int64(count.get(), 0);
  if (listed == 0) return setTableError(error::NoError);
  Statement s(c.db(), "UPDATE " + tableSql(def_).name + " SET _rv = _rv + 1, " +
                          sql::quoteName(target.column) + " = ?1" +
                          conditions(listed < kListedMost));
  if (!s.valid()) return setSqliteError(s.prepareError(), sqlite3_errmsg(c.db()), def_);
  s.bind(1, value);
  bindStretch(s);
  const int rc = stepWithSmallCache(s, c.schemaOf(*def_.storage().file));
  if (rc != SQLITE_DONE) {
    return (rc & 0xFF) == SQLITE_CONSTRAINT ? duplicateKey(rc) : sqliteFailure(def_, rc);
  }
  return setTableError(error::NoError);
}

}  // namespace rt
