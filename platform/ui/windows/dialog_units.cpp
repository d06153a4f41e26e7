/*
 * Converts between dialog units and pixels for one font, keeping its average character width and
 * line height from construction; both directions round to the nearest whole value.
 */
#include "platform/ui/windows/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace rt {

DialogUnits::DialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  charWidth_ = metrics.averageCharWidth();
  charHeight_ = metrics.height();
}

// Rounded to the nearest pixel, as the runtime converts.
int DialogUnits::x(int units) const { return (units * charWidth_ + 2) / 4; }
// With a line height of 16, 10 units give (160 + 4) / 8 = 20 pixels.
int DialogUnits::y(int units) const { return (units * charHeight_ + 4) / 8; }

int DialogUnits::unitsX(int pixels) const {
  // A zero-width font gives 0 units instead of dividing by zero.
  return charWidth_ > 0 ? (pixels * 4 + charWidth_ / 2) / charWidth_ : 0;
}
int DialogUnits::unitsY(int pixels) const {
  return charHeight_ > 0 ? (pixels * 8 + charHeight_ / 2) / charHeight_ : 0;
}

DialogUnits DialogUnits::of(const QWidget* window) { return DialogUnits(window->font()); }

}  // namespace rt
