#include "platform/base/text_match.h"

#include <cstring>

#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"

namespace rt {
namespace {

// The character as compared: folded through `fold`, if any.
unsigned char folded(char c, const unsigned char* fold) {
  const auto b = static_cast<unsigned char>(c);
  return fold != nullptr ? fold[b] : b;
}

// Whether `piece` (no "*") stands at `at` in `text`, "?" meeting any
// character.
bool standsAt(std::string_view text, std::size_t at, std::string_view piece,
              const unsigned char* fold) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] != '?' && folded(piece[i], fold) != folded(text[at + i], fold)) return false;
  }
  return true;
}

// The first place from `from` on where a character of `text` meets the
// pattern's character `c`: found with memchr, of the one or two bytes that
// fold alike.
std::size_t firstMayStand(std::string_view text, std::size_t from, char c,
                          const unsigned char* fold) {
  if (c == '?') return from < text.size() ? from : std::string_view::npos;
  const char first = static_cast<char>(folded(c, fold));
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

// The wildcard pattern over the whole text: the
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

bool isAsciiText(std::string_view text) { return asciiPrefix(text) == text.size(); }

}  // namespace

bool matchByMode(std::string_view text, std::string_view pattern, int mode) {
  const bool fold = (mode & kMatchNoCase) != 0;
  switch (mode & ~kMatchNoCase) {
    case kMatchWhole:
      return compareText(text, pattern, fold ? CaseMode::Insensitive : CaseMode::Sensitive) == 0;
    case kMatchWild:
      return piecesMatch(clip(text), clip(pattern), fold ? upperTable() : nullptr);
    default:
      return false;  // other kinds of match are not offered
  }
}

bool wildcardMatch(std::string_view text, std::string_view pattern, CaseMode mode) {
  return matchByMode(text, pattern,
                     kMatchWild | (mode == CaseMode::Insensitive ? kMatchNoCase : 0));
}

MatchPattern::MatchPattern(std::string_view pattern, int mode)
    : pattern_(clip(pattern)), mode_(mode) {
  const int kind = mode & ~kMatchNoCase;
  utf8AsIs_ =
      isAsciiText(pattern_) && (kind == kMatchWhole || pattern_.find('?') == std::string::npos);
}

bool MatchPattern::matches(std::string_view text) const {
  return matchByMode(text, pattern_, mode_);
}

}  // namespace rt
