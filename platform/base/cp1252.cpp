/*
 * Converts between CP1252 bytes and UTF-8 through a 32-entry table for bytes 0x80..0x9F; every
 * other byte is its own code point. Both directions copy the ASCII runs that asciiPrefix finds
 * unchanged, then convert one non-ASCII unit at a time, with appendUtf8 encoding and decodeUtf8
 * validating. utf16ToUtf8 reads units in the byte order its mark gives and pairs surrogates before
 * encoding.
 */
#include "platform/base/cp1252.h"

#include <array>
#include <cstring>

namespace rt {
namespace {

// Indexed by byte minus 0x80; codePointToCp1252 searches it linearly for the reverse mapping and
// takes the first match.
constexpr char32_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Picks 1 to 4 bytes by range. For example, U+00E9 is below 0x800 and gives 0xC0|3 = C3, then
// 0x80|0x29 = A9.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, 0 when malformed.
std::size_t decodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed.
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and
  // surrogates, so each code point has only one accepted spelling.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

std::size_t asciiPrefix(std::string_view text) {
  // Eight bytes at a time: stored text is mostly ASCII (rich-text notes
  // wholly), and every read record's text passes through here.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  std::size_t i = 0;
  // Whole 8-byte words first, with memcpy avoiding unaligned loads. A word with any high bit set
  // stops this loop, and the byte loop below finds the exact position inside it.
  for (; i + sizeof(std::uint64_t) <= text.size(); i += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

char32_t cp1252ToCodePoint(unsigned char c) {
  return (c >= 0x80 && c < 0xA0) ? kHigh[c - 0x80] : c;
}

int codePointToCp1252(char32_t cp) {
  // These ranges are the same number as byte and as code point; only 0x80..0x9F need the table.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
  }
  return 0;
}

std::string cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Leaves room to grow, since each non-ASCII byte becomes 2 or 3 UTF-8 bytes.
  out.reserve(text.size() + text.size() / 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t run = asciiPrefix(text.substr(i));
    out.append(text.substr(i, run));
    // i now indexes the first non-ASCII byte; after it is encoded, the loop's ++i steps past it.
    i += run;
    if (i == text.size()) break;
    appendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(text[i])));
  }
  return out;
}

std::string utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t run = asciiPrefix(text.substr(i));
    out.append(text.substr(i, run));
    i += run;
    if (i == text.size()) break;
    char32_t cp = 0;
    std::size_t len = decodeUtf8(text, i, cp);
    // A malformed byte is copied as it stands, taken as a CP1252 byte, and decoding resumes at the
    // very next byte.
    if (len == 0) {
      out += text[i];
      ++i;
      continue;
    }
    int b = codePointToCp1252(cp);
    // 0 is also the true answer for U+0000, so only a nonzero code point becomes '?'.
    out += (b == 0 && cp != 0) ? '?' : static_cast<char>(b);
    i += len;
  }
  return out;
}

bool readsAsText(std::string_view bytes) { return bytes.find('\0') == std::string_view::npos; }

std::optional<std::string> utf16ToUtf8(std::string_view bytes) {
  // The mark picks the order: FF FE 41 00 reads one unit, 0x0041.
  const bool little = bytes.starts_with("\xFF\xFE");
  if (!little && !bytes.starts_with("\xFE\xFF")) return std::nullopt;
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (b << 8 | a) : (a << 8 | b);
  };
  std::string out;
  // Starts past the mark; a trailing odd byte is ignored.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    char32_t cp = unit(i);
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    // Any surrogate still unpaired is replaced here, since appendUtf8 would otherwise encode it as
    // it stands.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
    appendUtf8(out, cp);
  }
  return out;
}

}  // namespace rt
