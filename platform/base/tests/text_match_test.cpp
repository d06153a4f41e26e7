// MATCH's wildcards and case over runtime text, against a plain recursive
// reading of the wildcards over every short text and pattern of a few
// letters; and the same answer over a text's UTF-8 form wherever the pattern
// says it may be matched as it stands.
#include "platform/base/text_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"

namespace rt {
namespace {

// "*" any run, "?" any one character; case folded by upperChar when asked.
bool reference(std::string_view text, std::string_view pattern, bool fold) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (reference(text.substr(skip), pattern.substr(1), fold)) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  const bool same = pattern[0] == '?' ||
                    (fold ? upperChar(pattern[0]) == upperChar(text[0]) : pattern[0] == text[0]);
  return same && reference(text.substr(1), pattern.substr(1), fold);
}

// Every string of up to `length` characters of `letters`.
std::vector<std::string> every(const std::string& letters, std::size_t length) {
  std::vector<std::string> out{""};
  for (std::size_t from = 0; out.back().size() < length;) {
    const std::size_t to = out.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char c : letters) out.push_back(out[i] + c);
    }
    from = to;
  }
  return out;
}

TEST(TextMatch, WildcardsMatchAsTheirPlainReadingOverEveryShortTextAndPattern) {
  // "ñ"/"Ñ" fold into each other, as "a"/"A" do.
  const std::vector<std::string> texts = every("aAb\xF1\xD1", 5);
  const std::vector<std::string> patterns = every("ab\xD1*?", 4);
  for (int mode : {kMatchWild, kMatchWild | kMatchNoCase}) {
    for (const std::string& p : patterns) {
      const MatchPattern pattern(p, mode);
      for (const std::string& t : texts) {
        ASSERT_EQ(pattern.matches(t), reference(t, p, mode & kMatchNoCase))
            << "text '" << t << "' pattern '" << p << "' mode " << mode;
      }
    }
  }
}

TEST(TextMatch, TrailingSpacesWholeTextsAndOtherModes) {
  const struct {
    const char* text;
    const char* pattern;
    int mode;
    bool matches;
  } cases[] = {
      {"Ana   ", "*ana", 17, true},
      {"Ana", "ana  ", 17, true},
      {"Ana ", "Ana?", 1, false},
      {"Ana", "ANA", 16, true},
      {"Ana", "ANA", 0, false},
      {"Ana", "A*", 0, false},
      {"Ana", "*", 2, false},
      {"", "*", 17, true},
      {"", "", 1, true},
      {"x", "", 1, false},
      {"Revisión"_cp, "*REVISIÓN*"_cp, 17, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matchByMode(c.text, c.pattern, c.mode), c.matches)
        << c.text << " " << c.pattern << " " << c.mode;
  }
}

TEST(TextMatch, AnUtf8TextMatchesAsItsCp1252FormWhereThePatternAllows) {
  const char* const texts[] = {"Revisión anual"_cp,
                               "NIÑO con tos"_cp,
                               "año"_cp,
                               "Dolor",
                               "Ñandú 12"_cp,
                               "",
                               "a\xBF"
                               "b"};
  const char* const patterns[] = {"*REVISI*", "*nio*", "*o", "a*", "*12", "*", "dolor", "*a*b*"};
  for (const char* p : patterns) {
    for (int mode : {kMatchWild, kMatchWild | kMatchNoCase, kMatchWhole | kMatchNoCase}) {
      const MatchPattern pattern(p, mode);
      ASSERT_TRUE(pattern.matchesUtf8AsIs()) << p;
      for (const char* t : texts) {
        EXPECT_EQ(pattern.matches(cp1252ToUtf8(t)), pattern.matches(t)) << t << " " << p;
      }
    }
  }
  EXPECT_FALSE(MatchPattern("*a?o*", 17).matchesUtf8AsIs());
  EXPECT_FALSE(MatchPattern("*AÑO*"_cp, 17).matchesUtf8AsIs());
}

}  // namespace
}  // namespace rt
