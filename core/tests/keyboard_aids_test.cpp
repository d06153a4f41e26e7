/*
 * Tests the keyboard aids: KeyNavigator, which makes Enter and the arrows move focus between
 * controls, and FocusMarker, which tints the focused input. AidsWindow builds one window whose
 * vertical layout order is the focus order. Each test installs the aid on the window first, with
 * SetKeys, Exclude or Setup. It then shows and activates the window, puts focus on a control with
 * focus(), sends keys through QTest, and polls with waitUntil until focus or colour settles.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/aids/control_colouring.h"
#include "core/aids/focus_marker.h"
#include "core/aids/key_navigator.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/control_colors.h"

namespace core {
namespace {

using namespace std::chrono_literals;
using rt::testing::waitUntil;

// A window of one control of each kind, in this focus order.
struct AidsWindow {
  QWidget window;
  // Members are initialised in declaration order, so add() runs for each control before the
  // constructor body. window must stay declared first, because add() uses it.
  QLineEdit* first = add<QLineEdit>("first");
  QLineEdit* second = add<QLineEdit>("second");
  QPlainTextEdit* text = add<QPlainTextEdit>("text");
  QTextEdit* notes = add<QTextEdit>("notes");
  QListWidget* list = add<QListWidget>("list");
  QCheckBox* check = add<QCheckBox>("check");
  QRadioButton* radio = add<QRadioButton>("radio");
  QSpinBox* spin = add<QSpinBox>("spin");
  QComboBox* drop = add<QComboBox>("drop");
  QPushButton* button = add<QPushButton>("button");
  QLineEdit* last = add<QLineEdit>("last");
  KeyNavigator navigator;
  FocusMarker marker;

  template <class T>
  T* add(const char* name) {
    // Only the first call creates the layout; giving it the window as parent installs it, and
    // later calls reuse it.
    if (window.layout() == nullptr) new QVBoxLayout(&window);
    // Parented to the window, which then owns and deletes the control; each addWidget appends,
    // fixing the Tab order.
    auto* w = new T(&window);
    w->setObjectName(name);
    window.layout()->addWidget(w);
    return w;
  }

  AidsWindow() {
    list->addItems({"a", "b"});
    drop->addItems({"x", "y"});
    spin->setValue(5);
  }

  bool show() {
    window.show();
    window.activateWindow();
    // waitUntil returns false if the condition never holds, so callers wrap show() and focus() in
    // ASSERT_TRUE.
    return waitUntil(
        [this] { return QApplication::activeWindow() == &window && window.isActiveWindow(); },
        "window active");
  }

  bool focus(QWidget* w) {
    w->setFocus(Qt::OtherFocusReason);
    // Both checks are needed: the widget's own flag and the application's focus widget must agree
    // before keys are sent.
    return waitUntil([w] { return w->hasFocus() && QApplication::focusWidget() == w; }, "focus");
  }
};

TEST(KeyNavigator, KeysOfEachKindFollowTheTable) {
  using K = rt::ControlKind;
  using Keys = std::vector<int>;
  // Each call gives the keys navigation takes over for a kind, in table order; the bool changes
  // the list's set to Return alone.
  EXPECT_EQ(KeyNavigator::keysFor(K::Entry, false),
            (Keys{Qt::Key_Down, Qt::Key_Return, Qt::Key_Up}));
  EXPECT_EQ(KeyNavigator::keysFor(K::Text, false), Keys{Qt::Key_Return});
  EXPECT_EQ(KeyNavigator::keysFor(K::RichText, false), Keys{Qt::Key_Return});
  EXPECT_EQ(KeyNavigator::keysFor(K::Spin, false), Keys{Qt::Key_Return});
  EXPECT_EQ(KeyNavigator::keysFor(K::List, false),
            (Keys{Qt::Key_Return, Qt::Key_Right, Qt::Key_Left}));
  EXPECT_EQ(KeyNavigator::keysFor(K::List, true), Keys{Qt::Key_Return});
  EXPECT_EQ(KeyNavigator::keysFor(K::Button, false),
            (Keys{Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}));
  EXPECT_EQ(KeyNavigator::keysFor(K::Check, false),
            (Keys{Qt::Key_Return, Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left}));
  EXPECT_TRUE(KeyNavigator::keysFor(K::Prompt, false).empty());
}

// Enter in a rich-text box breaks the line within its paragraph, as
// Shift+Enter does, and stays in the box; a box the window excludes keeps
// Enter starting a paragraph.
TEST(KeyNavigator, EnterInARichTextBoxBreaksTheLineUnlessTheBoxIsExcluded) {
  rt::testing::Watchdog watchdog;
  for (const bool excluded : {false, true}) {
    SCOPED_TRACE(excluded ? "excluded" : "navigated");
    AidsWindow w;
    if (excluded) w.navigator.Exclude(w.notes);
    w.navigator.SetKeys(&w.window);
    ASSERT_TRUE(w.show());
    ASSERT_TRUE(w.focus(w.notes));
    QTest::keyClicks(w.notes, "uno");
    QTest::keyClick(w.notes, Qt::Key_Return);
    QTest::keyClicks(w.notes, "dos");
    // Keypad Enter arrives as Key_Enter, a different key from Return, so both are checked
    // separately.
    QTest::keyClick(w.notes, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClicks(w.notes, "tres");
    QTest::keyClick(w.notes, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(w.notes, "cuatro");
    EXPECT_EQ(QApplication::focusWidget(), w.notes);
    // U+2028 is the line separator QTextDocument puts for a break inside a block.
    const QChar lineBreak(0x2028);
    if (excluded) {
      // Excluded: Return and keypad Enter each start a paragraph, and Shift+Return does not. That
      // gives 3 blocks: "uno", "dos" and "tres", a break, then "cuatro".
      EXPECT_EQ(w.notes->document()->blockCount(), 3);
      EXPECT_EQ(w.notes->document()->lastBlock().text(), QString("tres") + lineBreak + "cuatro");
    } else {
      // Navigated: all three keys give in-paragraph breaks, so everything stays in one block.
      EXPECT_EQ(w.notes->document()->blockCount(), 1);
      EXPECT_EQ(w.notes->document()->firstBlock().text(),
                QString("uno") + lineBreak + "dos" + lineBreak + "tres" + lineBreak + "cuatro");
    }
  }
}

TEST(KeyNavigator, EnterAndArrowsMoveBetweenControlsTextKeepsEnter) {
  rt::testing::Watchdog watchdog;
  AidsWindow w;
  w.navigator.Exclude(w.notes);
  w.navigator.SetKeys(&w.window);
  ASSERT_TRUE(w.show());
  struct Step {
    QWidget* from;
    int key;
    QWidget* to;
  };
  // Each step focuses from, presses key and expects focus on to. Steps whose to equals from check
  // the key stays in the control: Return in text adds a newline, and Up in spin raises 5 to 6.
  // Left from list goes back to notes, the control before it.
  const std::vector<Step> steps = {
      {w.first, Qt::Key_Return, w.second}, {w.second, Qt::Key_Up, w.first},
      {w.first, Qt::Key_Down, w.second},   {w.text, Qt::Key_Return, w.text},
      {w.notes, Qt::Key_Return, w.notes},  {w.list, Qt::Key_Right, w.check},
      {w.list, Qt::Key_Left, w.notes},     {w.check, Qt::Key_Down, w.radio},
      {w.check, Qt::Key_Up, w.list},       {w.radio, Qt::Key_Return, w.spin},
      {w.spin, Qt::Key_Up, w.spin},        {w.spin, Qt::Key_Return, w.drop},
      {w.button, Qt::Key_Down, w.last},    {w.button, Qt::Key_Left, w.drop},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.from->objectName().toStdString() + " key " + std::to_string(s.key));
    ASSERT_TRUE(w.focus(s.from));
    // The key goes to whatever Qt reports as focused, which focus() has just made equal to s.from.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(s.key));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == s.to; }, "focus moved", 2s));
  }
  // Only the text step presses Return in that box, so exactly one newline is expected.
  EXPECT_EQ(w.text->toPlainText(), "\n") << "Enter broke the line in the text box";
  // One Up from the value 5 set in the constructor.
  EXPECT_EQ(w.spin->value(), 6) << "the spin box keeps its arrows";
}

// Enter and the arrows move as Tab does: they stop on a small lookup
// button, "..." or the function key that opens the same lookup, wherever
// Tab stops.
TEST(KeyNavigator, EnterAndArrowsStopOnTheLookupButtonsThatTabReaches) {
  rt::testing::Watchdog watchdog;
  // A fresh window per caption, so every caption gets the same steps.
  for (const char* caption : {"...", "F2", "F3", "F4"}) {
    SCOPED_TRACE(caption);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* locality = new QLineEdit(&window);
    auto* lookup = new QPushButton(caption, &window);
    auto* phone = new QLineEdit(&window);
    for (QWidget* c : {static_cast<QWidget*>(locality), static_cast<QWidget*>(lookup),
                       static_cast<QWidget*>(phone)}) {
      layout->addWidget(c);
    }
    KeyNavigator navigator;
    navigator.SetKeys(&window);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }, "active"));
    struct Step {
      QWidget* from;
      Qt::Key key;
      QWidget* to;
    };
    for (const Step& s :
         {Step{locality, Qt::Key_Return, lookup}, Step{locality, Qt::Key_Down, lookup},
          Step{phone, Qt::Key_Up, lookup}, Step{lookup, Qt::Key_Down, phone},
          Step{lookup, Qt::Key_Left, locality}, Step{locality, Qt::Key_Tab, lookup}}) {
      SCOPED_TRACE(std::to_string(s.key));
      s.from->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == s.from; }, "focus"));
      QTest::keyClick(s.from, s.key);
      EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == s.to; }, "moved", 2s));
    }
  }
}

TEST(FocusMarker, TheFocusedInputIsLightBlueUntilTheFocusLeaves) {
  rt::testing::Watchdog watchdog;
  AidsWindow w;
  // Set before ColorearControles, so second takes the colouring of a required field, checked after
  // focus leaves it.
  rt::setRequired(w.second, true);
  ColorearControles(&w.window);
  w.marker.Setup(&w.window);
  ASSERT_TRUE(w.show());
  const QColor lightBlue = rt::fromBgr(0xFEEDC9);
  // Read before any focus, to compare once the marker restores the control's own colour.
  const QColor secondOwn = w.second->palette().color(QPalette::Base);

  ASSERT_TRUE(w.focus(w.second));
  EXPECT_EQ(w.marker.marked(), w.second);
  EXPECT_EQ(w.second->palette().color(QPalette::Base), lightBlue);
  ASSERT_TRUE(w.focus(w.first));
  EXPECT_EQ(w.second->palette().color(QPalette::Base), secondOwn) << "its own colour is back";
  // The backgroundColor value stays the colouring's, not the marker's.
  EXPECT_EQ(rt::backgroundColor(w.second), 0xE0F0FF);
  EXPECT_EQ(w.first->palette().color(QPalette::Base), lightBlue);

  // These kinds are never tinted: their whole palette must be unchanged by focus.
  for (QWidget* never : {static_cast<QWidget*>(w.list), static_cast<QWidget*>(w.drop),
                         static_cast<QWidget*>(w.notes)}) {
    SCOPED_TRACE(never->objectName().toStdString());
    const QPalette before = never->palette();
    ASSERT_TRUE(w.focus(never));
    EXPECT_EQ(never->palette(), before);
  }
  ASSERT_TRUE(w.focus(w.button));
  EXPECT_EQ(w.marker.marked(), nullptr) << "a button is never marked";

  ASSERT_TRUE(w.focus(w.check));
  // A resize with check focused must leave the mark on check.
  w.window.resize(w.window.width() + 40, w.window.height());
  ASSERT_TRUE(waitUntil([&] { return w.window.width() > 0; }, "resize"));
  EXPECT_EQ(w.marker.marked(), w.check) << "marked again after a resize";
}

}  // namespace
}  // namespace core
