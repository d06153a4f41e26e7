#include "platform/base/cp1252.h"

#include <gtest/gtest.h>

#include "platform/base/cp_literal.h"

namespace {

TEST(Cp1252, SpanishTextRoundTrips) {
  const std::string utf8 = "Año, señor Núñez: €12 — «ok» ü";
  const std::string ansi = rt::utf8ToCp1252(utf8);
  EXPECT_EQ(ansi,
            "A\xF1o, se\xF1or N\xFA\xF1"
            "ez: \x80"
            "12 \x97 \xABok\xBB \xFC");
  EXPECT_EQ(rt::cp1252ToUtf8(ansi), utf8);
}

TEST(Cp1252, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(rt::utf8ToCp1252(rt::cp1252ToUtf8(all)), all);
}

// Long ASCII runs are taken several bytes at a time: a letter that is not
// ASCII at any place of a run, and at its ends, is neither lost nor doubled.
TEST(Cp1252, ALetterAnywhereInALongAsciiRun) {
  for (std::size_t length = 1; length <= 19; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string ansi(length, 'a'), utf8;
      ansi[at] = '\xF1';
      for (std::size_t i = 0; i < length; ++i) utf8 += i == at ? std::string("ñ") : "a";
      EXPECT_EQ(rt::cp1252ToUtf8(ansi), utf8) << length << " " << at;
      EXPECT_EQ(rt::utf8ToCp1252(utf8), ansi) << length << " " << at;
      EXPECT_EQ(rt::asciiPrefix(ansi), at);
      EXPECT_EQ(rt::asciiPrefix(utf8), at);
    }
    EXPECT_EQ(rt::asciiPrefix(std::string(length, 'a')), length);
  }
}

TEST(Cp1252, UnmappableAndMalformedInput) {
  EXPECT_EQ(rt::utf8ToCp1252("日本"), "??");
  EXPECT_EQ(rt::utf8ToCp1252("\xF0\x9F\x98\x80x"), "?x");
  // A stray byte that is not UTF-8 is kept as the CP1252 byte it is.
  EXPECT_EQ(rt::utf8ToCp1252("Núñez"_cp), "Núñez"_cp);
}

}  // namespace
