// A walk that takes its records' numbers as it begins gives the records of
// its range in the order of its key, each once, whatever another workstation
// saves between its reads: a record renamed past the walk's place or back
// before it, moved out of the limits, or deleted.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/uncached_reads.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

class WalkByNumbersTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Table& t = open(people());
    // B01 to B20, cities 1 to 4, two born each day.
    for (int i = 1; i <= 20; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "B%02d", i);
      person(t, i, name, 1 + i % 4, 100 + i / 2);
    }
  }

  // The codes the view gives and their names as read.
  struct Read {
    std::vector<std::int64_t> codes;
    std::map<std::int64_t, std::string> names;
  };
  static Read readOn(View& v, int most = 1000) {
    Read read;
    Table& t = table(people());
    for (int i = 0; i < most; ++i) {
      const Step step = v.next();
      if (step == Step::End) break;
      EXPECT_EQ(step, Step::Record);
      if (step != Step::Record) break;
      read.codes.push_back(number(t, kCodigo));
      read.names[number(t, kCodigo)] = name(t);
    }
    return read;
  }
};

// The walk by names reads five records, lets go of the file as it does
// between events, and another workstation saves; the walk reads on.
TEST_F(WalkByNumbersTest, EachRecordOnceInTheOrderAtTheStartWhateverIsSavedMeanwhile) {
  const struct Case {
    const char* what;
    const char* assignments;
    const char* where;
    std::vector<std::int64_t> expected;  // the codes read, in order
  } cases[] = {
      {"a record read renamed past the walk's place",
       "Nombre = 'Z02'",
       "Codigo = 2",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"a record not read renamed back before the place",
       "Nombre = 'A15'",
       "Codigo = 15",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"a record not read renamed further on",
       "Nombre = 'B185'",
       "Codigo = 8",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
      {"a record not read renamed to a name the key leaves out",
       "Nombre = ''",
       "Codigo = 9",
       {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    View v(people(), kByName);
    ASSERT_EQ(v.takeNumbers().number(), 20);
    Read read = readOn(v, 5);
    sql::Connection::get().resetCursors();
    {
      OtherWorkstation other(folder_ / "Varneta.dat");
      ASSERT_TRUE(other.run("DELETE FROM PERSONAS WHERE Codigo = 12")) << other.error();
      ASSERT_TRUE(other.change("PERSONAS", c.assignments, c.where)) << other.error();
    }
    const Read rest = readOn(v);
    read.codes.insert(read.codes.end(), rest.codes.begin(), rest.codes.end());
    std::vector<std::int64_t> expected = c.expected;
    std::erase(expected, 12);  // deleted meanwhile
    EXPECT_EQ(read.codes, expected);
    // Values as they are when read.
    if (std::string(c.where) == "Codigo = 15") {
      EXPECT_EQ(rest.names.at(15), "A15");
    }
    // The other workstation's changes undone for the next case.
    OtherWorkstation other(folder_ / "Varneta.dat");
    ASSERT_TRUE(other.run("UPDATE PERSONAS SET Nombre = printf('B%02d', Codigo)"));
    Table& t = table(people());
    person(t, 12, "B12", 1, 106);
  }
}

// Taking the numbers gives up on a page missing from the file cache, and
// while the page is read in another workstation renames records across the
// place the statement had reached: the numbers are taken again from the
// first, as the records stand then, each once.
TEST_F(WalkByNumbersTest, NumbersThatGaveUpOnAMissingPageAreTakenAgainFromTheFirst) {
  int reads = 0;
  bool renamed = false;
  const std::filesystem::path file = folder_ / "Varneta.dat";
  // Names over several pages of the key's index: the statement gives up
  // after it has taken some numbers.
  Table& t = table(people());
  ASSERT_EQ(beginTransaction(), 0);
  for (int i = 21; i <= 2000; ++i) person(t, i, "C" + std::to_string(i) + std::string(20, 'x'));
  ASSERT_EQ(commitTransaction(), 0);
  // A save elsewhere first: this connection then reads the file's pages
  // again, not from its own cache.
  ASSERT_TRUE(OtherWorkstation(file).change("PERSONAS", "", "Codigo = 20"));
  sql::testing::setCacheOracle([&reads](sqlite3_int64, int) { return ++reads == 12; },
                               [&renamed, file](sqlite3_int64, int) {
                                 OtherWorkstation other(file);
                                 renamed =
                                     other.change("PERSONAS", "Nombre = 'Z02'", "Codigo = 2") &&
                                     other.change("PERSONAS", "Nombre = 'A15'", "Codigo = 15");
                               });
  Count taken = Count::of(0);
  {
    ReadsWithoutDiskWaits region;
    View v(people(), kByName);
    taken = v.takeNumbers();
    sql::testing::setCacheOracle({}, {});
    EXPECT_TRUE(renamed);
    EXPECT_EQ(taken.number(), 2000);
    const Read read = readOn(v);
    View quiet(people(), kByName);
    quiet.setToStart();
    EXPECT_EQ(read.codes, readOn(quiet).codes);
  }
  sql::testing::setCacheOracle({}, {});
}

// Within limits and a range: a record moved out of them meanwhile is passed
// over, one moved into them is not read (it was not there at the start).
TEST_F(WalkByNumbersTest, ARecordMovedOutOfTheLimitsIsPassedOver) {
  Table& t = table(people());
  t.clear();
  setFieldNumber(people().fields[kCiudad], t.record(), 2);
  View v(people(), kByCityAge);
  v.setRange(1);
  v.setLimits(103, 108);  // born between
  v.setToStart();
  const Read quiet = readOn(v);
  ASSERT_FALSE(quiet.codes.empty());
  setFieldNumber(people().fields[kCiudad], t.record(), 2);
  ASSERT_EQ(v.takeNumbers().number(), static_cast<std::int64_t>(quiet.codes.size()));
  Read read = readOn(v, 1);
  sql::Connection::get().resetCursors();
  const std::int64_t movedOut = quiet.codes.back();
  {
    OtherWorkstation other(folder_ / "Varneta.dat");
    ASSERT_TRUE(other.change("PERSONAS", "Nacido = 500", "Codigo = " + std::to_string(movedOut)));
    ASSERT_TRUE(other.change("PERSONAS", "Ciudad = 2", "Codigo = 3"));  // moved into the range
  }
  const Read rest = readOn(v);
  read.codes.insert(read.codes.end(), rest.codes.begin(), rest.codes.end());
  std::vector<std::int64_t> expected = quiet.codes;
  expected.pop_back();
  EXPECT_EQ(read.codes, expected);
}

// Quiet, the walk by numbers reads what the walk by key values reads, in the
// same order, for every key kind: ascending and descending components, case
// kinds, a range, limits, appended fields, and more records than a slice.
TEST_F(WalkByNumbersTest, ItsOrderIsTheWalksOwn) {
  Table& t = table(people());
  ASSERT_EQ(beginTransaction(), 0);
  for (int i = 21; i <= 600; ++i) {
    person(t, i, i % 3 == 0 ? "b" + std::to_string(i % 50) : "B" + std::to_string(i % 70), i % 5,
           100 + i % 13);
  }
  ASSERT_EQ(commitTransaction(), 0);
  const struct Case {
    const char* what;
    int key;
    std::vector<KeyComponent> appended;
    int range;     // components fixed to city 3's
    bool limited;  // the first free component between 104 and 109
  } cases[] = {
      {"a name without case", kByName, {}, 0, false},
      {"a name with case", kByExactName, {}, 0, false},
      {"a city and descending age", kByCityAge, {}, 0, false},
      {"within a city", kByCityAge, {}, 1, false},
      {"within a city and limits", kByCityAge, {}, 1, true},
      {"names ordered further by descending age", kByName, {{kNacido, true}}, 0, false},
      {"codes", kByCode, {}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    View v(people(), c.key, c.appended);
    v.setRange(c.range);
    if (c.limited) v.setLimits(104, 109);
    t.clear();
    setFieldNumber(people().fields[kCiudad], t.record(), 3);
    v.setToStart();
    const Read byKey = readOn(v);
    t.clear();
    setFieldNumber(people().fields[kCiudad], t.record(), 3);
    const Count taken = v.takeNumbers();
    EXPECT_EQ(taken.number(), static_cast<std::int64_t>(byKey.codes.size()));
    EXPECT_EQ(readOn(v).codes, byKey.codes);
    // Read again from the first number.
    v.toFirstNumber();
    EXPECT_EQ(readOn(v).codes, byKey.codes);
  }
}

}  // namespace
}  // namespace rt::testing
