// Every query a walk or a fetch runs reads through its key's index: no
// full scan of the table and no sort.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/data/connection.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

using QueryPlanTest = DataTest;

int collectSql(unsigned, void* context, void* statement, void*) {
  auto* seen = static_cast<std::set<std::string>*>(context);
  const std::string text = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
  if (text.rfind("SELECT _id, _rv", 0) == 0 || text.rfind("SELECT max(", 0) == 0)
    seen->insert(text);
  return 0;
}

// What SQLite's planner says it does for the query, step after step.
std::string planOf(sqlite3* db, const std::string& query) {
  sql::Statement plan(db, "EXPLAIN QUERY PLAN " + query);
  EXPECT_TRUE(plan.valid()) << query;
  std::string details;
  while (plan.valid() && plan.step() == SQLITE_ROW) {
    details += reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
    details += "; ";
  }
  return details;
}

TEST_F(QueryPlanTest, WalksAndFetchesUseTheKeysIndexes) {
  Table& t = open(people());
  person(t, 1, "Ana", 2, 10);
  person(t, 2, "Beto", 2, 20);
  std::set<std::string> seen;
  sqlite3* db = sql::Connection::get().db();
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, collectSql, &seen);
  for (int key : {kByCode, kByName, kByExactName, kByCityAge}) {
    t.setToStart(key);
    static_cast<void>(t.next());
    static_cast<void>(t.previous());
    t.setFromBuffer(key);
    static_cast<void>(t.next());
    static_cast<void>(t.previous());
    t.setRange(1);
    static_cast<void>(t.next());
    static_cast<void>(t.next());
    resetTableStatements();
    static_cast<void>(t.next());
    static_cast<void>(t.previous());
    static_cast<void>(t.fetch(key));
  }
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  EXPECT_GE(seen.size(), 16u);
  for (const std::string& query : seen) {
    const std::string details = planOf(db, query);
    // A unique key with every component fixed holds at most one record to sort.
    const bool oneRecord = query.find("ORDER BY _id") != std::string::npos;
    if (!oneRecord) {
      EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << query << "\n" << details;
    }
    EXPECT_NE(details.find("USING INDEX"), std::string::npos) << query << "\n" << details;
  }
}

int collectEverySql(unsigned, void* context, void* statement, void*) {
  static_cast<std::set<std::string>*>(context)->insert(
      sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
  return 0;
}

// A walk with a match test, a count bounded by a most and a change over a
// stretch of a key read through the key's index too.
TEST_F(QueryPlanTest, MatchedWalksBoundedCountsAndStretchChangesUseTheKeysIndexes) {
  Table& t = open(people());
  person(t, 1, "Ana", 2, 10);
  person(t, 2, "Beto", 2, 20);
  std::set<std::string> seen;
  sqlite3* db = sql::Connection::get().db();
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, collectEverySql, &seen);
  for (int key : {kByCode, kByName, kByExactName, kByCityAge}) {
    View v(people(), key);
    ASSERT_TRUE(v.setMatchTest("PER:Nombre", "*a*", 17));
    v.setToStart();
    static_cast<void>(v.next());
    static_cast<void>(v.previous());
    EXPECT_EQ(v.recordsToRead(1).number(), 1);
  }
  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 2);
  EXPECT_EQ(t.putFieldInRange(kCiudad, 3, kByCityAge, 1), 0);
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  int checked = 0;
  for (const std::string& query : seen) {
    const bool walk = query.rfind("SELECT _id, ", 0) == 0 && query.rfind("SELECT _id, _rv", 0) != 0;
    const bool count = query.rfind("SELECT count(*) FROM (", 0) == 0;
    const bool change =
        query.rfind("UPDATE", 0) == 0 && query.find("_rv = _rv + 1, ") != std::string::npos;
    if (!walk && !count && !change) continue;
    ++checked;
    const std::string details = planOf(db, query);
    EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << query << "\n" << details;
    EXPECT_NE(details.find("INDEX"), std::string::npos) << query << "\n" << details;
  }
  EXPECT_GE(checked, 10);
}

// A search for one whole value of the key's first free component seeks that
// value in the key's index, from its start or from a record, either way,
// also after the fixed components of a range: no record before it is read.
TEST_F(QueryPlanTest, ASearchForOneKeyValueSeeksItInTheKeysIndex) {
  Table& t = open(people());
  person(t, 1, "Ana", 2, 10);
  person(t, 2, "Beto", 2, 20);
  sqlite3* db = sql::Connection::get().db();
  const struct {
    int key;
    int range;
    const char* name;
    const char* value;
    const char* seek;  // how the plan's search begins
  } searches[] = {{kByCityAge, 0, "PER:Ciudad", "2", "(Ciudad=?"},
                  {kByCityAge, 1, "PER:Nacido", "20", "(Ciudad=? AND Nacido=?"},
                  {kByCode, 0, "PER:Codigo", "2", "(Codigo=?"}};
  for (const auto& s : searches) {
    View v(people(), s.key);
    v.setRange(s.range);
    std::set<std::string> seen;
    for (bool fromStart : {true, false}) {
      t.clear();
      setFieldNumber(people().fields[kCodigo], t.record(), 2);
      ASSERT_EQ(t.fetch(kByCode), rt::Fetch::Found);
      if (fromStart) {
        v.setToStart();
      } else {
        ASSERT_EQ(v.reset(t.position()), 0);
      }
      ASSERT_TRUE(v.setMatchTest(s.name, s.value, 17));
      sqlite3_trace_v2(db, SQLITE_TRACE_STMT, collectEverySql, &seen);
      static_cast<void>(v.next());
      static_cast<void>(v.previous());
      sqlite3_trace_v2(db, 0, nullptr, nullptr);
      v.clearMatchTest();
    }
    int walks = 0;
    for (const std::string& query : seen) {
      if (query.find(" ORDER BY ") == std::string::npos) continue;
      ++walks;
      const std::string details = planOf(db, query);
      EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << query << "\n" << details;
      EXPECT_NE(details.find(s.seek), std::string::npos) << query << "\n" << details;
    }
    EXPECT_GE(walks, 3) << s.name;
  }
}

// A walk by numbers takes them from the key's index alone, unsorted, and
// reads each slice's records by number in the order of the numbers.
TEST_F(QueryPlanTest, AWalkByNumbersTakesThemFromTheKeysIndexAndReadsByNumber) {
  Table& t = open(people());
  person(t, 1, "Ana", 2, 10);
  person(t, 2, "Beto", 2, 20);
  std::set<std::string> seen;
  sqlite3* db = sql::Connection::get().db();
  for (int key : {kByCode, kByName, kByExactName, kByCityAge}) {
    for (int range : {0, 1}) {
      View v(people(), key);
      v.setRange(range);
      t.clear();
      setFieldNumber(people().fields[kCodigo], t.record(), 1);
      ASSERT_EQ(t.fetch(kByCode), rt::Fetch::Found);
      sqlite3_trace_v2(db, SQLITE_TRACE_STMT, collectEverySql, &seen);
      EXPECT_GE(v.takeNumbers().number().value_or(0), 1);
      static_cast<void>(v.next());
      sqlite3_trace_v2(db, 0, nullptr, nullptr);
    }
  }
  int numbers = 0, slices = 0;
  for (const std::string& query : seen) {
    const std::string details = planOf(db, query);
    EXPECT_EQ(details.find("TEMP B-TREE"), std::string::npos) << query << "\n" << details;
    if (query.rfind("SELECT _id FROM", 0) == 0) {
      ++numbers;
      EXPECT_NE(details.find("COVERING INDEX"), std::string::npos) << query << "\n" << details;
    } else if (query.find("json_each") != std::string::npos) {
      ++slices;
      const std::size_t numbered = details.find("json_each");
      const std::size_t byNumber = details.find("INTEGER PRIMARY KEY");
      EXPECT_NE(byNumber, std::string::npos) << query << "\n" << details;
      EXPECT_LT(numbered, byNumber) << query << "\n" << details;
    }
  }
  EXPECT_GE(numbers, 6);
  EXPECT_GE(slices, 6);
}

// A new number is the key's highest plus one: read from the key's index
// (the last entry of its stretch), never by scanning the records, also when
// the key skips empty values and numbers within a leading component.
TEST_F(QueryPlanTest, NumberingReadsTheHighestFromTheKeysIndex) {
  static const TableDef items = TableBuilder("Items", "ITM", "ITEMS", plainFile(), 1)
                                    .field<Long>("Grupo")
                                    .field<Short>("Item")
                                    .key("ITM01", "Grupo,Item", KeyKind::Primary, true, "Por Id", 2)
                                    .build();
  Table& t = open(people());
  Table& i = open(items);
  std::set<std::string> seen;
  sqlite3* db = sql::Connection::get().db();
  sqlite3_trace_v2(db, SQLITE_TRACE_STMT, collectSql, &seen);
  t.clear();
  EXPECT_EQ(t.addNumbered(), 0);
  i.clear();
  EXPECT_EQ(i.addNumbered(), 0);
  sqlite3_trace_v2(db, 0, nullptr, nullptr);
  i.close();
  int numbering = 0;
  for (const std::string& query : seen) {
    if (query.rfind("SELECT max(", 0) != 0) continue;
    ++numbering;
    const std::string details = planOf(db, query);
    EXPECT_EQ(details.find("SCAN"), std::string::npos) << query << "\n" << details;
    EXPECT_NE(details.find("INDEX"), std::string::npos) << query << "\n" << details;
  }
  EXPECT_EQ(numbering, 2);
}

}  // namespace
}  // namespace rt::testing
