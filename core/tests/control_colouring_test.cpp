/*
 * Tests ColorearControles, which goes through a window's controls and sets each one's background
 * from its kind and attributes (required, read-only, a currency picture, a colour of its own) and
 * makes low buttons and entries taller. The colours are packed with red in the low byte, as the
 * last test shows with fromBgr and toBgr. Each case builds one control in a fresh parent window,
 * colours it, and compares the stored background, and for controls other than buttons the
 * palette's Base colour as well.
 */
#include "core/aids/control_colouring.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <functional>
#include <memory>

#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"

namespace core {
namespace {

// The maker builds one control inside the given parent; `expected` is the background
// ColorearControles should leave on it.
struct Case {
  const char* what;
  std::function<QWidget*(QWidget*)> make;
  long expected;  // rt::kNoColor: left without a colour
};

// Builds a line entry with the required flag, read-only state and picture each case needs; @s20 is
// used unless a case names another picture.
QLineEdit* entry(QWidget* parent, bool required, bool readOnly, const char* picture = "@s20") {
  auto* e = new QLineEdit(parent);
  rt::setRequired(e, required);
  e->setReadOnly(readOnly);
  rt::setPicture(e, picture);
  return e;
}

TEST(ColorearControles, ColoursEachKindByItsAttributes) {
  const std::vector<Case> cases = {
      {"plain entry", [](QWidget* p) { return entry(p, false, false); }, rt::kNoColor},
      {"required entry", [](QWidget* p) { return entry(p, true, false); }, 0xE0F0FF},
      {"required read-only entry", [](QWidget* p) { return entry(p, true, true); }, 0xE0F0FF},
      {"read-only entry", [](QWidget* p) { return entry(p, false, true); }, 0xF0F0F0},
      {"currency entry", [](QWidget* p) { return entry(p, false, false, "@n$12.2"); }, 0xE8FFE8},
      {"read-only currency", [](QWidget* p) { return entry(p, false, true, "@n$12.2"); }, 0xF0F0F0},
      {"entry with a colour",
       [](QWidget* p) {
         // Read-only, yet because it already has a colour of its own it ends with the same value
         // as a required entry, not the read-only one.
         auto* e = entry(p, false, true);
         rt::setBackgroundColor(e, 0x123456);
         return e;
       },
       0xE0F0FF},
      {"spin box",
       [](QWidget* p) {
         auto* s = new QSpinBox(p);
         s->setReadOnly(true);
         return s;
       },
       0xF0F0F0},
      {"text box", [](QWidget* p) { return new QPlainTextEdit(p); }, 0xF8FFFF},
      {"required text box",
       [](QWidget* p) {
         auto* t = new QPlainTextEdit(p);
         rt::setRequired(t, true);
         return t;
       },
       0xF0FFFF},
      {"read-only text box",
       [](QWidget* p) {
         auto* t = new QPlainTextEdit(p);
         t->setReadOnly(true);
         return t;
       },
       0xF0F0F0},
      {"radio button", [](QWidget* p) { return new QRadioButton(p); }, rt::kNoColor},
      {"required radio",
       [](QWidget* p) {
         auto* r = new QRadioButton(p);
         rt::setRequired(r, true);
         return r;
       },
       0xE0F0FF},
      {"required check box",
       [](QWidget* p) {
         auto* c = new QCheckBox(p);
         rt::setRequired(c, true);
         return c;
       },
       0xFFE8E8},
      {"required drop combo (not looked at)",
       [](QWidget* p) {
         // An editable combo stays uncoloured even when required; only a read-only line edit
         // changes its background.
         auto* c = new QComboBox(p);
         c->setEditable(true);
         rt::setRequired(c, true);
         return c;
       },
       rt::kNoColor},
      {"read-only drop combo",
       [](QWidget* p) {
         auto* c = new QComboBox(p);
         c->setEditable(true);
         c->lineEdit()->setReadOnly(true);
         return c;
       },
       0xF0F0F0},
      {"list box", [](QWidget* p) { return new QListWidget(p); }, 0xF8F8F8},
      {"button", [](QWidget* p) { return new QPushButton("OK", p); }, rt::kNoColor},
  };
  // A new parent for each case, so that controls from earlier cases are not coloured again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    QWidget* control = c.make(&window);
    ColorearControles(&window);
    EXPECT_EQ(rt::backgroundColor(control), c.expected);
    // Buttons are checked only through backgroundColor; other coloured controls must also show the
    // value, converted from BGR, as the palette's Base colour.
    if (c.expected != rt::kNoColor && qobject_cast<QAbstractButton*>(control) == nullptr) {
      EXPECT_EQ(control->palette().color(QPalette::Base), rt::fromBgr(c.expected));
    }
  }
}

// Heights are in the window's dialog units: a button 8 units high grows to 9, a text box of 8
// stays at 8, and a button of 14 is left alone.
TEST(ColorearControles, LowButtonsAndEntriesGrowToNineUnitsTextBoxesKeepTheirHeight) {
  QWidget window;
  const rt::DialogUnits units = rt::DialogUnits::of(&window);
  auto* button = new QPushButton("OK", &window);
  button->setFixedHeight(units.y(8));
  auto* text = new QPlainTextEdit(&window);
  text->setFixedHeight(units.y(8));
  auto* tall = new QPushButton("Alto", &window);
  tall->setFixedHeight(units.y(14));
  ColorearControles(&window);
  EXPECT_EQ(button->height(), units.y(9));
  EXPECT_EQ(text->height(), units.y(8));
  EXPECT_EQ(tall->height(), units.y(14));
}

TEST(ControlColors, DataColoursAreBlueGreenRed) {
  // 0x0000FF is pure red, so red sits in the low byte, and toBgr undoes fromBgr.
  EXPECT_EQ(rt::fromBgr(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(rt::fromBgr(0xFEEDC9), QColor(0xC9, 0xED, 0xFE));
  EXPECT_EQ(rt::toBgr(QColor(0x40, 0x00, 0x40)), 0x400040);
  EXPECT_EQ(rt::toBgr(rt::fromBgr(0x1E2D3C)), 0x1E2D3C);
}

}  // namespace
}  // namespace core
