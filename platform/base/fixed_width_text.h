#pragma once
// Fixed-width text fields: record fields and runtime strings hold their text
// padded with spaces to the field's width.
#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// Padded with spaces or cut to exactly `width` bytes.
std::string fixedWidth(std::string_view text, std::size_t width);
// Text without its trailing spaces (the runtime's CLIP).
std::string_view clip(std::string_view text);

}  // namespace rt
