/*
 * Tests the message window at two levels: the pure functions that choose buttons, lay out the
 * window in dialog units and wrap long lines, and Kov_Message shown for real. Live windows are
 * driven by WindowScript. Its handler, registered under a window's caption, reads the window with
 * look and then presses a button or key. runOnThread runs the blocking call and reports whether it
 * returned. MessageWindowTest recreates the activity log's name and removes the log before each
 * test, so logged compares only the messages that test wrote.
 */
#include "core/frame/message_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "platform/base/cp_literal.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/title_width.h"

namespace core {
namespace {

using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::WindowScript;

// Gathers the labels in button order, so a whole button set compares as one vector.
std::vector<std::string> labels(const MessageButtons& b) {
  std::vector<std::string> out;
  for (const MessageButton& button : b.buttons) out.push_back(button.label);
  return out;
}

TEST(MessageButtons, ByMaskOrByLabelsWithTheirDefault) {
  using V = std::vector<std::string>;
  // An empty or blank specification gives the single Aceptar button, whose value is 1.
  EXPECT_EQ(labels(messageButtons("", 0)), V{"Aceptar"});
  EXPECT_EQ(messageButtons("  ", 0).buttons[0].value, 1);
  // A number selects buttons by its bits. Here 6 gives Si and No, and the default 4 picks the
  // button whose value is 4, at index 1.
  const MessageButtons yesNo = messageButtons("6", 4);
  EXPECT_EQ(labels(yesNo), (V{"&Si", "&No"}));
  EXPECT_EQ(yesNo.defaultIndex, 1);
  EXPECT_EQ(yesNo.buttons[1].value, 4);
  EXPECT_EQ(labels(messageButtons("255", 0)), (V{"Aceptar", "&Si", "&No", "&Abortar", "&Reitentar",
                                                 "&Ignorar", "Cancelar", "&Ayuda"}));
  // 255 sets all eight bits and gives all eight buttons in bit order, while 256 sets none of them
  // and gives no button.
  EXPECT_TRUE(messageButtons("256", 0).buttons.empty()) << "none of the eight bits";
  // A default that matches no button's value picks the last button, and 0 picks the first.
  EXPECT_EQ(messageButtons("6", 64).defaultIndex, 1) << "no match: the last";
  EXPECT_EQ(messageButtons("6", 0).defaultIndex, 0);

  // Bar-separated labels switch off mask mode. The default then counts positions from 1, so 2
  // picks index 1, and 9, past the end, picks the last.
  const MessageButtons list = messageButtons("Guardar|Descartar|Cancelar", 2);
  EXPECT_FALSE(list.maskMode);
  EXPECT_EQ(labels(list), (V{"Guardar", "Descartar", "Cancelar"}));
  EXPECT_EQ(list.defaultIndex, 1);
  EXPECT_EQ(messageButtons("Guardar|Descartar", 9).defaultIndex, 1);
  // At most eight labels are kept, and each is cut to 20 characters.
  EXPECT_EQ(labels(messageButtons("1|2|3|4|5|6|7|8|9|10", 0)),
            (V{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(labels(messageButtons("Un texto de mas de veinte letras|B", 0))[0],
            "Un texto de mas de v");
}

// `n` buttons whose captions fit the standard width.
std::vector<int> shortCaptions(int n) { return std::vector<int>(n, 30); }

TEST(MessageLayout, OneShortLineIsCentredAtLeast160UnitsWide) {
  // One short line still gets a text box 160 units wide at (10,3). The 50 by 14 button sits at
  // (195-50)/2 = 72, and the window height is the button's bottom, 47, plus 5.
  const MessageLayout l = layoutMessage({QSize(20, 10)}, false, shortCaptions(1));
  EXPECT_EQ(l.text, QRect(10, 3, 160, 8));
  EXPECT_EQ(l.cartel, QRect(10, 15, 160, 10));
  ASSERT_EQ(l.buttons.size(), 1u);
  EXPECT_EQ(l.buttons[0], QRect(72, 33, 50, 14));
  EXPECT_EQ(l.window, QSize(195, 52));
  EXPECT_TRUE(l.image.isNull());
}

TEST(MessageLayout, WithAnIconTheTextStarts20UnitsRightOfIt) {
  // With an icon and three lines, the text starts at 39 and is 24 high, and buttons stand 55
  // apart: 50 wide with a 5-unit gap.
  const MessageLayout l =
      layoutMessage({QSize(200, 10), QSize(0, 10), QSize(40, 10)}, true, shortCaptions(2));
  EXPECT_EQ(l.text.x(), 0 + 19 + 20);
  EXPECT_EQ(l.text.size(), QSize(200, 24));
  EXPECT_EQ(l.text.y(), 15 - 12) << "a block higher than the icon is centred in the window";
  EXPECT_EQ(l.window.width(), 200 + 20 + 39 + 15);
  EXPECT_EQ(l.buttons[1].x() - l.buttons[0].x(), 55);
  EXPECT_EQ(l.window.height(), 3 + 24 + 22 + 14 + 5);
  EXPECT_EQ(l.image, QRect(5, 23, 29, 30)) << "68 / 2 - 21 / 2, without the fraction";

  // Six buttons take two rows, and the icon is still placed above the first row.
  const MessageLayout rows = layoutMessage({QSize(10, 10), QSize(10, 10)}, true, shortCaptions(6));
  EXPECT_LE(rows.image.y() + 21, rows.buttons[0].y()) << "the icon stays above the buttons";
}

TEST(MessageLayout, FiveToEightButtonsMakeARowOfFourAndACentredSecondRow) {
  for (int n = 5; n <= 8; ++n) {
    SCOPED_TRACE(n);
    // Four 50-unit buttons with 5-unit gaps make a 215-unit first row, wider than the text, so the
    // window is 230. The second row, 19 units lower, holds n-4 buttons centred on their own width,
    // for n=6: 2*50+5 = 105.
    const MessageLayout l = layoutMessage({QSize(10, 10)}, false, shortCaptions(n));
    ASSERT_EQ(static_cast<int>(l.buttons.size()), n);
    const int W = l.window.width();
    EXPECT_EQ(W, 215 + 15) << "the first row is wider than the text";
    EXPECT_EQ(l.buttons[0].x(), (W - 215) / 2);
    EXPECT_EQ(l.buttons[4].y(), l.buttons[0].y() + 19);
    const int second = (n - 4) * 50 + (n - 5) * 5;
    EXPECT_EQ(l.buttons[4].x(), (W - second) / 2);
    EXPECT_EQ(l.window.height(), l.buttons[4].bottom() + 1 + 5);
  }
}

TEST(MessageLayout, ALongCaptionWidensTheWindowAndTheButtonsStayCentred) {
  // The fourth argument is the title width needed. At 300 it sets the window width and re-centres
  // the button at (300-50)/2 = 125, while 100 leaves 195.
  const MessageLayout l = layoutMessage({QSize(20, 10)}, false, shortCaptions(1), 300);
  EXPECT_EQ(l.window.width(), 300);
  EXPECT_EQ(l.buttons[0].x(), (300 - 50) / 2);
  EXPECT_EQ(layoutMessage({QSize(20, 10)}, false, shortCaptions(1), 100).window.width(), 195)
      << "a short caption changes nothing";
}

// "Volver al Ingreso" was cut to "olver al Ingres" in a button 50 units wide.
TEST(MessageLayout, AButtonGrowsToItsCaptionAndEachRowIsCentredAtItsWidth) {
  // A caption needing 30 keeps the standard 50, and one needing 80 grows its button to 80. That
  // makes the row 50+5+80 = 135 wide, starting at (195-135)/2 = 30.
  const MessageLayout two = layoutMessage({QSize(20, 10)}, false, {30, 80});
  ASSERT_EQ(two.buttons.size(), 2u);
  EXPECT_EQ(two.window.width(), 195);
  EXPECT_EQ(two.buttons[0], QRect((195 - 135) / 2, 33, 50, 14)) << "a short caption keeps 50";
  EXPECT_EQ(two.buttons[1], QRect((195 - 135) / 2 + 55, 33, 80, 14));

  // Captions of 40, 200 and 200 make a row of 50+5+200+5+200 = 460. The window becomes 475 and the
  // row starts at 7.
  const MessageLayout wide = layoutMessage({QSize(20, 10)}, false, {40, 200, 200});
  EXPECT_EQ(wide.window.width(), 460 + 15) << "the row wider than the text widens the window";
  EXPECT_EQ(wide.buttons[0].x(), (475 - 460) / 2);
  EXPECT_EQ(wide.buttons[2].x(), (475 - 460) / 2 + 50 + 5 + 200 + 5);

  // A 300-unit fifth caption makes the second row the widest, so the window is 315 and the
  // 215-unit first row starts at 50.
  const MessageLayout rows = layoutMessage({QSize(10, 10)}, false, {30, 30, 30, 30, 300});
  EXPECT_EQ(rows.window.width(), 300 + 15) << "a second row wider than the first";
  EXPECT_EQ(rows.buttons[0].x(), (315 - 215) / 2);
  EXPECT_EQ(rows.buttons[4], QRect((315 - 300) / 2, rows.buttons[0].y() + 19, 300, 14));
}

class MessageWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TEMP is set before BuildArchivoLog builds the log's name, and the log is deleted so logged
    // sees only this test's messages.
    setenv("TEMP", rt::runtimeName(rt::workingFolder()).c_str(), 1);
    BuildArchivoLog();
    std::filesystem::remove(rt::resolvePath(GLO::ArchivoLog));
  }
  std::vector<std::string> logged() const {
    std::ifstream in(rt::resolvePath(GLO::ArchivoLog));
    std::vector<std::string> lines;
    // Drops the first 22 characters of each log line, keeping just the message text.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(22));
    return lines;
  }
};

// Holds what look reads from a live message window for comparison after the window has closed.
struct Shown {
  std::vector<std::string> buttons;
  std::string focused;
  std::string text;
  QRect textRect, imageRect;
  bool imageVisible = false;
};

Shown look(rt::WindowDriver& w) {
  Shown s;
  // Buttons are looked up as ?BUTTON1 to ?BUTTON8, and absent names are skipped. A button counts
  // as focused only if it both has the focus and is the default.
  for (int i = 1; i <= 8; ++i) {
    if (auto* b = w.findControl<QPushButton>("?BUTTON" + std::to_string(i))) {
      s.buttons.push_back(rt::fromQString(b->text()));
      if (w.window()->focusWidget() == b && b->isDefault()) s.focused = rt::fromQString(b->text());
    }
  }
  auto* text = w.control<QLabel>("?TEXT");
  s.text = rt::fromQString(text->text());
  const rt::DialogUnits units = rt::DialogUnits::of(w.window());
  // The label's pixel geometry is converted back to dialog units so it can be compared with layout
  // numbers such as 160 and 39.
  s.textRect = QRect(units.unitsX(text->x()), units.unitsY(text->y()), units.unitsX(text->width()),
                     units.unitsY(text->height()));
  if (auto* image = w.findControl<QLabel>("?IMAGE")) {
    s.imageVisible = image->isVisible();
    s.imageRect = image->geometry();
  }
  return s;
}

TEST_F(MessageWindowTest, ButtonsAnswerTheirValueOrPositionAndEveryMessageIsLogged) {
  rt::testing::Watchdog watchdog;
  struct Case {
    std::string text, buttons;
    unsigned defaultButton;
    std::string press;
    unsigned answer;
    std::vector<std::string> shown;
    std::string focused;
  };
  // In mask mode the answer is the pressed button's value, such as 4 for No. With labels it is the
  // 1-based position, such as 2 for Descartar. Enter answers the default, here Cancelar with value
  // 64, and leading spaces of the text are not logged.
  const std::vector<Case> cases = {
      {"  Seguro?", "6", 4, "?BUTTON2", 4, {"&Si", "&No"}, "&No"},
      {"Cambios",
       "Guardar|Descartar|Cancelar",
       0,
       "?BUTTON2",
       2,
       {"Guardar", "Descartar", "Cancelar"},
       "Guardar"},
      {"Hola", "", 0, "?BUTTON1", 1, {"Aceptar"}, "Aceptar"},
      {"Borrar?", "70", 64, "Enter", 64, {"&Si", "&No", "Cancelar"}, "Cancelar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Shown shown;
    WindowScript script;
    script.on("Aviso", [&](rt::WindowDriver& w) {
      // The window is read before the press, so the checks see it as first shown.
      shown = look(w);
      if (c.press == "Enter") {
        QTest::keyClick(w.window(), Qt::Key_Return);
      } else {
        click(w, c.press);
      }
    });
    unsigned answer = 0;
    // Kov_Message blocks until answered, so it runs on its own thread while the script answers
    // from the window.
    ASSERT_TRUE(runOnThread(
        [&] { answer = Kov_Message(c.text, "Aviso", "", c.buttons, c.defaultButton); }));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(shown.buttons, c.shown);
    EXPECT_EQ(shown.focused, c.focused) << "the default button";
    // A count of 0 pending confirms the window appeared and its handler ran.
    EXPECT_EQ(script.pending(), 0);
  }
  // All four messages are logged, in the order they were shown.
  EXPECT_EQ(logged(), (std::vector<std::string>{"Seguro?", "Cambios", "Hola", "Borrar?"}));
}

// The window manager would shorten a caption wider than the window ("Campos
// necesarios... ra darle respuesta"): the window is as wide as it needs.
TEST_F(MessageWindowTest, TheCaptionFitsTheTitleBarWhole) {
  rt::testing::Watchdog watchdog;
  const char* caption = "Campos necesarios para darle respuesta";
  int width = 0, needed = 0;
  WindowScript script;
  script.on(caption, [&](rt::WindowDriver& w) {
    width = w.window()->width();
    needed = rt::titleBarWidth(w.window());
    click(w, "?BUTTON1");
  });
  ASSERT_TRUE(runOnThread([&] { Kov_Message("Complete los campos.", caption); }));
  EXPECT_EQ(script.pending(), 0);
  // A positive measure keeps the comparison from passing against an unmeasured title.
  EXPECT_GT(needed, 0);
  EXPECT_GE(width, needed);
}

TEST_F(MessageWindowTest, AButtonShowsItsCaptionWholeInACentredRow) {
  rt::testing::Watchdog watchdog;
  struct Seen {
    QRect first, second;
    int needed = 0, window = 0, unit50 = 0;
  } seen;
  WindowScript script;
  script.on("Relogin", [&](rt::WindowDriver& w) {
    auto* first = w.control<QPushButton>("?BUTTON1");
    auto* second = w.control<QPushButton>("?BUTTON2");
    seen = {first->geometry(), second->geometry(), second->sizeHint().width(), w.window()->width(),
            rt::DialogUnits::of(w.window()).x(50)};
    click(w, "?BUTTON2");
  });
  unsigned answer = 0;
  ASSERT_TRUE(runOnThread([&] {
    // In label mode the default 2 makes the second button the default, and clicking it answers its
    // position, 2.
    answer = Kov_Message("Nadie ingresó al sistema."_cp, "Relogin", kIconQuestion,
                         "&Descartar|&Volver al Ingreso", 2);
  }));
  EXPECT_EQ(answer, 2u);
  EXPECT_EQ(seen.first.width(), seen.unit50) << "a caption that fits keeps the standard width";
  EXPECT_GT(seen.needed, seen.unit50);
  EXPECT_GE(seen.second.width(), seen.needed) << "the caption whole";
  EXPECT_GT(seen.second.left(), seen.first.right()) << "side by side";
  // The first button's left margin and the margin after the second button differ by at most 4
  // pixels, so the grown row is centred.
  EXPECT_LE(std::abs(seen.first.left() - (seen.window - 1 - seen.second.right())), 4)
      << "the row centred at its grown width";
}

TEST_F(MessageWindowTest, LinesAtBarsTextCentredWithoutIconAndBesideIt) {
  rt::testing::Watchdog watchdog;
  Shown plain, withIcon;
  WindowScript script;
  script.on("Uno", [&](rt::WindowDriver& w) {
    plain = look(w);
    // Closing the window without a button answers 0.
    w.window()->close();
  });
  script.on("Dos", [&](rt::WindowDriver& w) {
    withIcon = look(w);
    // Escape with no Cancel among mask 6's buttons also answers 0.
    QTest::keyClick(w.window(), Qt::Key_Escape);
  });
  unsigned closed = 99, escaped = 99;
  ASSERT_TRUE(runOnThread([&] {
    closed = Kov_Message("Primera||Tercera", "Uno");
    escaped = Kov_Message("Hola", "Dos", kIconWarning, "6");
  }));
  EXPECT_EQ(closed, 0u) << "closed without a button";
  EXPECT_EQ(escaped, 0u);
  // Each bar becomes a line break, so two bars leave an empty middle line, while the log keeps the
  // bars as written.
  EXPECT_EQ(plain.text, "Primera\n\nTercera");
  EXPECT_EQ(plain.textRect.width(), 160) << "a short text is still 160 units wide";
  EXPECT_FALSE(plain.imageVisible);
  EXPECT_TRUE(withIcon.imageVisible);
  // With an icon the text starts at 39 units, matching layoutMessage.
  EXPECT_EQ(withIcon.textRect.x(), 39);
  EXPECT_EQ(logged(), (std::vector<std::string>{"Primera||Tercera", "Hola"}));
}

// A line wider than the room breaks at its spaces; a word wider than the
// room after its commas, else at the room's edge; nothing is lost but the
// spaces it breaks at.
TEST(MessageWrapping, LinesBreakAtSpacesThenCommasThenAnywhere) {
  const QFont font("DejaVu Sans", 10);
  const QFontMetrics metrics(font);
  // The room fits "Coberturas_Medicas," plus 2 pixels, so that word and its comma fit on one line
  // but nothing more does.
  const int width = metrics.horizontalAdvance("Coberturas_Medicas,") + 2;
  struct Case {
    QString line;
    QStringList expected;
  } cases[] = {
      {"corto", {"corto"}},
      {"uno dos tres cuatro cinco seis siete ocho",
       {}},  // broken at spaces: checked below by the width
      {"Adjuntos,Coberturas_Medicas,Pacientes", {"Adjuntos,", "Coberturas_Medicas,", "Pacientes"}},
      {QString(60, 'x'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    const QStringList lines = wrappedLines(c.line, metrics, width);
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(lines, c.expected);
    }
    for (const QString& line : lines) {
      // A single character wider than the room is the only line allowed over it.
      if (line.size() > 1) {
        EXPECT_LE(metrics.horizontalAdvance(line), width) << line.toStdString();
      }
    }
    // Joining the lines and removing spaces from both sides checks that only spaces were lost at
    // the breaks.
    QString joined = lines.join(QString());
    QString original = c.line;
    EXPECT_EQ(joined.remove(' '), original.remove(' '));
  }
  // The two cases without listed lines must still break into more than one line: one at spaces,
  // and the 60 x's at the room's edge.
  EXPECT_GT(wrappedLines(cases[1].line, metrics, width).size(), 1);
  EXPECT_GT(wrappedLines(cases[3].line, metrics, width).size(), 1);
}

// A message wider than the screen (a warning naming many tables, without a
// space between them) wraps within the screen, every word of it shown.
TEST_F(MessageWindowTest, ALongMessageWrapsWithinTheScreen) {
  rt::testing::Watchdog watchdog;
  std::string tables;
  // Forty names joined by commas without spaces make one word far wider than the screen.
  for (int i = 0; i < 40; ++i) tables += "Coberturas_Medicas" + std::to_string(i) + ",";
  const std::string text = "Warning : The program may have crashed attempting to open the file " +
                           tables + ". Do you wish to have the program attempt to fix the file ? ";
  int width = 0, textWidth = 0, screenWidth = 0;
  QString shown;
  WindowScript script;
  script.on("Warning", [&](rt::WindowDriver& w) {
    width = w.window()->frameGeometry().width();
    auto* label = w.control<QLabel>("?TEXT");
    shown = label->text();
    textWidth = label->sizeHint().width();
    screenWidth = QGuiApplication::primaryScreen()->availableGeometry().width();
    click(w, "?BUTTON1");
  });
  ASSERT_TRUE(runOnThread([&] { Kov_Message(text, "Warning", kIconWarning, "6"); }));
  EXPECT_EQ(script.pending(), 0);
  // The frame must fit the available screen width, and the label's preferred width must fit the
  // frame.
  EXPECT_LE(width, screenWidth);
  EXPECT_LE(textWidth, width);
  EXPECT_GT(shown.count('\n'), 0);
  QString words = shown;
  // After removing the inserted breaks and all spaces from both, every character of the text is
  // still shown.
  EXPECT_EQ(words.remove('\n').remove(' '), rt::toQString(text).remove(' '));
}

TEST_F(MessageWindowTest, EscapeIsCancelWhereOfferedAndAButtonsLetterAnswersItWithoutAlt) {
  rt::testing::Watchdog watchdog;
  struct Case {
    std::string buttons;
    Qt::Key key;
    unsigned answer;
  };
  // Escape answers Cancel: 64 by value in mask 70, or 3 by position when a label reads Cancelar
  // after its ampersand, and 0 when no Cancel is offered. A plain letter answers the button it
  // marks: N gives No's 4, S gives Si's 2 and D gives the second label's 2.
  const std::vector<Case> cases = {
      {"70", Qt::Key_Escape, 64},                          // Si, No, Cancelar
      {"Guardar|Descartar|&Cancelar", Qt::Key_Escape, 3},  // a label that reads Cancelar
      {"6", Qt::Key_Escape, 0},                            // no Cancel offered
      {"6", Qt::Key_N, 4},
      {"70", Qt::Key_S, 2},
      {"&Uno|&Dos", Qt::Key_D, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons + " " + std::to_string(c.key));
    WindowScript script;
    script.on("Teclas",
              [&](rt::WindowDriver& w) { QTest::keyClick(w.window()->focusWidget(), c.key); });
    unsigned answer = 99;
    ASSERT_TRUE(runOnThread([&] { answer = Kov_Message("Seguro?", "Teclas", "", c.buttons); }));
    EXPECT_EQ(answer, c.answer);
  }
}

TEST_F(MessageWindowTest, F12CallsTheSupportWindowWhileTheMessageWaits) {
  rt::testing::Watchdog watchdog;
  // Starting at 0 lets the test see F12 set it to 1.
  GLO::AdjuntarCaptura = 0;
  int calls = 0;
  bool messageOpenMeanwhile = false;
  // The procedure counts its calls and records whether this thread's top window is still open
  // while it runs.
  rt::registerProcedure("TLSoporte", [&](const rt::ProcedureArgs&) {
    ++calls;
    messageOpenMeanwhile = rt::WindowDriver::topWindow(rt::currentThreadNumber()) != nullptr;
    return rt::kCompleted;
  });
  WindowScript script;
  script.on("Soporte", [&](rt::WindowDriver& w) {
    QTest::keyClick(w.window(), Qt::Key_F12);
    // The click after F12 can answer only if the message window is still waiting.
    click(w, "?BUTTON1");
  });
  unsigned answer = 0;
  // Mask 65 makes the first button the one with value 1, the answer expected after the click.
  ASSERT_TRUE(
      runOnThread([&] { answer = Kov_Message("Error grave", "Soporte", kIconError, "65"); }));
  rt::unregisterProcedure("TLSoporte");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(messageOpenMeanwhile);
  EXPECT_EQ(GLO::AdjuntarCaptura, 1);
  EXPECT_EQ(answer, 1u) << "the message went on waiting for a button";
}

TEST_F(MessageWindowTest, IsTheHandlerOfTheProgramsMessages) {
  rt::testing::Watchdog watchdog;
  // Setting nullptr returns the current handler, which is put straight back and kept so it can be
  // restored after installMessageWindow replaces it.
  const rt::MessageHandler before = rt::setMessageHandler(nullptr);
  rt::setMessageHandler(before);
  installMessageWindow();
  std::vector<std::string> shown;
  WindowScript script;
  script.on("Pregunta", [&](rt::WindowDriver& w) {
    shown = look(w).buttons;
    click(w, "?BUTTON2");
  });
  rt::MessageRequest request;
  request.text = "Seguro?";
  request.caption = "Pregunta";
  request.icon = rt::MessageIcon::Question;
  // The runtime's Yes and No flags show as Si and No, and pressing the second returns the
  // runtime's No, so the window translates in both directions.
  request.buttons = rt::button::Yes | rt::button::No;
  int answer = 0;
  ASSERT_TRUE(runOnThread([&] { answer = rt::showMessage(request); }));
  rt::setMessageHandler(before);
  EXPECT_EQ(answer, rt::button::No);
  EXPECT_EQ(shown, (std::vector<std::string>{"&Si", "&No"}));
  // Messages that arrive through the handler are logged as well.
  EXPECT_EQ(logged(), std::vector<std::string>{"Seguro?"});
}

// The start's checks of the settings file show their messages from a
// procedure without a window of its own: each stands centred, wherever the
// user left the one before, and no place is stored under the procedure's
// name (where it would also move a form of the procedure opened later).
TEST_F(MessageWindowTest, AMessageOfAProcedureWithoutAWindowIsCentredAndStoresNoPlace) {
  rt::testing::Watchdog watchdog;
  const rt::MessageHandler before = rt::setMessageHandler(nullptr);
  rt::setMessageHandler(before);
  installMessageWindow();
  // Shows two messages answered with ?BUTTON1, moving each before it is answered. It reports each
  // one's offset from the centre, whether each stood whole and any places stored.
  const rt::testing::MessagesSeen seen = rt::testing::showMessagesMovingEach(2, "?BUTTON1");
  rt::setMessageHandler(before);
  ASSERT_EQ(seen.offCentre.size(), 2u);
  // Any offset within 40 pixels in Manhattan length counts as centred, so moving the first message
  // does not place the second.
  for (const QPoint& off : seen.offCentre)
    EXPECT_LE(off.manhattanLength(), 40) << off.x() << "," << off.y();
  EXPECT_EQ(seen.whole, std::vector<bool>(2, true));
  EXPECT_TRUE(seen.stored.empty()) << seen.stored.begin()->first;
}

}  // namespace
}  // namespace core
