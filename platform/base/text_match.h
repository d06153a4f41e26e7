#pragma once
// Wildcard matching of runtime text: "*" stands for any run of characters and
// "?" for any one character. Trailing spaces of both texts never count.
#include <string>
#include <string_view>

#include "platform/base/text_order.h"

namespace rt {

bool wildcardMatch(std::string_view text, std::string_view pattern,
                   CaseMode mode = CaseMode::Sensitive);

// The expression language's MATCH by its mode: 0 compares the whole texts, 1
// reads "*" and "?" as wildcards; adding 16 ignores case. Any other mode
// matches nothing.
inline constexpr int kMatchWhole = 0, kMatchWild = 1, kMatchNoCase = 16;
bool matchByMode(std::string_view text, std::string_view pattern, int mode);

// A MATCH pattern and mode read once, for matching many texts.
class MatchPattern {
 public:
  MatchPattern(std::string_view pattern, int mode);
  bool matches(std::string_view text) const;
  // Whether the UTF-8 form of a text matches exactly when its CP1252 form
  // does, so stored text need not be converted: a pattern of ASCII letters
  // and "*" only (case folding never crosses between ASCII and the rest).
  bool matchesUtf8AsIs() const { return utf8AsIs_; }

 private:
  std::string pattern_;  // without trailing spaces
  int mode_;
  bool utf8AsIs_ = false;
};

}  // namespace rt
