// Key order, skip-empty keys, descending components and walking a key.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/cp_literal.h"
#include "platform/data/connection.h"
#include "platform/data/cursor.h"
#include "platform/data/database.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

std::vector<std::string> walk(Table& t, int key, bool forward = true) {
  std::vector<std::string> names;
  t.setToStart(key);
  while ((forward ? t.next() : t.previous()) == rt::Step::Record)
    names.push_back(DataTest::name(t));
  return names;
}

using KeyedCursorTest = DataTest;

// Another workstation's commit holds the file between two steps of a walk:
// the step answers Held, never the end, and asked again once the file is
// free it reads on from where the walk stood, each record once. The same
// for a table's walk and a view's, either way.
TEST_F(KeyedCursorTest, AHeldStepIsNotTheEndAndReadsOnOnceTheFileIsFree) {
  Table& t = open(people());
  for (int code = 1; code <= 6; ++code) person(t, code, "P" + std::to_string(code));
  OtherWorkstation other(folder_ / "Varneta.dat");
  for (const bool forward : {true, false}) {
    for (const bool throughView : {false, true}) {
      SCOPED_TRACE(std::string(forward ? "forward" : "backward") +
                   (throughView ? " view" : " table"));
      View v(people(), kByCode);
      v.setToStart();
      t.setToStart(kByCode);
      const auto step = [&] {
        if (throughView) return forward ? v.next() : v.previous();
        return forward ? t.next() : t.previous();
      };
      std::vector<std::string> read;
      for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(step(), Step::Record);
        read.push_back(name(t));
      }
      // As when the thread waits: the walk lets go of the file.
      resetTableStatements();
      ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
      EXPECT_EQ(step(), Step::Held);
      EXPECT_EQ(errorCode(), error::FileLocked);
      EXPECT_EQ(step(), Step::Held);
      ASSERT_TRUE(other.run("COMMIT")) << other.error();
      for (Step s; (s = step()) != Step::End;) {
        ASSERT_EQ(s, Step::Record);
        read.push_back(name(t));
      }
      const std::vector<std::string> all =
          forward ? std::vector<std::string>{"P1", "P2", "P3", "P4", "P5", "P6"}
                  : std::vector<std::string>{"P6", "P5", "P4", "P3", "P2", "P1"};
      EXPECT_EQ(read, all);
    }
  }
}

// Another workstation holds the file: every count answers Held, never a
// number (an empty table, or a small one), and once it commits each counts
// every record, its own save included.
TEST_F(KeyedCursorTest, ACountOfHeldFilesIsHeldAndCountsOnceTheFileIsFree) {
  Table& t = open(people());
  for (int code = 1; code <= 6; ++code) person(t, code, "P" + std::to_string(code));
  View v(people(), kByCode);
  const std::pair<const char*, std::function<Count()>> counts[] = {
      {"table", [&] { return t.records(); }},
      {"view", [&] { return v.records(); }},
      {"stretch", [&] { return v.recordsToRead(); }},
      {"stretch up to 100", [&] { return v.recordsToRead(100); }},
      {"stretch in runs",
       [&] {
         return v.recordsToRead(
             -1, [] {}, 2);
       }},
      {"counted in the database", [&] { return v.recordsCounted(-1); }},
  };
  OtherWorkstation other(folder_ / "Varneta.dat");
  int code = 7;
  for (const auto& [what, count] : counts) {
    SCOPED_TRACE(what);
    resetTableStatements();
    ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
    ASSERT_TRUE(other.run("INSERT INTO " + people().storage().storageName +
                          " (Codigo, Nombre) VALUES (" + std::to_string(code) + ", 'P" +
                          std::to_string(code) + "')"))
        << other.error();
    const Count held = count();
    EXPECT_EQ(held.is(), Count::Is::Held);
    EXPECT_EQ(held.number(), std::nullopt);
    EXPECT_EQ(errorCode(), error::FileLocked);
    ASSERT_TRUE(other.run("COMMIT")) << other.error();
    EXPECT_EQ(count().number(), code);
    ++code;
  }
}

TEST_F(KeyedCursorTest, SpanishNamesOrderInBothKeyKinds) {
  Table& t = open(people());
  // "\xF1" is n with tilde, "\xD1" N with tilde, "\xFA" u with acute.
  for (const char* n :
       {"Zapata", "Ñandú"_cp, "Nuñez"_cp, "Nunez", "nunez", "Nuñez"_cp, "Olmos", "Nuzo"}) {
    person(t, 0, n);
  }
  const std::vector<std::string> insensitive = {"Nunez", "nunez",    "Nuñez"_cp, "Nuñez"_cp,
                                                "Nuzo",  "Ñandú"_cp, "Olmos",    "Zapata"};
  EXPECT_EQ(walk(t, kByName), insensitive);
  const std::vector<std::string> sensitive = {"Nunez", "Nuñez"_cp, "Nuñez"_cp, "Nuzo",
                                              "nunez", "Ñandú"_cp, "Olmos",    "Zapata"};
  EXPECT_EQ(walk(t, kByExactName), sensitive);
  std::vector<std::string> reversed(insensitive.rbegin(), insensitive.rend());
  EXPECT_EQ(walk(t, kByName, false), reversed);
}

TEST_F(KeyedCursorTest, CaseInsensitiveKeyFindsAnyCase) {
  Table& t = open(people());
  person(t, 1, "Pérez"_cp);
  t.clear();
  setFieldText(people().fields[kNombre], t.record(), "PÉREZ"_cp);
  EXPECT_EQ(t.fetch(kByName), rt::Fetch::Found);
  EXPECT_EQ(name(t), "Pérez"_cp);
  t.clear();
  setFieldText(people().fields[kNombre], t.record(), "PÉREZ"_cp);
  EXPECT_EQ(t.fetch(kByExactName), rt::Fetch::Absent);
}

TEST_F(KeyedCursorTest, SkipEmptyKeysLeaveOutBlankRecordsAndRepeatZeroCodes) {
  Table& t = open(people());
  person(t, 0, "");
  person(t, 0, "Ana");
  person(t, 0, "   ");
  person(t, 7, "Bea");
  EXPECT_EQ(walk(t, kByName), (std::vector<std::string>{"Ana", "Bea"}));
  // The case-sensitive key of this table does not skip blanks.
  EXPECT_EQ(walk(t, kByExactName).size(), 4u);
  EXPECT_EQ(walk(t, kByCode), (std::vector<std::string>{"Bea"}));
  // A unique key refuses a repeated non-empty value and names the key.
  t.clear();
  setFieldNumber(people().fields[kCodigo], t.record(), 7);
  EXPECT_EQ(t.add(), 40);
  EXPECT_EQ(duplicateKeyIndex(), kByCode);
  EXPECT_EQ(t.records().number(), 4);
  // A zero code is not found through the key.
  t.clear();
  EXPECT_EQ(t.fetch(kByCode), rt::Fetch::Absent);
}

TEST_F(KeyedCursorTest, DescendingComponentAndTiesInRecordOrder) {
  Table& t = open(people());
  person(t, 1, "a", 5, 100);
  person(t, 2, "b", 5, 300);
  person(t, 3, "c", 4, 100);
  person(t, 4, "d", 5, 200);
  person(t, 5, "e", 5, 300);
  EXPECT_EQ(walk(t, kByCityAge), (std::vector<std::string>{"c", "b", "e", "d", "a"}));
  EXPECT_EQ(walk(t, kByCityAge, false), (std::vector<std::string>{"a", "d", "e", "b", "c"}));
  // Set from the buffer: city 5, born 250 starts at the first record not after it.
  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 5);
  setFieldNumber(people().fields[kNacido], t.record(), 250);
  t.setFromBuffer(kByCityAge);
  ASSERT_EQ(t.next(), rt::Step::Record);
  EXPECT_EQ(name(t), "d");
  t.setFromBuffer(kByCityAge);
  setFieldNumber(people().fields[kNacido], t.record(), 300);
  t.setFromBuffer(kByCityAge);
  ASSERT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "e");
}

TEST_F(KeyedCursorTest, RangeEndsAndDirectionChanges) {
  Table& t = open(people());
  person(t, 1, "a", 1);
  person(t, 2, "b", 2);
  person(t, 3, "c", 2);
  person(t, 4, "d", 2);
  person(t, 5, "e", 3);
  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 2);
  t.setToStart(kByCityAge);
  t.setRange(1);
  ASSERT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "d");
  EXPECT_EQ(t.next(), rt::Step::End);  // past the range's end: nothing more
  EXPECT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "c");
  ASSERT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "b");
  EXPECT_EQ(t.previous(), rt::Step::End);
  ASSERT_EQ(t.next(), rt::Step::Record);
  EXPECT_EQ(name(t), "c");
  // Set from the buffer past every value of the range: next finds nothing,
  // previous the range's last record.
  setFieldNumber(people().fields[kNacido], t.record(), 0);
  t.setToStart(kByName);
  t.clear();
  setFieldText(people().fields[kNombre], t.record(), "zz");
  t.setFromBuffer(kByName);
  EXPECT_EQ(t.next(), rt::Step::End);
  t.setFromBuffer(kByName);
  ASSERT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "e");
  // Before the first: previous finds nothing, next the first.
  setFieldText(people().fields[kNombre], t.record(), "");
  t.setFromBuffer(kByName);
  EXPECT_EQ(t.previous(), rt::Step::End);
  t.setFromBuffer(kByName);
  ASSERT_EQ(t.next(), rt::Step::Record);
  EXPECT_EQ(name(t), "a");
}

TEST_F(KeyedCursorTest, WalkSurvivesResetsAndWritesAndResumesFromItsKey) {
  Table& t = open(people());
  for (int i = 1; i <= 6; ++i) person(t, i, std::string(1, static_cast<char>('a' + i - 1)));
  t.setToStart(kByName);
  std::vector<std::string> seen;
  while (t.next() == rt::Step::Record) {
    seen.push_back(name(t));
    resetTableStatements();  // as when the fiber suspends
    if (name(t) == "c") {
      setFieldText(people().fields[kNombre], t.record(), "cc");
      ASSERT_EQ(t.put(), 0);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "cc", "d", "e", "f"}));
  // Reset to a record: both directions read it first.
  t.clear();
  setFieldNumber(people().fields[kCodigo], t.record(), 4);
  ASSERT_EQ(t.fetch(kByCode), rt::Fetch::Found);
  const std::int64_t pos = t.position();
  ASSERT_EQ(t.reset(kByName, pos), 0);
  ASSERT_EQ(t.next(), rt::Step::Record);
  EXPECT_EQ(name(t), "d");
  ASSERT_EQ(t.reset(kByName, pos), 0);
  ASSERT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "d");
  ASSERT_EQ(t.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "cc");
}

// A walk with a match test passes over the records that fail it and reads
// each one that passes whole, both ways, and goes on from it after a write.
TEST_F(KeyedCursorTest, AMatchTestPassesOverRecordsAndReadsTheFoundOnesWhole) {
  Table& t = open(people());
  const char* const names[] = {"Ana", "Beto", "Anabel", "Carla", "Mariana", "Luis"};
  for (int i = 1; i <= 6; ++i) {
    person(t, i, names[i - 1], 1 + i % 2, 80000 + i);
    t.buffer().memo(0) = "nota " + std::to_string(i);
    ASSERT_EQ(t.put(), 0);
  }
  View v(people(), kByCityAge);
  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "forward" : "backward");
    ASSERT_TRUE(v.setMatchTest("PER:Nombre", "*ana*", 17));
    v.setToStart();
    std::vector<std::string> found;
    for (rt::Step read; (read = forward ? v.next() : v.previous()) != rt::Step::End;) {
      if (read == rt::Step::StillLooking) continue;
      ASSERT_EQ(read, rt::Step::Record);
      const std::int64_t code = number(t, kCodigo);
      found.push_back(name(t) + " " + std::to_string(number(t, kCiudad)) + " " +
                      std::to_string(number(t, kNacido)) + " " + t.buffer().memo(0));
      EXPECT_EQ(t.buffer().memo(0), "nota " + std::to_string(code));
      // A write resets the walk; it goes on from the record found.
      ASSERT_EQ(t.put(), 0);
    }
    const std::vector<std::string> expected =
        forward ? std::vector<std::string>{"Mariana 2 80005 nota 5", "Anabel 2 80003 nota 3",
                                           "Ana 2 80001 nota 1"}
                : std::vector<std::string>{"Ana 2 80001 nota 1", "Anabel 2 80003 nota 3",
                                           "Mariana 2 80005 nota 5"};
    EXPECT_EQ(found, expected);
  }
}

// A long walk with a match test stops now and then while it passes over
// records, goes on from there (also after its statement was reset), and
// finds every match once.
TEST_F(KeyedCursorTest, ALongWalkWithAMatchTestPausesAndFindsEveryMatch) {
  Table& t = open(people());
  ASSERT_EQ(beginTransaction(), 0);
  for (int i = 1; i <= 3 * Cursor::kPassOverRun; ++i) person(t, i, "p" + std::to_string(i));
  ASSERT_EQ(commitTransaction(), 0);
  View v(people(), kByCode);
  ASSERT_TRUE(v.setMatchTest("PER:Nombre", "*777*", 17));
  v.setToStart();
  std::vector<std::int64_t> found;
  int pauses = 0;
  for (rt::Step read; (read = v.next()) != rt::Step::End;) {
    if (read == rt::Step::StillLooking) {
      ++pauses;
      resetTableStatements();  // as when the fiber suspends
      continue;
    }
    ASSERT_EQ(read, rt::Step::Record);
    found.push_back(number(t, kCodigo));
  }
  EXPECT_EQ(found, (std::vector<std::int64_t>{777, 1777, 2777, 3777, 4777, 5777}));
  EXPECT_GE(pauses, 2);
}

// One statement gives a field a value in a stretch of a key: the records a
// key skips as empty keep theirs, and a record read before is not written
// over unseen.
TEST_F(KeyedCursorTest, AFieldTakesAValueOverAStretchOfAKey) {
  Table& t = open(people());
  person(t, 1, "Ana", 0, 80001);
  person(t, 2, "Beto", 3, 80002);
  person(t, 3, "", 0, 80003);  // left out by the name key
  person(t, 4, "Dora", 0, 80004);
  person(t, 5, "Eva", 0, 0);  // left out by the city key itself
  t.clear();
  setFieldNumber(people().fields[kCodigo], t.record(), 4);
  ASSERT_EQ(t.fetch(kByCode), rt::Fetch::Found);  // read before the change
  const std::int64_t before = t.version();
  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 0);
  ASSERT_EQ(t.putFieldInRange(kCiudad, 7, kByCityAge, 1, {kByName}), 0);
  std::vector<std::int64_t> cities;
  t.setToStart(kByCode);
  while (t.next() == rt::Step::Record) cities.push_back(number(t, kCiudad));
  EXPECT_EQ(cities, (std::vector<std::int64_t>{7, 3, 0, 7, 0}));
  // The city of code 4 read before the change: its version moved on.
  t.clear();
  setFieldNumber(people().fields[kCodigo], t.record(), 4);
  ASSERT_EQ(t.fetch(kByCode), rt::Fetch::Found);
  EXPECT_GT(t.version(), before);
}

// A change over a stretch of many records, longer or shorter than the list
// SQLite would keep of them, changes the stretch and nothing else, holding no
// more of the table's pages in memory than SQLite's own small cache; the
// walks' larger cache comes back after.
TEST_F(KeyedCursorTest, AChangeOverALongStretchChangesItWithASmallCache) {
  Table& t = open(people());
  ASSERT_EQ(beginTransaction(), 0);
  const std::string notes(100, 'n');
  auto add = [&](int code, std::int64_t city, std::int64_t born) {
    t.clear();
    setFieldNumber(people().fields[kCodigo], t.record(), code);
    setFieldText(people().fields[kNombre], t.record(), "Persona " + std::to_string(code));
    setFieldNumber(people().fields[kCiudad], t.record(), city);
    setFieldNumber(people().fields[kNacido], t.record(), born);
    t.buffer().memo(0) = notes;
    ASSERT_EQ(t.add(), 0);
  };
  for (int code = 1; code <= 60000; ++code) add(code, code <= 50000 ? 0 : 5, 80000 + code % 9000);
  add(60001, 3, 80000);
  add(60002, 0, 0);  // left out by the city key: it keeps its city
  ASSERT_EQ(commitTransaction(), 0);
  sqlite3* db = sql::Connection::get().db();
  auto cacheSize = [db] {
    sql::Statement s(db, "PRAGMA main.cache_size");
    return s.step() == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : 0;
  };
  const std::int64_t kept = cacheSize();
  for (const auto& [from, to] : {std::pair{0, 7}, std::pair{5, 9}}) {
    SCOPED_TRACE(from);
    sqlite3_db_release_memory(db);  // the pages left in the cache before
    const std::int64_t before = sqlite3_memory_used();
    sqlite3_memory_highwater(1);
    t.clear();
    setFieldNumber(people().fields[kCiudad], t.record(), from);
    ASSERT_EQ(t.putFieldInRange(kCiudad, to, kByCityAge, 1), 0);
    const std::int64_t rise = sqlite3_memory_highwater(0) - before;
    EXPECT_LT(rise, 6 * 1024 * 1024) << "the table's pages stayed in the cache";
    EXPECT_EQ(cacheSize(), kept);
  }
  std::map<std::int64_t, int> cities;
  t.setToStart(kByCode);
  while (t.next() == rt::Step::Record) ++cities[number(t, kCiudad)];
  EXPECT_EQ(cities, (std::map<std::int64_t, int>{{0, 1}, {3, 1}, {7, 50000}, {9, 10000}}));
}

TEST_F(KeyedCursorTest, PositionsAreNeverReused) {
  Table& t = open(people());
  person(t, 1, "a");
  person(t, 2, "b");
  person(t, 3, "c");
  const std::int64_t third = t.position();
  ASSERT_EQ(t.remove(), 0);
  person(t, 3, "c");
  EXPECT_GT(t.position(), third);
  EXPECT_EQ(t.fetchPosition(third), rt::Fetch::Absent);
}

TEST_F(KeyedCursorTest, ViewFiltersRangesAndJoins) {
  Table& t = open(people());
  person(t, 1, "Ana", 2);
  person(t, 2, "Beto", 2);
  person(t, 3, "Carla", 2);
  person(t, 4, "Dora", 3);
  person(t, 5, "Luis", 0);
  // Joined on itself through another buffer: the city's code as a person code.
  static const TableDef other = secondCursorOf(people(), "Copia_Personas", "C_PER");
  Table& o = open(other);
  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 2);
  View v(people(), kByCityAge);
  v.setRange(1);
  v.setFilter([&] { return name(t) != "Beto"; });
  v.join(other, kByCode, {kCiudad});
  v.setToStart();
  std::vector<std::string> names, joined;
  while (v.next() == rt::Step::Record) {
    names.push_back(name(t));
    joined.push_back(name(o));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Ana", "Carla"}));
  EXPECT_EQ(joined, (std::vector<std::string>{"Beto", "Beto"}));
  EXPECT_EQ(v.records().number(), 2);
  // The primary buffer holds a stored record: a change writes through.
  v.setToStart();
  ASSERT_EQ(v.next(), rt::Step::Record);
  setFieldText(people().fields[kNombre], t.record(), "Anabel");
  EXPECT_EQ(t.put(), 0);
  o.close();
}

// Rows that join the same record each get it as stored: a change made to
// the joined buffer alone is not carried to the next row, a change written
// between rows is read by the rows after it, and a row without a joined
// record gets a clear buffer.
TEST_F(KeyedCursorTest, ViewJoinsEachRowToTheRecordAsStored) {
  Table& t = open(people());
  person(t, 1, "Ana", 2);
  person(t, 2, "Beto", 2);
  person(t, 3, "Carla", 2);
  person(t, 4, "Dora", 9);
  person(t, 5, "Eva", 2);
  static const TableDef other = secondCursorOf(people(), "Copia_Personas", "C_PER");
  Table& o = open(other);
  View v(people(), kByCode);
  v.join(other, kByCode, {kCiudad});
  v.setToStart();
  std::vector<std::string> joined;
  while (v.next() == rt::Step::Record) {
    joined.push_back(name(o));
    setFieldText(people().fields[kNombre], o.record(), name(t) == "Beto" ? "Bruno" : "otro");
    if (name(t) == "Beto") {
      ASSERT_EQ(o.put(), 0);
    }
  }
  EXPECT_EQ(joined, (std::vector<std::string>{"Beto", "Beto", "Bruno", "", "Bruno"}));
  o.close();
}

// Limits on the first free component read a stretch of the key: both ends
// included, in both directions, from a record's position, after a range's
// fixed component (here a descending one) and after a reset of the walk.
TEST_F(KeyedCursorTest, ViewLimitsReadAStretchOfTheKey) {
  Table& t = open(people());
  person(t, 1, "a", 1, 10);
  person(t, 2, "b", 2, 20);
  person(t, 3, "c", 2, 30);
  person(t, 4, "d", 3, 40);
  person(t, 5, "e", 4, 50);
  person(t, 6, "f", 5, 60);
  person(t, 7, "g", 3, 45);
  const auto names = [&](View& v, bool forward) {
    std::vector<std::string> seen;
    v.setToStart();
    while ((forward ? v.next() : v.previous()) == rt::Step::Record) {
      seen.push_back(name(t));
      resetTableStatements();  // as when the fiber suspends
    }
    return seen;
  };
  View cities(people(), kByCityAge);
  cities.setLimits(2, 4);
  EXPECT_EQ(names(cities, true), (std::vector<std::string>{"c", "b", "g", "d", "e"}));
  EXPECT_EQ(names(cities, false), (std::vector<std::string>{"e", "d", "g", "b", "c"}));
  EXPECT_EQ(cities.records().number(), 5);
  cities.setToStart();
  ASSERT_EQ(cities.next(), rt::Step::Record);
  ASSERT_EQ(cities.next(), rt::Step::Record);
  const std::int64_t second = cities.position();
  ASSERT_EQ(cities.reset(second), 0);
  ASSERT_EQ(cities.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "b");
  EXPECT_EQ(cities.previous(), rt::Step::Record);
  EXPECT_EQ(name(t), "c");
  EXPECT_EQ(cities.previous(), rt::Step::End);

  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 3);
  View ages(people(), kByCityAge);
  ages.setRange(1);
  ages.setLimits(41, 60);
  EXPECT_EQ(names(ages, true), (std::vector<std::string>{"g"}));
  View none(people(), kByCityAge);
  none.setLimits(6, 9);
  EXPECT_EQ(none.records().number(), 0);
}

TEST_F(KeyedCursorTest, AppendedFieldsOrderEqualKeysInBothDirectionsAndAfterAReset) {
  Table& t = open(people());
  person(t, 7, "Perez", 1, 300);
  person(t, 2, "Perez", 1, 100);
  person(t, 5, "Perez", 1, 200);
  person(t, 9, "Alba", 1, 100);
  person(t, 3, "", 0, 0);  // the name key skips it, however it is ordered
  View v(people(), kByName, {{kNacido, true}, {kCodigo, false}});
  auto walk = [&](bool forward) {
    std::vector<std::int64_t> codes;
    v.setToStart();
    while ((forward ? v.next() : v.previous()) == rt::Step::Record)
      codes.push_back(number(t, kCodigo));
    return codes;
  };
  EXPECT_EQ(walk(true), (std::vector<std::int64_t>{9, 7, 5, 2}));
  EXPECT_EQ(walk(false), (std::vector<std::int64_t>{2, 5, 7, 9}));
  // Back at the middle Perez, the walk goes on from it either way.
  v.setToStart();
  ASSERT_EQ(v.next(), rt::Step::Record);
  ASSERT_EQ(v.next(), rt::Step::Record);
  ASSERT_EQ(v.next(), rt::Step::Record);
  const std::int64_t middle = v.position();
  ASSERT_EQ(v.reset(middle), 0);
  ASSERT_EQ(v.next(), rt::Step::Record);
  EXPECT_EQ(number(t, kCodigo), 5);
  ASSERT_EQ(v.next(), rt::Step::Record);
  EXPECT_EQ(number(t, kCodigo), 2);
  ASSERT_EQ(v.reset(middle), 0);
  ASSERT_EQ(v.previous(), rt::Step::Record);
  EXPECT_EQ(number(t, kCodigo), 5);
  ASSERT_EQ(v.previous(), rt::Step::Record);
  EXPECT_EQ(number(t, kCodigo), 7);
  EXPECT_EQ(v.order().components.size(), 3u);
}

TEST_F(KeyedCursorTest, ClosedTableRefusesWork) {
  Table& t = table(people());
  EXPECT_EQ(t.next(), rt::Step::Failed);
  EXPECT_EQ(errorCode(), 37);
  EXPECT_EQ(t.add(), 37);
  // Closing the files closes every table: uses do not carry over to the next files.
  ASSERT_EQ(t.open(), 0);
  closeDatabase();
  EXPECT_FALSE(t.isOpen());
  ASSERT_EQ(openDatabase(folder_ / "elsewhere", {&plainFile(), &secretFile()}), 2);
  std::filesystem::create_directories(folder_ / "elsewhere");
  ASSERT_EQ(openDatabase(folder_ / "elsewhere", {&plainFile(), &secretFile()}), 0);
  EXPECT_EQ(t.add(), 37);
  ASSERT_EQ(t.open(), 0);
  EXPECT_EQ(t.add(), 0);
}

}  // namespace
}  // namespace rt::testing

namespace rt::testing {
namespace {

TEST_F(KeyedCursorTest, ReopeningAfterCloseMidWalkFindsNoLockLeft) {
  Table& t = open(people());
  person(t, 1, "a");
  person(t, 2, "b");
  t.setToStart(kByName);
  ASSERT_EQ(t.next(), rt::Step::Record);
  t.close();
  closeDatabase();
  ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
  ASSERT_EQ(t.open(), 0);
  EXPECT_EQ(beginTransaction(), 0);
  person(t, 3, "c");
  EXPECT_EQ(commitTransaction(), 0);
  t.setToStart(kByName);
  ASSERT_EQ(t.next(), rt::Step::Record);
  EXPECT_EQ(name(t), "a");
}

}  // namespace
}  // namespace rt::testing

namespace rt::testing {
namespace {

TEST_F(KeyedCursorTest, ViewFilterExpressionReadsFieldsMemosAndJoinedTables) {
  Table& t = open(people());
  person(t, 1, "Ana", 2, 82000);
  t.buffer().memo(0) = "alérgica"_cp;
  ASSERT_EQ(t.put(), 0);
  person(t, 2, "Beto", 1, 81000);
  person(t, 3, "Carla", 1, 82500);
  static const TableDef other = secondCursorOf(people(), "Copia_Personas", "C_PER");
  Table& o = open(other);
  View v(people(), kByName);
  v.join(other, kByCode, {kCiudad});
  BindingTable globals;
  double limit = 81500;
  globals.bind("GLO:Limite", Binding::numberAt(&limit));
  ASSERT_EQ(v.setFilter("per:Nacido > GLO:Limite AND C_PER:Nombre = 'Beto'", &globals).code, 0);
  std::vector<std::string> names;
  v.setToStart();
  while (v.next() == rt::Step::Record) names.push_back(name(t));
  EXPECT_EQ(names, (std::vector<std::string>{"Ana"}));  // Carla was born later but joins Ana

  ASSERT_EQ(v.setFilter("INSTRING('alérg', PER:Notas)"_cp).code, 0);
  EXPECT_EQ(v.records().number(), 1);
  // A filter on the primary record alone is tested before the joins are
  // read; the record it accepts still comes with its joined record.
  ASSERT_EQ(v.setFilter("PER:Nombre = 'Carla'").code, 0);
  v.setToStart();
  ASSERT_EQ(v.next(), rt::Step::Record);
  EXPECT_EQ(name(t), "Carla");
  EXPECT_EQ(name(o), "Ana");
  EXPECT_EQ(v.next(), rt::Step::End);
  // An unknown name compiles to an error and lets nothing through.
  EXPECT_EQ(v.setFilter("PER:NoExiste = 1").code, ExpressionError::kUnknownName);
  EXPECT_EQ(v.records().number(), 0);
  o.close();
}

}  // namespace
}  // namespace rt::testing

namespace rt::testing {
namespace {

TEST_F(KeyedCursorTest, NumberingTakesTheHighestPlusOneWithinEarlierComponents) {
  Table& t = open(people());
  t.clear();
  ASSERT_EQ(t.addNumbered(), 0);
  EXPECT_EQ(number(t, kCodigo), 1);
  person(t, 2, "b");
  person(t, 5, "e");
  t.clear();
  ASSERT_EQ(t.addNumbered(), 0);
  EXPECT_EQ(number(t, kCodigo), 6);
  EXPECT_FALSE(transactionIsOpen());

  static const TableDef items = TableBuilder("Items", "ITM", "ITEMS", plainFile(), 1)
                                    .field<Long>("Grupo")
                                    .field<Short>("Item")
                                    .key("ITM01", "Grupo,Item", KeyKind::Primary, true, "Por Id", 2)
                                    .build();
  Table& i = open(items);
  auto addItem = [&](int group) {
    i.clear();
    setFieldNumber(items.fields[0], i.record(), group);
    EXPECT_EQ(i.addNumbered(), 0);
    return fieldNumber(items.fields[1], i.record());
  };
  EXPECT_EQ(addItem(7), 1);
  EXPECT_EQ(addItem(7), 2);
  EXPECT_EQ(addItem(3), 1);
  EXPECT_EQ(addItem(7), 3);
  i.close();
}

}  // namespace
}  // namespace rt::testing
