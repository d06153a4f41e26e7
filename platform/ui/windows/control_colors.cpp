/*
 * Converts between the data's blue-green-red values and Qt colours, and keeps a control's
 * background colour, font colour and required flag on the widget itself. setBackgroundColor picks
 * a palette role from the control's kind, writes the colour into the control's palette and records
 * the 24-bit value in a dynamic property for backgroundColor to read back. setFontColor sets three
 * text roles together. The required flag is only a property stored and read here.
 */
#include "platform/ui/windows/control_colors.h"

#include <QAbstractButton>
#include <QVariant>
#include <QWidget>

#include "platform/ui/windows/control_kinds.h"

namespace rt {
namespace {

// The masked colour a control was given; no property at all means it has none of its own.
constexpr char kBackground[] = "rtBackgroundColor";
constexpr char kRequired[] = "rtRequired";

// Buttons and check boxes paint their face in Button, entries and lists their
// entry area in Base; labels and panels their surface in Window.
// A drop-down list without an entry paints its face as a button does; check
// boxes and radio buttons fill their whole area.
QPalette::ColorRole backgroundRole(const QWidget* control) {
  switch (controlKind(control)) {
    case ControlKind::Button:
    case ControlKind::DropList:
      return QPalette::Button;
    case ControlKind::Entry:
    case ControlKind::Spin:
    case ControlKind::Text:
    case ControlKind::RichText:
    case ControlKind::Combo:
    case ControlKind::List:
      return QPalette::Base;
    default:
      return QPalette::Window;
  }
}

}  // namespace

QColor fromBgr(long bgr) {
  // Masking first drops any bits above 24, so 0x0000FF gives red 255, green 0, blue 0.
  const auto v = static_cast<unsigned long>(bgr) & 0xFFFFFFul;
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

// The inverse of fromBgr: QColor(255, 0, 0) gives 0xFF; alpha is dropped.
long toBgr(const QColor& color) {
  return static_cast<long>(color.red()) | (static_cast<long>(color.green()) << 8) |
         (static_cast<long>(color.blue()) << 16);
}

void setBackgroundColor(QWidget* control, long bgr) {
  const QPalette::ColorRole role = backgroundRole(control);
  QPalette palette = control->palette();
  if (bgr == kNoColor) {
    control->setProperty(kBackground, QVariant());
    // Clearing copies the parent's brush into the role so the control matches its surroundings; a
    // control without a parent takes a default QPalette's brush.
    const QPalette inherited =
        control->parentWidget() != nullptr ? control->parentWidget()->palette() : QPalette();
    palette.setBrush(role, inherited.brush(role));
  } else {
    // Stored masked, so backgroundColor returns the same 24-bit value that was painted: 0x7F0000FF
    // reads back as 0xFF.
    control->setProperty(kBackground, QVariant::fromValue<qlonglong>(bgr & 0xFFFFFF));
    palette.setColor(role, fromBgr(bgr));
  }
  control->setPalette(palette);
  // A Window-role background is painted only with autoFillBackground on, so it is turned on with a
  // colour and off when cleared; Button and Base roles are painted by the widget itself.
  if (role == QPalette::Window) control->setAutoFillBackground(bgr != kNoColor);
}

long backgroundColor(const QWidget* control) {
  const QVariant v = control->property(kBackground);
  return v.isValid() ? static_cast<long>(v.toLongLong()) : kNoColor;
}

void setFontColor(QWidget* control, long bgr) {
  QPalette palette = control->palette();
  const QPalette inherited =
      control->parentWidget() != nullptr ? control->parentWidget()->palette() : QPalette();
  // Labels draw with WindowText, buttons with ButtonText and entries with Text, so all three
  // change together.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text}) {
    if (bgr == kNoColor) {
      palette.setBrush(role, inherited.brush(role));
    } else {
      palette.setColor(role, fromBgr(bgr));
    }
  }
  control->setPalette(palette);
}

void setRequired(QWidget* control, bool required) { control->setProperty(kRequired, required); }

// A control never marked has no property, which reads as false.
bool isRequired(const QWidget* control) { return control->property(kRequired).toBool(); }

}  // namespace rt
