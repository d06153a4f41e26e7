/*
 * Builds the SQL text that a table's operations run, and caches it per definition. Each key
 * becomes an index, an ORDER BY and an equality condition. Their text columns carry the rt_case or
 * rt_nocase collation, so the queries compare the way the index does. A key that skips empty
 * values adds the same OR predicate to both its index and its queries. tableSql builds the whole
 * statement set once per TableDef address, so the text keeps the qualified name seen on first use
 * until forgetTableSql clears the cache.
 */
#include "platform/data/table_sql.h"

#include <map>

#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"
#include "platform/data/record_buffer.h"

namespace rt::sql {

// The collation follows the key, not the field: the same text column compares without case in a
// case-insensitive key and with case elsewhere. Numeric fields get no collation.
std::string componentExpr(const TableDef& def, const KeyDef& key, int component) {
  const FieldDef& f = def.fields[key.components[component].field];
  std::string expr = quoteName(f.column);
  if (isTextField(f)) expr += key.caseInsensitive ? " COLLATE rt_nocase" : " COLLATE rt_case";
  return expr;
}

// A record counts when any component is non-empty. For a text and a numeric component this gives
// the two columns compared with <> '' and <> 0, joined by OR inside parentheses. The result is
// empty when the key skips nothing.
std::string skipEmptyPredicate(const TableDef& def, const KeyDef& key) {
  if (!key.skipEmpty) return {};
  std::string out = "(";
  for (std::size_t i = 0; i < key.components.size(); ++i) {
    const FieldDef& f = def.fields[key.components[i].field];
    if (i) out += " OR ";
    out += quoteName(f.column) + (isTextField(f) ? " <> ''" : " <> 0");
  }
  return out + ")";
}

// The name comes from the shared storage, so a second cursor's keys name the same index as its
// base.
std::string indexName(const TableDef& def, const KeyDef& key) {
  return def.storage().storageName + "_" + key.name;
}

// AUTOINCREMENT keeps _id positions from being reused. _rv starts at 1 and is the version that
// update and delete check. Every column is NOT NULL with an empty default: text fields as TEXT,
// all others as INTEGER. Memos come after the fields.
std::string createTableSql(const TableDef& def, const std::string& schema,
                           const std::string& name) {
  std::string sql = "CREATE TABLE " + schema + "." + quoteName(name) +
                    " (_id INTEGER PRIMARY KEY AUTOINCREMENT, _rv INTEGER NOT NULL DEFAULT 1";
  for (const FieldDef& f : def.fields) {
    sql += ", " + quoteName(f.column) +
           (isTextField(f) ? " TEXT NOT NULL DEFAULT ''" : " INTEGER NOT NULL DEFAULT 0");
  }
  for (const MemoDef& m : def.memos) sql += ", " + quoteName(m.name) + " TEXT NOT NULL DEFAULT ''";
  return sql + ")";
}

// IF NOT EXISTS lets this run on every open. The skip-empty predicate makes the index partial,
// which is why the queries repeat that same predicate.
std::string createIndexSql(const TableDef& def, const KeyDef& key, const std::string& schema) {
  std::string sql = std::string("CREATE ") + (key.unique() ? "UNIQUE " : "") +
                    "INDEX IF NOT EXISTS " + schema + "." + quoteName(indexName(def, key)) +
                    " ON " + quoteName(def.storage().storageName) + " (";
  for (std::size_t i = 0; i < key.components.size(); ++i) {
    if (i) sql += ", ";
    sql += componentExpr(def, key, static_cast<int>(i));
    if (key.components[i].descending) sql += " DESC";
  }
  sql += ")";
  const std::string pred = skipEmptyPredicate(def, key);
  if (!pred.empty()) sql += " WHERE " + pred;
  return sql;
}

// The order is _id, _rv, the fields, then the memos, matching createTableSql and the parameter
// numbering in build.
std::string selectList(const TableDef& def) {
  std::string sql = "_id, _rv";
  for (const FieldDef& f : def.fields) sql += ", " + quoteName(f.column);
  for (const MemoDef& m : def.memos) sql += ", " + quoteName(m.name);
  return sql;
}

// DESC exactly when the component's descending flag equals forward. Forward over an ascending
// component gives ASC, and backward gives DESC; a descending component gives the reverse in both
// cases.
std::string orderBy(const TableDef& def, const KeyDef& key, bool forward) {
  std::string sql = " ORDER BY ";
  for (std::size_t i = 0; i < key.components.size(); ++i) {
    if (i) sql += ", ";
    sql += componentExpr(def, key, static_cast<int>(i));
    sql += (key.components[i].descending == forward) ? " DESC" : " ASC";
  }
  // Equal values of a key that allows duplicates come in record order; a
  // unique key has none.
  if (!key.unique()) sql += forward ? ", _id ASC" : ", _id DESC";
  return sql;
}

// Text is the field's fixed-width text passed through clip and converted from CP1252 to UTF-8.
// Every other field binds fieldNumber.
void bindKeyValue(Statement& s, int index, const FieldDef& field, const char* record) {
  if (isTextField(field)) {
    s.bind(index, cp1252ToUtf8(clip(fieldText(field, record))));
  } else {
    s.bind(index, fieldNumber(field, record));
  }
}

namespace {

// Keyed by the definition's address, so a copied TableDef gets its own entry.
std::map<const TableDef*, TableSql>& sqlCache() {
  static std::map<const TableDef*, TableSql> cache;
  return cache;
}

// Parameters ?1..?n follow component order, so component i binds at index i+1. For a key that
// skips empty values the predicate is appended, so an all-empty key value never matches.
std::string keyEquality(const TableDef& def, const KeyDef& key) {
  std::string where;
  for (std::size_t i = 0; i < key.components.size(); ++i) {
    if (i) where += " AND ";
    where += componentExpr(def, key, static_cast<int>(i)) + " = ?" + std::to_string(i + 1);
  }
  const std::string pred = skipEmptyPredicate(def, key);
  if (!pred.empty()) where += " AND " + pred;
  return where;
}

// Insert and update share parameter numbers: fields take ?1..?n in order and memos follow. Update
// then adds _id as ?n+1 and _rv as ?n+2, so with 3 fields and 1 memo it ends WHERE _id = ?5 AND
// _rv = ?6. Update raises _rv, so a copy read earlier no longer matches and changes no row. Insert
// always starts _rv at 1.
TableSql build(const TableDef& def) {
  TableSql t;
  t.name = Connection::get().qualifiedName(def);
  const std::string select = "SELECT " + selectList(def) + " FROM " + t.name;
  std::string columns = "_rv", values = "1", sets = "_rv = _rv + 1";
  int n = 0;
  auto addColumn = [&](const std::string& column) {
    ++n;
    columns += ", " + quoteName(column);
    values += ", ?" + std::to_string(n);
    sets += ", " + quoteName(column) + " = ?" + std::to_string(n);
  };
  for (const FieldDef& f : def.fields) addColumn(f.column);
  for (const MemoDef& m : def.memos) addColumn(m.name);
  const std::string idParam = "?" + std::to_string(n + 1);
  const std::string rvParam = "?" + std::to_string(n + 2);
  t.insert = "INSERT INTO " + t.name + " (" + columns + ") VALUES (" + values + ")";
  t.update =
      "UPDATE " + t.name + " SET " + sets + " WHERE _id = " + idParam + " AND _rv = " + rvParam;
  t.remove = "DELETE FROM " + t.name + " WHERE _id = ?1 AND _rv = ?2";
  t.byId = select + " WHERE _id = ?1";
  t.count = "SELECT count(*) FROM " + t.name;
  for (const KeyDef& key : def.keys) {
    const std::string where = keyEquality(def, key);
    // LIMIT 1 after the forward order gives the first record in key order; among equal values of a
    // duplicates key, that is the lowest _id.
    t.fetchByKey.push_back(select + " WHERE " + where + orderBy(def, key, true) + " LIMIT 1");
    std::string highest;
    if (key.autoNumbered > 0) {
      const int numbered = key.autoNumbered - 1;
      // The key's own condition for the records it skips lets SQLite read
      // the highest number from the key's index instead of every record; a
      // skipped record holds no number anyway.
      std::vector<std::string> where;
      for (int i = 0; i < numbered; ++i) {
        where.push_back(componentExpr(def, key, i) + " = ?" + std::to_string(i + 1));
      }
      if (std::string pred = skipEmptyPredicate(def, key); !pred.empty()) where.push_back(pred);
      // For a key (Cod, Num) numbered on its second component, this selects max(Num) WHERE Cod =
      // ?1, plus any skip-empty condition. A key numbered on its first component gets no WHERE
      // unless it skips empty values.
      highest = "SELECT max(" + quoteName(def.fields[key.components[numbered].field].column) +
                ") FROM " + t.name;
      for (std::size_t i = 0; i < where.size(); ++i)
        highest += (i ? " AND " : " WHERE ") + where[i];
    }
    // This is pushed even when empty, so highestNumber stays indexed by key number, in step with
    // fetchByKey and otherWithKey.
    t.highestNumber.push_back(std::move(highest));
    // The excluded _id binds after the key values: for a two-component key, _id <> ?3.
    t.otherWithKey.push_back("SELECT _id FROM " + t.name + " WHERE " + where + " AND _id <> ?" +
                             std::to_string(key.components.size() + 1) + " LIMIT 1");
  }
  return t;
}

}  // namespace

const TableSql& tableSql(const TableDef& def) {
  auto it = sqlCache().find(&def);
  // The statements are built on the first request only.
  if (it == sqlCache().end()) it = sqlCache().emplace(&def, build(def)).first;
  return it->second;
}

// Drops every cached statement set, so references that tableSql returned earlier no longer refer
// to live entries.
void forgetTableSql() { sqlCache().clear(); }

}  // namespace rt::sql
