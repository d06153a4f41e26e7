// A view whose filter expression holds the key's numeric fields to a stretch
// of values reads only that stretch, through the key that puts the fields
// the filter fixes before the view's own, and shows what a walk of every
// record through the filter shows, in the same order, either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/fixed_width_text.h"
#include "platform/data/database.h"
#include "platform/data/record_names.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

// Visits by date (skipping an empty date), by patient and date, by patient.
const TableDef& visits() {
  static const TableDef def =
      TableBuilder("Visitas", "VIS", "VISITAS", plainFile(), 1)
          .field<UShort>("Paciente")
          .field<DateField>("Fecha")
          .field<String<20>>("Motivo")
          .key("VIS01", "Fecha", KeyKind::Duplicates, true, "Fecha")
          .key("VIS02", "Paciente,Fecha", KeyKind::Duplicates, true, "Paciente y Fecha")
          .key("VIS03", "Paciente", KeyKind::Duplicates, true, "Paciente")
          .build();
  return def;
}
enum { kPaciente, kFecha, kMotivo };
enum { kByDate, kByPatientDate, kByPatient };

class ViewKeyStretchTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Table& t = open(visits());
    // Patients 3 and 4 over dates 0 to 30, some dates twice, one visit
    // without a date (the date key leaves it out).
    const int rows[][2] = {{3, 10}, {4, 10}, {3, 12}, {4, 11}, {3, 0},  {3, 25}, {4, 5},
                           {3, 10}, {4, 30}, {3, 5},  {4, 12}, {5, 11}, {3, 30}};
    int n = 0;
    for (const auto& [patient, day] : rows) {
      t.clear();
      setFieldNumber(visits().fields[kPaciente], t.record(), patient);
      setFieldNumber(visits().fields[kFecha], t.record(), day);
      setFieldText(visits().fields[kMotivo], t.record(), "v" + std::to_string(++n));
      ASSERT_EQ(t.add(), 0);
    }
    reads.bind("LOC:Leidos", Binding::number([this] { return ++read; }));
  }
  void TearDown() override {
    table(visits()).close();
    DataTest::TearDown();
  }

  static std::string reason() {
    return std::string(clip(fieldText(visits().fields[kMotivo], table(visits()).record())));
  }
  // The reasons the view shows, forwards or backwards from its start.
  static std::vector<std::string> shown(View& v, bool forward = true) {
    std::vector<std::string> seen;
    v.setToStart();
    while ((forward ? v.next() : v.previous()) == rt::Step::Record) {
      seen.push_back(reason());
      resetTableStatements();  // as when the fiber suspends
    }
    return seen;
  }

  BindingTable reads;  // LOC:Leidos counts the records the filter is asked about
  double read = 0;
};

// Every record through the filter, as a walk of the whole key shows it.
std::vector<std::string> everyRecordThrough(const std::string& condition) {
  View all(visits(), kByDate);
  const FilterExpression e(condition, RecordNames({&visits()}));
  all.setFilter([&e] { return e.matches(); });
  std::vector<std::string> seen;
  all.setToStart();
  while (all.next() == rt::Step::Record) {
    seen.push_back(
        std::string(clip(fieldText(visits().fields[kMotivo], table(visits()).record()))));
  }
  return seen;
}

TEST_F(ViewKeyStretchTest, ReadsOnlyTheStretchTheFilterHoldsTheKeyTo) {
  struct Case {
    std::string condition;
    int stretch;  // records the view reads
  };
  const Case cases[] = {
      {"VIS:Fecha >= 10 AND VIS:Fecha <= 12", 7},
      {"(VIS:Fecha > 9.5 AND VIS:Fecha < 11) AND (VIS:Motivo <> 'v2')", 3},
      {"VIS:Paciente = 3", 6},  // not the dateless one: the date key leaves it out
      {"vis:paciente = 3 AND VIS:Fecha >= 6 AND 25 >= VIS:Fecha", 4},
      {"VIS:Paciente = 4 AND VIS:Fecha = 10", 1},
      {"VIS:Paciente = 3 AND VIS:Fecha >= 20 AND VIS:Fecha <= 10", 0},
      {"VIS:Paciente = 9", 0},
      {"VIS:Paciente = 3 OR VIS:Paciente = 5", 12},
      {"NOT VIS:Fecha < 25", 12},
  };
  for (const Case& c : cases) {
    View v(visits(), kByDate);
    ASSERT_EQ(v.setFilter("LOC:Leidos > 0 AND (" + c.condition + ")", &reads).code, 0);
    EXPECT_EQ(v.recordsToRead().number(), c.stretch) << c.condition;
    read = 0;
    const std::vector<std::string> forward = shown(v);
    EXPECT_EQ(read, c.stretch) << c.condition;
    EXPECT_EQ(forward, everyRecordThrough(c.condition)) << c.condition;
    const std::vector<std::string> backward = shown(v, false);
    EXPECT_EQ(std::vector<std::string>(backward.rbegin(), backward.rend()), forward) << c.condition;
    EXPECT_EQ(v.order().components.size(), 1u) << "the view's own order";
  }
}

// The stretch the view reads is all its filter asks only when the filter
// says nothing but the stretches of the fields the walk fixes or limits:
// then the database's count of the stretch, bounded or not, is the view's.
TEST_F(ViewKeyStretchTest, TheStretchIsTheWholeFilterOnlyWhenNothingElseIsAsked) {
  const struct {
    const char* condition;
    bool isTheStretch;
  } cases[] = {
      {"", true},
      {"VIS:Fecha >= 10 AND VIS:Fecha <= 12", true},
      {"VIS:Fecha > 9.5 AND VIS:Fecha < 11", true},
      {"VIS:Paciente = 3", true},
      {"vis:paciente = 3 AND (VIS:Fecha >= 6 AND 25 >= VIS:Fecha)", true},
      {"(VIS:Fecha > 9.5 AND VIS:Fecha < 11) AND (VIS:Motivo <> 'v2')", false},
      {"VIS:Paciente = 3 OR VIS:Paciente = 5", false},
      {"NOT VIS:Fecha < 25", false},
      {"VIS:Fecha <> 10", false},
      {"VIS:Paciente >= 4", false},  // not a stretch of the date key
      {"VIS:Fecha >= 'x'", false},
  };
  for (const auto& c : cases) {
    View v(visits(), kByDate);
    ASSERT_EQ(v.setFilter(c.condition).code, 0) << c.condition;
    EXPECT_EQ(v.filterIsItsStretch(), c.isTheStretch) << c.condition;
    const std::int64_t stretch = v.recordsToRead().number().value();
    EXPECT_EQ(v.recordsToRead(2).number(), std::min<std::int64_t>(stretch, 2)) << c.condition;
    if (c.isTheStretch) {
      EXPECT_EQ(v.records().number(), stretch) << c.condition;
    }
  }
  View v(visits(), kByDate);
  v.setFilter([] { return true; });
  EXPECT_FALSE(v.filterIsItsStretch()) << "a function only the program can ask";
}

// A filter that asks only stretches of the table's own whole numbers, of
// the key the view reads or of other fields, is counted by the database as
// the view gives its records, bounded or not; a filter that asks anything
// more is not counted there.
TEST_F(ViewKeyStretchTest, TheDatabaseCountsAFilterOfTheTablesOwnWholeNumbers) {
  const struct {
    int key;
    const char* condition;
    bool counted;
  } cases[] = {
      {kByDate, "", true},
      {kByDate, "VIS:Paciente >= 4", true},  // not a stretch of the date key
      {kByDate, "VIS:Paciente >= 3", true},  // not the dateless one the date key leaves out
      {kByDate, "VIS:Paciente >= 4 AND VIS:Fecha <= 11", true},
      {kByDate, "VIS:Paciente = 3 AND VIS:Fecha > 9.5", true},
      {kByPatient, "VIS:Fecha = 10", true},
      {kByPatient, "VIS:Fecha = 0", true},  // the visit without a date
      {kByPatient, "VIS:Fecha >= 11 AND VIS:Fecha <= 5", true},
      {kByDate, "VIS:Paciente = 3 OR VIS:Paciente = 5", false},
      {kByDate, "VIS:Paciente >= 4 AND VIS:Motivo <> 'v2'", false},
      {kByDate, "VIS:Fecha <> 10", false},
  };
  for (const auto& c : cases) {
    View v(visits(), c.key);
    ASSERT_EQ(v.setFilter(c.condition).code, 0) << c.condition;
    const std::int64_t given = v.records().number().value();
    if (!c.counted) {
      EXPECT_EQ(v.recordsCounted(-1).is(), Count::Is::Uncountable) << c.condition;
      continue;
    }
    EXPECT_EQ(v.recordsCounted(-1).number(), given) << c.condition;
    EXPECT_EQ(v.recordsCounted(2).number(), std::min<std::int64_t>(given, 2)) << c.condition;
  }
  View v(visits(), kByDate);
  v.setFilter([] { return true; });
  EXPECT_EQ(v.recordsCounted(-1).is(), Count::Is::Uncountable)
      << "a function only the program can ask";
}

// The count goes a run of record numbers at a time, the caller called
// between runs, and stops once it has counted as many as it was asked for.
TEST_F(ViewKeyStretchTest, TheCountGoesARunOfRecordNumbersAtATime) {
  Table& t = table(visits());
  const std::int64_t added = View::kCountedRun + 5;
  ASSERT_EQ(beginTransaction(), 0);
  for (std::int64_t i = 0; i < added; ++i) {
    t.clear();
    setFieldNumber(visits().fields[kPaciente], t.record(), 6);
    setFieldNumber(visits().fields[kFecha], t.record(), 7);
    ASSERT_EQ(t.add(), 0);
  }
  ASSERT_EQ(commitTransaction(), 0);
  View v(visits(), kByDate);
  ASSERT_EQ(v.setFilter("VIS:Paciente >= 5").code, 0);
  int runs = 0;
  EXPECT_EQ(v.recordsCounted(-1, [&runs] { ++runs; }).number(), added + 1);
  EXPECT_EQ(runs, 2);
  runs = 0;
  EXPECT_EQ(v.recordsCounted(100, [&runs] { ++runs; }).number(), 100);
  EXPECT_EQ(runs, 1);
}

// Counted a run of records at a time, each run a statement that seeks from
// where the last one ended, the stretch holds as many records as counted at
// once, bounded or not, whatever the run's length: through a fixed patient,
// between limits, with every component fixed, with a key's duplicates. The
// caller is called after each whole run, and the walk's statements may be
// reset there (a suspend). Also in orders that append descending and text
// components to the key: a run may end among a key value's duplicates.
TEST_F(ViewKeyStretchTest, TheStretchCountedInRunsIsTheWholeCount) {
  const struct {
    int key;
    const char* condition;
    std::vector<KeyComponent> appended;
  } cases[] = {
      {kByDate, "", {}},
      {kByDate, "VIS:Fecha >= 10 AND VIS:Fecha <= 12", {}},
      {kByDate, "VIS:Paciente = 3", {}},
      {kByDate, "VIS:Paciente = 4 AND VIS:Fecha >= 10", {}},
      {kByPatient, "", {}},
      {kByPatient, "VIS:Paciente = 4", {}},
      {kByPatientDate, "VIS:Paciente = 9", {}},
      {kByPatient, "", {{kFecha, true}, {kMotivo, false}}},
      {kByPatient, "VIS:Paciente = 3", {{kFecha, true}}},
      {kByPatient, "VIS:Paciente = 3", {{kMotivo, true}}},
      {kByDate, "", {{kMotivo, true}}},
  };
  for (const auto& c : cases) {
    View v(visits(), c.key, c.appended);
    ASSERT_EQ(v.setFilter(c.condition).code, 0) << c.condition;
    const std::int64_t whole = v.recordsToRead().number().value();
    for (const std::int64_t run : {1, 2, 3, 5, 64}) {
      for (const std::int64_t most : {-1, 0, 1, 2, 3, 4, 6, 7, 50}) {
        int calls = 0;
        const std::optional<std::int64_t> counted = v.recordsToRead(
                                                         most,
                                                         [&calls] {
                                                           ++calls;
                                                           resetTableStatements();
                                                         },
                                                         run)
                                                        .number();
        EXPECT_EQ(counted, most < 0 ? whole : std::min(whole, most))
            << c.condition << " run " << run << " most " << most;
        if (most < 0) {
          EXPECT_EQ(calls, whole / run) << c.condition << " run " << run;
        }
      }
    }
  }
}

// Moved to a record or to key values outside the fixed patient, the walk
// goes on from that date among the patient's records, as a walk of the date
// key through the filter does.
TEST_F(ViewKeyStretchTest, PositionsOutsideTheFixedValuesGoOnFromTheirDate) {
  View v(visits(), kByDate);
  ASSERT_EQ(v.setFilter("VIS:Paciente = 3").code, 0);
  EXPECT_EQ(shown(v), (std::vector<std::string>{"v10", "v1", "v8", "v3", "v6", "v13"}));
  View all(visits(), kByDate);
  all.setToStart();
  while (all.next() == rt::Step::Record && reason() != "v4") {
  }
  ASSERT_EQ(reason(), "v4");  // patient 4 on day 11
  ASSERT_EQ(v.reset(all.position()), 0);
  ASSERT_EQ(v.next(), rt::Step::Record);
  EXPECT_EQ(reason(), "v3");
  ASSERT_EQ(v.reset(all.position()), 0);
  ASSERT_EQ(v.previous(), rt::Step::Record);
  EXPECT_EQ(reason(), "v8");
  Table& t = table(visits());
  t.clear();
  setFieldNumber(visits().fields[kPaciente], t.record(), 4);
  setFieldNumber(visits().fields[kFecha], t.record(), 25);
  v.setFromBuffer();
  ASSERT_EQ(v.next(), rt::Step::Record);
  EXPECT_EQ(reason(), "v6");
  // A filter given after the walk began starts it again on its own stretch.
  ASSERT_EQ(v.setFilter("VIS:Paciente = 4").code, 0);
  ASSERT_EQ(v.next(), rt::Step::Record);
  EXPECT_EQ(reason(), "v7");
  v.setFilter(View::Filter{});
  EXPECT_EQ(v.recordsToRead().number(), 12);
}

}  // namespace
}  // namespace rt::testing
