/*
 * Implements stream output and the two named crossings of the encoded-text types by delegating to
 * the CP1252 codec, and wraps strerror and error_code messages as Utf8Text.
 */
#include "platform/base/encoded_text.h"

#include <cstring>
#include <ostream>

#include "platform/base/cp1252.h"

namespace rt {

std::ostream& operator<<(std::ostream& out, const Utf8Text& text) { return out << text.utf8(); }

std::ostream& operator<<(std::ostream& out, const RuntimeText& text) {
  return out << cp1252ToUtf8(text.cp1252());
}

Utf8Text systemMessage(int error) { return Utf8Text(std::strerror(error)); }

Utf8Text systemMessage(const std::error_code& error) { return Utf8Text(error.message()); }

Utf8Text toUtf8Text(const RuntimeText& text) { return Utf8Text(cp1252ToUtf8(text.cp1252())); }

RuntimeText toRuntimeText(const Utf8Text& text) { return RuntimeText(utf8ToCp1252(text.utf8())); }

}  // namespace rt
