/*
 * These tests check that showMessage answers with the button the user chose and that it refuses
 * closes when Cancel is not offered. Each box is shown on a logical thread through runOnThread,
 * and a WindowScript handler, matched by the window's caption, drives the box. The handler reads
 * the ?Text label and the button captions, then clicks, closes the box or sends a key. Further
 * cases cover placement for a procedure without a window, calls made outside any logical thread,
 * which give the default answer and write a debug line, and ScriptedMessages answering in place of
 * a window.
 */
#include "platform/ui/windows/message_box.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "platform/base/debug_sink.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"

namespace rt {
namespace {

using testing::click;
using testing::runOnThread;
using testing::WindowScript;

// Builds a request in one call; `labels`, when given, is a '|'-separated list of custom button
// captions.
MessageRequest message(std::string text, std::string caption, MessageIcon icon, int buttons,
                       std::string labels = {}) {
  MessageRequest r;
  r.text = std::move(text);
  r.caption = std::move(caption);
  r.icon = icon;
  r.buttons = buttons;
  r.labels = std::move(labels);
  return r;
}

struct Case {
  MessageRequest request;
  const char* press;  // a button to click, or nullptr to close the window
  int answer;
};

TEST(MessageBox, AnswersWithTheButtonPressedOnTheCallersThread) {
  testing::Watchdog watchdog;
  // Yes|No pressing ?Button2 answers No. Three labels and no button flags pressing ?Button3
  // answers 3, the label's position counted from one. Closing a box that offers Cancel answers
  // Cancel, and closing one that offers only Ok answers Ok.
  const std::vector<Case> cases = {
      {message("Uno|Dos", "Aviso", MessageIcon::Question, button::Yes | button::No), "?Button2",
       button::No},
      {message("Elija", "Aviso", MessageIcon::None, 0, "Uno|Dos|Tres"), "?Button3", 3},
      {message("Cerrar", "Aviso", MessageIcon::Warning, button::Yes | button::No | button::Cancel),
       nullptr, button::Cancel},
      {message("Solo", "Aviso", MessageIcon::Information, button::Ok), nullptr, button::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.text);
    std::vector<std::string> captions;
    QString text;
    WindowScript script;
    // Every case uses the caption "Aviso", so one handler serves them all; it runs once the box is
    // open.
    script.on("Aviso", [&](WindowDriver& w) {
      text = qobject_cast<QLabel*>(w.control("?Text"))->text();
      for (auto* b : w.window()->findChildren<QPushButton*>()) {
        captions.push_back(fromQString(b->text()));
      }
      if (c.press != nullptr) {
        click(w, c.press);
      } else {
        w.window()->close();
      }
    });
    int answer = 0;
    // runOnThread returns false when the call could not be run, which stops the case before the
    // answer is checked.
    ASSERT_TRUE(runOnThread([&] { answer = showMessage(c.request); }));
    EXPECT_EQ(answer, c.answer);
    // Nothing left pending shows the box really opened under that caption and the handler ran.
    EXPECT_EQ(script.pending(), 0);
    // The label shows the CP1252 text converted, with each '|' turned into a line break.
    EXPECT_EQ(text, toQString(c.request.text.cp1252()).replace('|', '\n'));
    EXPECT_FALSE(captions.empty());
  }
}

// With defaultButton No, the second button is the default. Closing a Yes/No box is refused, so the
// handler carries on and can still click ?Button1, which gives Yes.
TEST(MessageBox, TheDefaultButtonIsPreselectedAndClosingWithoutCancelIsRefused) {
  testing::Watchdog watchdog;
  MessageRequest request =
      message("Seguro?", "Pregunta", MessageIcon::Question, button::Yes | button::No);
  request.defaultButton = button::No;
  bool secondIsDefault = false;
  bool stillOpenAfterClose = false;
  WindowScript script;
  script.on("Pregunta", [&](WindowDriver& w) {
    secondIsDefault = w.control<QPushButton>("?Button2")->isDefault();
    w.window()->close();  // Yes and No only: the window stays
    stillOpenAfterClose = true;
    click(w, "?Button1");
  });
  int answer = 0;
  ASSERT_TRUE(runOnThread([&] { answer = showMessage(request); }));
  EXPECT_TRUE(secondIsDefault);
  EXPECT_TRUE(stillOpenAfterClose);
  EXPECT_EQ(answer, button::Yes);
}

// Return goes to the focused widget, the default Retry button, and answers Retry; Escape answers
// Cancel, just as a close would.
TEST(MessageBox, EnterPressesTheFocusedButtonAndEscapeClosesLikeCancel) {
  testing::Watchdog watchdog;
  struct KeyCase {
    Qt::Key key;
    int answer;
  };
  for (const KeyCase& k :
       {KeyCase{Qt::Key_Return, button::Retry}, KeyCase{Qt::Key_Escape, button::Cancel}}) {
    MessageRequest request =
        message("Reintentar?", "Teclas", MessageIcon::Warning, button::Retry | button::Cancel);
    request.defaultButton = button::Retry;
    WindowScript script;
    script.on("Teclas",
              [&](WindowDriver& w) { QTest::keyClick(w.window()->focusWidget(), k.key); });
    int answer = 0;
    ASSERT_TRUE(runOnThread([&] { answer = showMessage(request); }));
    EXPECT_EQ(answer, k.answer);
  }
}

// A procedure without a window of its own (the start's checks of the
// settings) shows its messages one after another: each stands centred,
// wherever the user left the one before, and leaves no place behind under
// the procedure's name, which would also move a form it opens later.
TEST(MessageBox, AMessageOfAProcedureWithoutAWindowIsCentredAndStoresNoPlace) {
  testing::Watchdog watchdog;
  // Two messages are shown, each is moved by the user and then answered with ?Button1; the kit
  // reports how far each one opened off centre, whether it was seen whole, and any places stored.
  const testing::MessagesSeen seen = testing::showMessagesMovingEach(2, "?Button1");
  ASSERT_EQ(seen.offCentre.size(), 2u);
  // A tolerance of 40 pixels, Manhattan distance, allows for frame decorations.
  for (const QPoint& off : seen.offCentre)
    EXPECT_LE(off.manhattanLength(), 40) << off.x() << "," << off.y();
  EXPECT_EQ(seen.whole, std::vector<bool>(2, true));
  EXPECT_TRUE(seen.stored.empty()) << seen.stored.begin()->first;
}

// No Watchdog and no runOnThread: the call runs on the test's own thread, outside every logical
// thread, so no window can open.
TEST(MessageBox, OutsideALogicalThreadTheDefaultAnswersAndTheTextIsNoted) {
  DebugCapture capture;
  MessageRequest request =
      message("Sin hilo", "Aviso", MessageIcon::Error, button::Ok | button::Cancel);
  request.defaultButton = button::Cancel;
  EXPECT_EQ(showMessage(request), button::Cancel);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_NE(capture.lines()[0].find("Sin hilo"), std::string::npos);
}

TEST(MessageBox, ScriptedAnswersReplaceTheWindow) {
  // Only one answer is scripted; after the first question uses it, the second gets Yes. Both
  // requests are still recorded, in order.
  testing::ScriptedMessages answers({button::No});
  EXPECT_EQ(showMessage(message("a", "b", MessageIcon::Question, button::Yes | button::No)),
            button::No);
  EXPECT_EQ(showMessage(message("c", "d", MessageIcon::Question, button::Yes | button::No)),
            button::Yes);
  ASSERT_EQ(answers.asked().size(), 2u);
  EXPECT_EQ(answers.asked()[1].text, "c");
}

}  // namespace
}  // namespace rt
