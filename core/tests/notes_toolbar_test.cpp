// The notes tool bar over a rich-text box: its tools never keep the
// keyboard, a style set with nothing selected goes to what is typed next,
// and Ctrl+B, Ctrl+I and Ctrl+U toggle the styles from the keyboard.
#include "core/aids/notes_toolbar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/base/logical_threads.h"
#include "platform/ui/rich_text/rtf_control.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/window.h"

namespace core {
namespace {

using rt::testing::click;
using rt::testing::waitIdle;
using rt::testing::waitUntil;

// Window driver for the tests: a widget with the notes tool bar above a QTextEdit, and the
// rich-text control `rich` attached to that editor.
class NotesWindow : public rt::WindowDriver {
 public:
  // Builds the tool bar with `rich` before the editor joins the layout, attaches `rich` only after
  // Open(w), and gives the editor the focus last, which is what SetUp waits for before any test
  // types.
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Notas");
    auto* layout = new QVBoxLayout(w);
    editor = new QTextEdit(w);
    editor->setObjectName("?NOTAS");
    layout->addWidget(buildNotesToolBar(w, rich));
    layout->addWidget(editor);
    Open(w);
    rich.attachControl(editor, 1, "");
    editor->setFocus();
    return rt::level::Benign;
  }
  // Each event reaches the rich-text control before the base driver handles it.
  int TakeEvent() override {
    rich.takeEvent(*this);
    return WindowDriver::TakeEvent();
  }
  // Releases the rich-text control before the base driver kills the window.
  int Kill() override {
    rich.release();
    return WindowDriver::Kill();
  }

  // Shared with the tool bar through buildNotesToolBar, and read by the tests through markup().
  rt::RtfControl rich;
  QTextEdit* editor = nullptr;
};

// Runs the window's Run loop on its own logical thread through rt::start; ended_ turns true when
// that loop returns, and TearDown waits for it.
class NotesToolBar : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::start([this] {
      window_.Run();
      ended_ = true;
    });
    // Both waits must pass before a test body runs, so a test's first keys reach the editor.
    ASSERT_TRUE(waitUntil([&] { return window_.isOpen(); }, "the window"));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == window_.editor; }, "focus"));
  }
  void TearDown() override {
    // Closes the window only if a test left it open, then waits for Run to return before ending
    // the remaining threads.
    if (window_.isOpen()) window_.window()->close();
    EXPECT_TRUE(waitUntil([&] { return ended_; }, "the window to close"));
    rt::endAllThreads();
    waitIdle();
  }

  // Types into whatever has the keyboard, as the user would.
  static void type(const char* text) { QTest::keyClicks(QApplication::focusWidget(), text); }
  // Like type(), this sends the key to whatever has the focus, so a tool that kept the keyboard
  // would get the shortcut instead of the editor.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  }
  // The character format of the first occurrence of `word` in the notes.
  QTextCharFormat formatOf(const QString& word) {
    // QTextCursor::charFormat gives the format of the character before the cursor, so the cursor
    // goes one past the word's start to read its first letter; for "fuerte" in "antes fuerte ..."
    // it goes to 7 and reads the f at 6.
    QTextCursor found = window_.editor->document()->find(word);
    EXPECT_FALSE(found.isNull()) << word.toStdString();
    QTextCursor inside(window_.editor->document());
    inside.setPosition(found.selectionStart() + 1);
    return inside.charFormat();
  }
  bool checked(const char* tool) { return window_.control<QToolButton>(tool)->isChecked(); }

  rt::testing::Watchdog watchdog_;
  NotesWindow window_;
  bool ended_ = false;
};

// With nothing selected, each tool styles only what is typed after it, and the keyboard has to
// stay in the editor after every click so that the next type() lands in the text.
TEST_F(NotesToolBar, ToolsLeaveTheKeyboardInTheTextAndStyleWhatIsTypedNext) {
  type("antes ");
  ASSERT_TRUE(click(window_, "?RTFBOLD"));
  ASSERT_TRUE(waitUntil([&] { return checked("?RTFBOLD"); }, "bold on"));
  waitIdle();
  EXPECT_EQ(QApplication::focusWidget(), window_.editor) << "the button took the keyboard";
  type("fuerte");
  ASSERT_TRUE(click(window_, "?RTFITALIC"));
  ASSERT_TRUE(waitUntil([&] { return checked("?RTFITALIC"); }, "italic on"));
  waitIdle();
  type(" inclinada");

  // A size chosen from its list: the list had the keyboard while open.
  auto* sizes = window_.control<QComboBox>("?RTFFONTSIZE");
  // MouseFocusReason stands for a click on the list. setCurrentIndex does not emit activated, so
  // the signal is emitted by hand, as a pick from the open list would emit it.
  sizes->setFocus(Qt::MouseFocusReason);
  ASSERT_TRUE(waitUntil([&] { return sizes->hasFocus(); }, "the list focused"));
  const int big = sizes->findText("18");
  ASSERT_GE(big, 0);
  sizes->setCurrentIndex(big);
  emit sizes->activated(big);
  // The tool bar has to hand the keyboard back after the pick, or " grande" would go into the
  // list.
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == window_.editor; },
                        "the keyboard back in the text"));
  type(" grande");

  EXPECT_EQ(window_.editor->toPlainText(), "antes fuerte inclinada grande");
  // "antes" was typed before bold went on; "fuerte" after bold but before italic; " inclinada"
  // with both on.
  EXPECT_NE(formatOf("antes").fontWeight(), QFont::Bold);
  EXPECT_EQ(formatOf("fuerte").fontWeight(), QFont::Bold);
  EXPECT_FALSE(formatOf("fuerte").fontItalic());
  EXPECT_TRUE(formatOf("inclinada").fontItalic());
  EXPECT_EQ(formatOf("grande").fontPointSize(), 18);
  const std::string markup = window_.rich.markup();
  // The markup is RTF, so bold and italic show up as the \b and \i control words.
  EXPECT_NE(markup.find("\\b"), std::string::npos) << markup;
  EXPECT_NE(markup.find("\\i"), std::string::npos) << markup;
}

TEST_F(NotesToolBar, CtrlBIAndUToggleTheStylesFromTheKeyboard) {
  press(Qt::Key_B, Qt::ControlModifier);
  // Checked right after the key, with no wait: the button follows the shortcut at once.
  EXPECT_TRUE(checked("?RTFBOLD")) << "the button follows";
  type("negrita");
  press(Qt::Key_B, Qt::ControlModifier);
  press(Qt::Key_I, Qt::ControlModifier);
  type(" cursiva");
  press(Qt::Key_I, Qt::ControlModifier);
  press(Qt::Key_U, Qt::ControlModifier);
  type(" subrayada");
  press(Qt::Key_U, Qt::ControlModifier);
  type(" normal");
  EXPECT_FALSE(checked("?RTFUNDERLINE"));

  EXPECT_EQ(window_.editor->toPlainText(), "negrita cursiva subrayada normal");
  EXPECT_EQ(formatOf("negrita").fontWeight(), QFont::Bold);
  EXPECT_NE(formatOf("cursiva").fontWeight(), QFont::Bold);
  EXPECT_TRUE(formatOf("cursiva").fontItalic());
  EXPECT_TRUE(formatOf("subrayada").fontUnderline());
  EXPECT_FALSE(formatOf("subrayada").fontItalic());
  const QTextCharFormat plain = formatOf("normal");
  EXPECT_FALSE(plain.fontWeight() == QFont::Bold || plain.fontItalic() || plain.fontUnderline());

  // On a selection the keys style the selection.
  QTextCursor word = window_.editor->document()->find("normal");
  // Selects the word "normal", so Ctrl+B bolds it rather than starting a style for new text.
  window_.editor->setTextCursor(word);
  press(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(formatOf("normal").fontWeight(), QFont::Bold);
  EXPECT_EQ(window_.editor->toPlainText(), "negrita cursiva subrayada normal") << "no letter typed";
}

}  // namespace
}  // namespace core
