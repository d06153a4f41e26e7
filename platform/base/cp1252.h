#pragma once
// The one codec between runtime text (CP1252 bytes) and UTF-8 (disk, logs,
// SQLite columns). Qt's side of the boundary lives in platform/ui.
#include <optional>
#include <string>
#include <string_view>

namespace rt {

// Every CP1252 byte maps to one code point; the five bytes Windows leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same
// value, so any byte string survives a round trip.
std::string cp1252ToUtf8(std::string_view text);

// Code points without a CP1252 byte become '?', as Windows substitutes them.
// Malformed UTF-8 bytes are taken as CP1252 bytes themselves.
std::string utf8ToCp1252(std::string_view text);

// Whether bytes read as text as utf8ToCp1252 reads them: no NUL byte. A
// file of another kind, or random bytes, holds NULs; any other control
// character is a stray byte of a text (an editor's end-of-file mark, a line
// break pasted from an office program), which the readers take as a space.
bool readsAsText(std::string_view bytes);

// Text that begins with a UTF-16 byte-order mark (either byte order), in
// UTF-8 without the mark; a lone surrogate becomes U+FFFD. nullopt when the
// bytes begin with no such mark.
std::optional<std::string> utf16ToUtf8(std::string_view bytes);

// How many leading bytes of `text` are ASCII (below 0x80): they read the
// same in CP1252 and in UTF-8.
std::size_t asciiPrefix(std::string_view text);

char32_t cp1252ToCodePoint(unsigned char c);
// 0 when the code point has no CP1252 byte (and is not 0 itself).
int codePointToCp1252(char32_t cp);

}  // namespace rt
