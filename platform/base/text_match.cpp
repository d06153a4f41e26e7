#include "platform/base/text_match.h"

#include <cstring>

#include "platform/base/cp1252.h"

namespace rt {
namespace {

// Whether `piece` (no "*") stands at `at` in `text`, "?" meeting any
// character; the text's characters folded through `fold`, if any.
bool standsAt(std::string_view text, std::size_t at, std::string_view piece,
              const unsigned char* fold) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if (piece[i] != '?' && static_cast<unsigned char>(piece[i]) != (fold ? fold[c] : c))
      return false;
  }
  return true;
}

// The first place from `from` on where a character of `text` meets `first`
// (folded through `fold`, if any): found with memchr, of the one or two bytes
// that fold to it.
std::size_t firstMayStand(std::string_view text, std::size_t from, char first,
                          const unsigned char* fold) {
  if (first == '?') return from < text.size() ? from : std::string_view::npos;
  const char* begin = text.data() + from;
  const std::size_t n = text.size() - from;
  const char other = fold != nullptr ? lowerChar(first) : first;
  const bool two = other != first &&
                   fold[static_cast<unsigned char>(other)] == static_cast<unsigned char>(first);
  const void* a = std::memchr(begin, first, n);
  const void* b =
      two ? std::memchr(begin, other, a ? static_cast<const char*>(a) - begin : n) : nullptr;
  const void* at = b != nullptr ? b : a;
  return at == nullptr ? std::string_view::npos
                       : static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
}

// The pattern (already folded when `fold` is given) over the whole text: the
// pieces between the "*" in their order, the first at the start and the last
// at the end, each other one where it first stands after the one before it.
// Taking the first place for each is never worse than a later one, so the
// match is linear in the pieces' tries, with no backtracking.
bool piecesMatch(std::string_view text, std::string_view pattern, const unsigned char* fold) {
  const std::size_t firstStar = pattern.find('*');
  if (firstStar == std::string_view::npos)
    return text.size() == pattern.size() && standsAt(text, 0, pattern, fold);
  const std::string_view head = pattern.substr(0, firstStar);
  const std::size_t lastStar = pattern.rfind('*');
  const std::string_view tail = pattern.substr(lastStar + 1);
  if (text.size() < head.size() + tail.size() || !standsAt(text, 0, head, fold) ||
      !standsAt(text, text.size() - tail.size(), tail, fold)) {
    return false;
  }
  std::size_t from = head.size();
  const std::size_t end = text.size() - tail.size();
  for (std::size_t p = firstStar + 1; p < lastStar;) {
    std::size_t star = pattern.find('*', p);
    const std::string_view piece = pattern.substr(p, star - p);
    p = star + 1;
    if (piece.empty()) continue;
    while (true) {
      if (end - from < piece.size()) return false;
      from = firstMayStand(text.substr(0, end - piece.size() + 1), from, piece[0], fold);
      if (from == std::string_view::npos) return false;
      if (standsAt(text, from, piece, fold)) break;
      ++from;
    }
    from += piece.size();
  }
  return true;
}

bool isAsciiText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

MatchPattern::MatchPattern(std::string_view pattern, int mode)
    : kind_(mode & ~kMatchNoCase),
      caseMode_((mode & kMatchNoCase) != 0 ? CaseMode::Insensitive : CaseMode::Sensitive),
      pattern_(clip(pattern)) {
  if (kind_ == kMatchWild && caseMode_ == CaseMode::Insensitive) pattern_ = upper(pattern_);
  utf8AsIs_ =
      isAsciiText(pattern_) && (kind_ == kMatchWhole || pattern_.find('?') == std::string::npos);
}

bool MatchPattern::matches(std::string_view text) const {
  switch (kind_) {
    case kMatchWhole:
      return compareText(text, pattern_, caseMode_) == 0;
    case kMatchWild:
      return piecesMatch(clip(text), pattern_,
                         caseMode_ == CaseMode::Insensitive ? upperTable() : nullptr);
    default:
      return false;  // other kinds of match are not offered
  }
}

bool wildcardMatch(std::string_view text, std::string_view pattern, CaseMode mode) {
  return MatchPattern(pattern, kMatchWild | (mode == CaseMode::Insensitive ? kMatchNoCase : 0))
      .matches(text);
}

bool matchByMode(std::string_view text, std::string_view pattern, int mode) {
  return MatchPattern(pattern, mode).matches(text);
}

}  // namespace rt
