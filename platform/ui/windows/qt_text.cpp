/*
 * Converts CP1252 bytes to QString and back through the codec's per-character tables, and lists
 * the characters of a QString that have no CP1252 byte.
 */
#include "platform/ui/windows/qt_text.h"

#include <algorithm>

#include "platform/base/cp1252.h"

namespace rt {

// Character by character through the codec's tables: rich-text notes of
// 25,000 characters cross this boundary on every keystroke's refresh.
QString toQString(std::string_view cp1252) {
  // Sized once and written through its buffer, one QChar per byte.
  QString out(static_cast<qsizetype>(cp1252.size()), Qt::Uninitialized);
  QChar* at = out.data();
  for (const char c : cp1252) *at++ = QChar(cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string fromQString(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    // ASCII units map to themselves without a table lookup.
    if (unit < 0x80) {
      out += static_cast<char>(unit);
      continue;
    }
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += '?';  // no character beyond the 16-bit plane has a CP1252 byte
      ++i;
      continue;
    }
    const int byte = codePointToCp1252(unit);
    // A zero from the table means no byte, so the character becomes '?'.
    out += byte != 0 ? static_cast<char>(byte) : '?';
  }
  return out;
}

std::vector<OutsideCharacter> outsideCp1252(const QString& text) {
  std::vector<OutsideCharacter> found;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i].unicode();
    if (unit < 0x80) continue;
    // A surrogate pair is reported as one full code point of length 2; a single unit that has a
    // CP1252 byte is skipped.
    OutsideCharacter c{unit, i, 1};
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      c = {QChar::surrogateToUcs4(unit, text[i + 1].unicode()), i, 2};
      ++i;
    } else if (codePointToCp1252(unit) != 0) {
      continue;
    }
    // The linear search keeps each code point once, at its first position.
    const bool seen = std::any_of(found.begin(), found.end(), [&](const OutsideCharacter& f) {
      return f.codePoint == c.codePoint;
    });
    if (!seen) found.push_back(c);
  }
  return found;
}

}  // namespace rt
