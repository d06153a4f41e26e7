// Taking display pictures apart, and the token readers the parse is built on.
#include "textlib/picture_spec.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "platform/base/fixed_width_text.h"
#include "platform/base/text_order.h"
#include "textlib/value_text.h"

namespace textlib {
namespace {

// Character class for the digit runs read by TakeCharsFrom_; a run read with no limit may be
// longer than its field, and put then cuts it.
constexpr std::string_view kDigits = "0123456789";
// Pictures, and the parts stored from them, are cut to this many characters.
constexpr std::size_t kPictureWidth = 251;

// Stores a value in a fixed-width field: cut to the width.
void put(std::string& field, std::string_view value, std::size_t width) {
  // A longer value keeps only its first width characters, and a shorter one is stored as it is,
  // not padded; for example, put(SIZE, "1234567", 6) stores "123456".
  field.assign(value.substr(0, width));
}

std::string oneChar(char c) { return std::string(1, c); }

// The character a date or time separator token stands for.
std::string partSeparator(const std::string& token, std::string_view otherwise) {
  // "." and "-" stand for themselves, "_" for a space, "`" for a comma and "!" for no separator at
  // all; any other token, the empty one included, gives the caller's default, such as "/" for
  // dates.
  if (token == "." || token == "-") return token;
  if (token == "_") return " ";
  if (token == "`") return ",";
  if (token == "!") return {};
  return std::string(otherwise);
}

// The picture an operation works on: the argument, or PIC when asked for or
// when the argument is empty; trailing spaces removed and cut to PIC's width.
std::string workingPicture(std::string_view picture, bool useOwn, const std::string& own) {
  // Clipping again after the cut drops any spaces the cut may have left at the end.
  const std::string_view source = useOwn || picture.empty() ? std::string_view(own) : picture;
  return std::string(rt::clip(rt::clip(source).substr(0, kPictureWidth)));
}

// The picture when it is of the given kind ("@" and the letter in any case).
std::optional<std::string> pictureOfKind(std::string_view picture, bool useOwn,
                                         const std::string& own, char letter) {
  std::string text = workingPicture(picture, useOwn, own);
  // Needs at least "@" and a kind letter; the letter is compared upper-cased, so "@n10" is of kind
  // 'N', and callers pass the upper-case letter.
  if (text.size() < 2 || text[0] != '@' || rt::upperChar(text[1]) != letter) return std::nullopt;
  return text;
}

}  // namespace

bool PictureSpec::isSet(std::string_view field) {
  // Empty fields and all-space fields both count as unset.
  return field.find_first_not_of(' ') != std::string_view::npos;
}

void PictureSpec::Trace(std::string_view text) { value_text::trace(text); }

// ---- Token readers -----------------------------------------------------------

std::string PictureSpec::TakeChars_(const char* buffer, int bufferSize, int& position, int maxCount,
                                    std::string_view charClass) {
  // The text ends at the first NUL or after bufferSize bytes, whichever comes first; a null buffer
  // or a size of zero or less reads as empty text, so nothing is taken and position stays.
  const std::string_view text =
      buffer != nullptr && bufferSize > 0
          ? std::string_view(buffer, strnlen(buffer, static_cast<std::size_t>(bufferSize)))
          : std::string_view();
  return TakeCharsFrom_(text, position, maxCount, charClass);
}

std::string PictureSpec::TakeCharsFrom_(std::string_view text, int& position, int maxCount,
                                        std::string_view charClass) {
  // position is 1-based and, on return, points at the first character not taken, so consecutive
  // calls read consecutive runs; a maxCount of 0 means no limit.
  text = rt::clip(text);
  const auto length = static_cast<std::int64_t>(text.size());
  // Out of range, or a negative maxCount: empty result, position untouched.
  if (position < 1 || position > length || maxCount < 0) return {};
  std::int64_t limit = length;
  // Computed in 64 bits so that position plus a large maxCount cannot overflow; for position 3 and
  // maxCount 1 the limit is 3, which allows one character.
  if (maxCount > 0) limit = std::min<std::int64_t>(length, std::int64_t{position} + maxCount - 1);
  const int start = position;
  // Example: "@N10.2" read from position 3 with the digit class and no limit takes "10" and leaves
  // position at 5, on the ".".
  while (position <= limit && charClass.find(text[position - 1]) != std::string_view::npos) {
    ++position;
  }
  // A first character outside the class gives an empty string with position unchanged.
  return std::string(text.substr(start - 1, position - start));
}

std::string PictureSpec::TakeDelimited_(const char* buffer, int bufferSize, int& position,
                                        char delimiter) {
  // Same buffer rules as TakeChars_.
  const std::string_view text =
      buffer != nullptr && bufferSize > 0
          ? std::string_view(buffer, strnlen(buffer, static_cast<std::size_t>(bufferSize)))
          : std::string_view();
  return TakeDelimitedFrom_(text, position, delimiter);
}

std::string PictureSpec::TakeDelimitedFrom_(std::string_view text, int& position, char delimiter) {
  text = rt::clip(text);
  const auto length = static_cast<std::int64_t>(text.size());
  // The character at position must be the opening delimiter; otherwise nothing is taken and
  // position stays, which lets callers try this reader as an alternative to another.
  if (position < 1 || position > length || text[position - 1] != delimiter) return {};
  const std::size_t open = static_cast<std::size_t>(position - 1);
  const std::size_t close = text.find(delimiter, open + 1);
  if (close == std::string_view::npos) {
    // With no closing delimiter the reader moves past the end, so every later reader on this text
    // returns empty.
    position = static_cast<int>(length) + 1;
    return {};
  }
  // Step past the closing delimiter: close is 0-based, so +1 makes it 1-based and +1 more moves
  // beyond it; "~EUR~5" read from position 1 gives "EUR" and position 6.
  position = static_cast<int>(close) + 2;
  return std::string(text.substr(open + 1, close - open - 1));
}

// ---- Taking apart --------------------------------------------------------------

std::optional<std::string> PictureSpec::beginKind(std::string_view picture, bool useOwn,
                                                  char letter) {
  // Only a picture of the right kind replaces PIC and PICTYPE; otherwise both keep what they held.
  auto text = pictureOfKind(picture, useOwn, PIC, letter);
  if (text) {
    PIC = *text;
    PICTYPE = oneChar(letter);
  }
  return text;
}

int PictureSpec::ParsePicture(std::string_view picture, bool useOwn) {
  // PIC takes the working picture even when it turns out to be of no known kind, and the return
  // value is then 1.
  PIC = workingPicture(picture, useOwn, PIC);
  if (PIC.size() < 2 || PIC[0] != '@') return 1;
  // Each parser is given PIC with useOwn set, so it rereads the picture just stored; that picture
  // is already clipped, so rereading leaves it as it is.
  switch (rt::upperChar(PIC[1])) {
    case 'N':
      return ParseNumberPicture(PIC, true);
    case 'D':
      return ParseDatePicture(PIC, true);
    case 'S':
      return ParseStringPicture(PIC, true);
    case 'T':
      return ParseTimePicture(PIC, true);
    case 'H':
      return ParseHoursPicture(PIC, true);
    case 'E':
      return ParseScientificPicture(PIC, true);
    case 'P':
      return ParsePatternPicture(PIC, true);
    case 'K':
      return ParseKeyInPicture(PIC, true);
    case 'U':
      return ParseUnixPicture(PIC, true);
    case 'X':
      return ParseHexPicture(PIC, true);
    default:
      return 1;
  }
}

int PictureSpec::ParseNumberPicture(std::string_view picture, bool useOwn) {
  // The parts follow in a fixed order and each reader starts where the last one stopped; a missing
  // part leaves its field empty, and every field below is assigned on each call.
  const auto text = beginKind(picture, useOwn, 'N');
  if (!text) return 1;
  int pos = 3;
  const auto take = [&](std::string_view set, int max) {
    return TakeCharsFrom_(*text, pos, max, set);
  };
  // A currency is either a bare "$" or any text between "~" marks, such as "~EUR~".
  const auto currency = [&] {
    std::string c = take("$", 1);
    return c.empty() ? TakeDelimitedFrom_(*text, pos, '~') : c;
  };
  // Trace of "@N$-10.2": currency "$", sign "-", no fill, size "10", grouping "."; the "2" is no
  // separator, so the step below moves the "." over, and places then reads "2".
  put(CURRENCYBEFORE, currency(), 10);
  put(SIGNBEFORE, take("-(", 1), 1);
  put(FILL, take("0_*", 1), 1);
  put(SIZE, take(kDigits, 0), 6);
  put(GROUPING, take("._", 1), 1);
  put(SEPARATOR, take(".vV`", 1), 1);
  if (SEPARATOR.empty() && GROUPING == ".") {
    // A lone "." is the decimal mark, not grouping: @N10.2 has two places.
    SEPARATOR = ".";
    GROUPING.clear();
  }
  put(PLACES, take(kDigits, 0), 6);
  put(SIGNAFTER, take("-)", 1), 1);
  put(CURRENCYAFTER, currency(), 10);
  // A "B" or "b" flag counts only when it comes last, after the trailing currency.
  put(B, take("Bb", 1), 1);
  return 0;
}

int PictureSpec::ParseHoursPicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'H');
  if (!text) return 1;
  std::string asNumber = *text;
  // Parse as a number picture with "@H" changed to "@N"; that call stores the "@N" form in PIC and
  // "N" in PICTYPE, which the next two lines set back.
  asNumber[1] = 'N';
  ParseNumberPicture(asNumber, false);
  PIC = *text;
  PICTYPE = "H";
  return 0;
}

int PictureSpec::ParseScientificPicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'E');
  if (!text) return 1;
  int pos = 3;
  put(SIZE, TakeCharsFrom_(*text, pos, 0, kDigits), 6);
  // Up to two characters from ".", "_" and "`" name the decimal mark and the grouping together,
  // decoded below.
  put(S, TakeCharsFrom_(*text, pos, 2, "._`"), 2);
  put(N, TakeCharsFrom_(*text, pos, 0, kDigits), 6);
  put(B, TakeCharsFrom_(*text, pos, 1, "Bb"), 1);
  // Any other S, such as none or a lone "_", leaves SEPARATOR and GROUPING as they were before
  // this call.
  if (S == ".") {
    SEPARATOR = ".", GROUPING = ",";
  } else if (S == "..") {
    SEPARATOR = ".", GROUPING = ".";
  } else if (S == "`") {
    SEPARATOR = ",", GROUPING = ".";
  } else if (S == "_.") {
    SEPARATOR = ".", GROUPING = " ";
  }
  return 0;
}

int PictureSpec::ParseDatePicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'D');
  if (!text) return 1;
  int pos = 3;
  const auto take = [&](std::string_view set, int max) {
    return TakeCharsFrom_(*text, pos, max, set);
  };
  // A leading "0" is the zero fill, not part of the layout: "@D06" gives fill "0" and layout "6",
  // while "@D10" gives layout "10".
  put(FILL, take("0", 1), 1);
  put(N, take(kDigits, 0), 6);
  put(S, take(".-_!`", 1), 2);
  // Direction ">" or "<", then up to two digits of range.
  put(DIRECTION, take("><", 1), 1);
  put(RANGE, take(kDigits, 2), 2);
  // The flags are read one at a time in the order B, U, M, L, T, each only at its place in that
  // order.
  put(B, take("Bb", 1), 1);
  put(U, take("Uu", 1), 1);
  put(MILLI, take("Mm", 1), 1);
  put(LOCAL, take("Ll", 1), 1);
  put(UTC, take("Tt", 1), 1);
  // With no separator token the date separator is "/".
  SEPARATOR = partSeparator(S, "/");
  // Milliseconds imply the U flag.
  if (isSet(MILLI)) U = "U";
  return 0;
}

int PictureSpec::ParseTimePicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'T');
  if (!text) return 1;
  int pos = 3;
  // Fill, layout and separator are read as for dates, but with ":" as the default separator.
  put(FILL, TakeCharsFrom_(*text, pos, 1, "0"), 1);
  put(N, TakeCharsFrom_(*text, pos, 0, kDigits), 6);
  put(S, TakeCharsFrom_(*text, pos, 1, ".-_`"), 2);
  SEPARATOR = partSeparator(S, ":");
  // The flags may come in any order among the next five characters.
  const std::string_view flags = std::string_view(*text).substr(
      std::min<std::size_t>(static_cast<std::size_t>(pos - 1), text->size()), 5);
  const auto flag = [&](char upper) -> std::string {
    // Returns the first flag character that matches the upper-case letter, in the case it was
    // written; position is not moved past the flags.
    for (char c : flags) {
      if (rt::upperChar(c) == upper) return oneChar(c);
    }
    return {};
  };
  B = flag('B');
  U = flag('U');
  MILLI.clear();
  if (std::string m = flag('M'); !m.empty()) {
    MILLI = m;
    // As for dates, milliseconds imply the U flag.
    U = "U";
  }
  Z = flag('Z');
  LOCAL = flag('L');
  UTC = flag('T');
  // The hours are shown by a number picture of their own.
  if (static_cast<std::size_t>(pos) <= text->size() && (*text)[pos - 1] == '@') {
    const std::size_t end = text->find('@', static_cast<std::size_t>(pos));
    put(NUMBERPART,
        std::string_view(*text).substr(
            pos - 1, end == std::string::npos ? std::string::npos : end - (pos - 1)),
        kPictureWidth);
  } else {
    NUMBERPART = FILL == "0" ? "@N02" : "@N10";
  }
  return 0;
}

int PictureSpec::ParseStringPicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'S');
  if (!text) return 1;
  int pos = 3;
  // A bare "@S" stores "-1" as the length; otherwise up to the first four digits are kept, and
  // text with no digits after "@S" leaves LENGTH empty.
  if (text->size() == 2) {
    LENGTH = "-1";
  } else {
    put(LENGTH, TakeCharsFrom_(*text, pos, 0, kDigits), 4);
  }
  return 0;
}

int PictureSpec::parseLaidPattern(std::string_view picture, bool useOwn, char kind) {
  const auto text = beginKind(picture, useOwn, kind);
  if (!text) return 1;
  // The kind letter as written, upper or lower case, is kept in UPPER and also closes the pattern.
  UPPER = oneChar((*text)[1]);
  // Position 2 is the kind letter itself, so it serves as the opening delimiter: "@P###-##P" gives
  // PATTERN "###-##", and "@pP-#p" gives "P-#".
  int pos = 2;
  put(PATTERN, TakeDelimitedFrom_(*text, pos, (*text)[1]), 255);
  // With no closing letter the delimited reader has moved past the end, so B stays empty.
  put(B, TakeCharsFrom_(*text, pos, 1, "Bb"), 1);
  return 0;
}

int PictureSpec::ParsePatternPicture(std::string_view picture, bool useOwn) {
  return parseLaidPattern(picture, useOwn, 'P');
}

int PictureSpec::ParseKeyInPicture(std::string_view picture, bool useOwn) {
  return parseLaidPattern(picture, useOwn, 'K');
}

int PictureSpec::ParseUnixPicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'U');
  if (!text) return 1;
  // The closing "@" lets every part below end on an "@".
  const std::string work = *text + "@";
  const auto at = [&](int p) {
    return p >= 1 && p <= static_cast<int>(work.size()) ? work[p - 1] : '\0';
  };
  const auto lowerAt = [&](int p) { return rt::lowerChar(at(p)); };
  int pos = 3;
  put(N, TakeCharsFrom_(work, pos, 0, kDigits), 6);
  // An empty or zero count becomes "1".
  if (value_text::leadingNumber(N) == 0) N = "1";
  MILLI.clear();
  SERIALDATE.clear();
  SERIALTIME.clear();
  // Right after the digits, "@@" or "@m@" means an "@" separator, with "m" asking for
  // milliseconds; a single "@" starts the date part, and the separator is then "T" with S empty.
  if (at(pos) == '@') {
    if (lowerAt(pos + 1) == 'm') {
      MILLI = "m";
      ++pos;
    }
    if (at(pos + 1) == '@') {
      S = "@", SEPARATOR = "@";
      ++pos;
    } else {
      S.clear(), SEPARATOR = "T";
    }
  } else {
    // Any other character is the separator, "_" standing for a space; it is followed by any run of
    // the flags m, d and t, in any order and case.
    const char separator = at(pos);
    S = oneChar(separator);
    SEPARATOR = separator == '_' ? " " : S;
    ++pos;
    for (;; ++pos) {
      const char c = lowerAt(pos);
      if (c == 'm') {
        MILLI = "m";
      } else if (c == 'd') {
        SERIALDATE = "d";
      } else if (c == 't') {
        SERIALTIME = "t";
      } else {
        break;
      }
    }
  }
  // A part runs from its "@" to the next one.
  const auto partAt = [&](char letter) -> std::optional<std::string> {
    // A part is taken only when "@" and its letter sit at the reading position, so the date part
    // must come before the time part; a missing part leaves position where it was.
    if (at(pos) != '@' || rt::upperChar(at(pos + 1)) != letter) return std::nullopt;
    // The closing "@" appended above means an end is always found; trace of "@U1_@D6@T4":
    // separator space, date part "@D6", time part "@T4".
    const std::size_t end = work.find('@', static_cast<std::size_t>(pos));
    std::string part = work.substr(pos - 1, end - (pos - 1));
    pos = static_cast<int>(end) + 1;
    return part;
  };
  const auto date = partAt('D');
  put(DATEPART, date ? *date : "@d010", kPictureWidth);
  const auto time = partAt('T');
  put(TIMEPART, time ? *time : "@t04", kPictureWidth);
  return 0;
}

int PictureSpec::ParseHexPicture(std::string_view picture, bool useOwn) {
  const auto text = beginKind(picture, useOwn, 'X');
  if (!text) return 1;
  // The kind letter as written, "X" or "x", is kept in UPPER.
  UPPER = oneChar((*text)[1]);
  int pos = 3;
  put(N, TakeCharsFrom_(*text, pos, 0, kDigits), 6);
  S.clear();
  SEPARATOR.clear();
  if (static_cast<std::size_t>(pos) <= text->size()) {
    // The one character after the digits is always taken as the separator, whatever it is; "_" is
    // kept in S but leaves SEPARATOR empty.
    const char separator = (*text)[pos - 1];
    S = oneChar(separator);
    if (separator != '_') SEPARATOR = S;
    ++pos;
  }
  // Reset on every parse, so a radix from an earlier picture does not carry over.
  BASE = 16;
  if (static_cast<std::size_t>(pos) <= text->size() && rt::upperChar((*text)[pos - 1]) == 'B') {
    ++pos;
    // "B" without digits names no radix: the default stays.
    const std::string radix = TakeCharsFrom_(*text, pos, 0, kDigits);
    if (!radix.empty()) {
      // Example: "@X32 B2" gives N "32", separator " " and BASE 2.
      BASE = value_text::clampToInt32(static_cast<double>(value_text::leadingNumber(radix)));
    }
  }
  return 0;
}

}  // namespace textlib
