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

  // The view in the range of `rangeComponents` at its start (`from` 0), or
  // at the record with the code `from`, read again first as a list reads its
  // selected row.
  static void standAt(View& v, int rangeComponents, int from, bool forward) {
    Table& t = table(people());
    v.setRange(rangeComponents);
    if (from == 0) {
      v.setToStart();
      return;
    }
    t.clear();
    setFieldNumber(people().fields[kCodigo], t.record(), from);
    EXPECT_EQ(t.fetch(kByCode), rt::Fetch::Found);
    EXPECT_EQ(v.reset(t.position()), 0);
    EXPECT_EQ(forward ? v.next() : v.previous(), rt::Step::Record);
  }

  // The codes of the records the view reads on from `from` (0: its start,
  // otherwise the record with that code, read again first as a list reads
  // its selected row) that satisfy MATCH(field, pattern, 17): with the
  // search's test set, or testing each record read.
  std::vector<std::int64_t> found(int rangeComponents, int field, const std::string& pattern,
                                  int from, bool forward, bool searchTest) {
    Table& t = table(people());
    View v(people(), kByCityAge);
    standAt(v, rangeComponents, from, forward);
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

// The first match after a record found by reading the table in stored order
// (a search whose first slice in the key's order found nothing) is the one
// the walk in the key's order finds, from any record, with a range, a
// joined column's test, none, and the selection last.
TEST_F(ViewSeekTest, AMatchSoughtInStoredOrderIsTheFirstInTheKeysOrder) {
  Table& t = table(people());
  Table& s = open(secrets());
  // Stored order unlike every key's: names and cities scattered; a joined
  // text for each city but the third.
  constexpr int kPeople = 90;
  for (int i = 9; i <= kPeople; ++i) {
    const int scattered = (i * 37) % kPeople;
    person(t, i, "n" + std::to_string(scattered), 1 + scattered % 4, 1000 - i);
  }
  for (int city : {1, 2, 4}) {
    s.clear();
    setFieldNumber(secrets().fields[0], s.record(), city);
    setFieldText(secrets().fields[1], s.record(), "ciudad " + std::to_string(city));
    ASSERT_EQ(s.add(), 0);
  }
  const struct {
    int key;
    int rangeComponents;
    const char* name;
    const char* pattern;
  } cases[] = {
      {kByName, 0, "PER:Nombre", "*3*"},     // many, scattered
      {kByName, 0, "PER:Nombre", "n8?"},     // a few near the end of the key
      {kByName, 0, "PER:Nombre", "*zz*"},    // none
      {kByCityAge, 0, "PER:Nombre", "*7"},   // a descending component
      {kByCityAge, 1, "PER:Nombre", "*1*"},  // within the selected person's city
      {kByName, 0, "SEC:Texto", "*2*"},      // a joined column's test
  };
  for (const auto& c : cases) {
    for (int from = 0; from <= kPeople; from += 7) {
      if (c.rangeComponents > 0 && from == 0) continue;  // the range needs a record
      SCOPED_TRACE(std::string(c.pattern) + " from " + std::to_string(from));
      // The first record read after `from` whose test passes, with the seek
      // in stored order before the walk (slices of 8 records, then longer)
      // or without it.
      auto first = [&](bool stored) -> std::int64_t {
        View v(people(), c.key);
        v.join(secrets(), 0, {kCiudad});
        standAt(v, c.rangeComponents, from, true);
        EXPECT_TRUE(v.setMatchTest(c.name, c.pattern, 17));
        rt::Step read = rt::Step::StillLooking;
        if (stored) {
          while ((read = v.seekMatchInStoredOrder(8)) == rt::Step::StillLooking) {
          }
          if (read == rt::Step::End) return 0;
          EXPECT_EQ(read, rt::Step::Record);
        }
        while ((read = v.next()) == rt::Step::StillLooking) {
        }
        return read == rt::Step::Record ? number(t, kCodigo) : 0;
      };
      EXPECT_EQ(first(true), first(false));
    }
  }
}

}  // namespace
}  // namespace rt::testing
