/*
 * Pads or cuts text to an exact byte width, and strips the trailing spaces such padding leaves.
 */
#include "platform/base/fixed_width_text.h"

namespace rt {

std::string fixedWidth(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string_view clip(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n);
}

}  // namespace rt
