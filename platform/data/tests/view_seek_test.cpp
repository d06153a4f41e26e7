// A search for one whole value of the key's first free component seeks it
// in the key from where the view stands and finds what a walk that tests
// every record finds, from any record, either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/number_text.h"
#include "platform/base/text_match.h"
#include "platform/data/tests/test_tables.h"
#include "platform/data/view.h"

namespace rt::testing {
namespace {

class ViewSeekTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    Table& t = open(people());
    // Cities 2, 5 (four people, two born the same day) and 9; one person
    // without a city, whom the key leaves out.
    const int cities[] = {5, 2, 9, 5, 0, 5, 2, 5};
    const int born[] = {300, 100, 100, 200, 50, 200, 400, 100};
    for (int i = 0; i < 8; ++i) person(t, i + 1, "p" + std::to_string(i + 1), cities[i], born[i]);
  }

  // The codes of the records the view reads on from `from` (0: its start,
  // otherwise the record with that code, read again first as a list reads
  // its selected row) that satisfy MATCH(field, pattern, 17): with the
  // search's test set, or testing each record read.
  std::vector<std::int64_t> found(int rangeComponents, int field, const std::string& pattern,
                                  int from, bool forward, bool searchTest) {
    Table& t = table(people());
    View v(people(), kByCityAge);
    v.setRange(rangeComponents);
    if (from == 0) {
      v.setToStart();
    } else {
      t.clear();
      setFieldNumber(people().fields[kCodigo], t.record(), from);
      EXPECT_EQ(t.fetch(kByCode), rt::Fetch::Found);
      EXPECT_EQ(v.reset(t.position()), 0);
      EXPECT_EQ(forward ? v.next() : v.previous(), rt::Step::Record);
    }
    const std::string name = "PER:" + people().fields[field].name;
    if (searchTest) {
      EXPECT_TRUE(v.setMatchTest(name, pattern, 17)) << name << " " << pattern;
    }
    std::vector<std::int64_t> codes;
    for (rt::Step read; (read = forward ? v.next() : v.previous()) != rt::Step::End;) {
      if (read == rt::Step::StillLooking) continue;
      EXPECT_EQ(read, rt::Step::Record);
      if (read != rt::Step::Record) break;
      if (matchByMode(numberText(static_cast<double>(number(t, field))), pattern, 17))
        codes.push_back(number(t, kCodigo));
    }
    v.clearMatchTest();
    return codes;
  }
};

TEST_F(ViewSeekTest, AKeyValueIsSoughtFromAnyRecordEitherWayAndFindsWhatTheWalkFinds) {
  const struct {
    int rangeComponents;  // the city is fixed to the selected person's
    int field;
    const char* pattern;
  } cases[] = {
      {0, kCiudad, "5"},    // four people, two born the same day
      {0, kCiudad, "2"},    // the first city in the key
      {0, kCiudad, "9"},    // the last
      {0, kCiudad, "7"},    // none between
      {0, kCiudad, "1"},    // none before every city
      {0, kCiudad, "10"},   // none after
      {0, kCiudad, "0"},    // the key leaves out the person without a city
      {0, kCiudad, "5*"},   // patterns are walked
      {0, kCiudad, "?"},    //
      {1, kNacido, "200"},  // the descending component after the fixed city
      {1, kNacido, "100"}, {1, kNacido, "250"},
  };
  for (const auto& c : cases) {
    for (int from = 0; from <= 8; ++from) {
      if (from == 5) continue;  // not in the key
      for (bool forward : {true, false}) {
        if (c.rangeComponents > 0 && from == 0) continue;  // the range needs a record
        SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(from) +
                     (forward ? " forward" : " backward"));
        EXPECT_EQ(found(c.rangeComponents, c.field, c.pattern, from, forward, true),
                  found(c.rangeComponents, c.field, c.pattern, from, forward, false));
      }
    }
  }
}

}  // namespace
}  // namespace rt::testing
