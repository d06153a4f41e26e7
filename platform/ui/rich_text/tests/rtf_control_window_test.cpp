// The rich-text control inside a window run by the window driver: the window
// hands every event to the control first, so each tool acts once per accepted
// event, whether the user clicked its control or the program posted the event.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "platform/base/logical_threads.h"
#include "platform/base/procedures.h"
#include "platform/ui/rich_text/rtf_control.h"
#include "platform/ui/rich_text/rtf_windows.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/window.h"

namespace rt {
namespace {

using testing::click;
using testing::waitIdle;
using testing::waitUntil;

// NoteWindow builds a note window and registers each tool's widget with the RtfControl by its
// RtfTool number before Open. The editor is attached only after Open and is then given the
// starting text "hola mundo", which the test searches.
class NoteWindow : public WindowDriver {
 public:
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Nota");
    auto* layout = new QVBoxLayout(w);
    editor = new QTextEdit(w);
    editor->setObjectName("?Texto");
    layout->addWidget(editor);
    auto* bold = new QCheckBox("Negrita", w);
    bold->setObjectName("?Negrita");
    auto* paste = new QPushButton("Pegar", w);
    paste->setObjectName("?Pegar");
    auto* tabs = new QPushButton("Tabular", w);
    tabs->setObjectName("?Tabular");
    layout->addWidget(tabs);
    // setOption ties the RtfTool number to the widget that triggers that tool, so an accepted
    // event on that widget performs the tool.
    rich.setOption(static_cast<int>(RtfTool::TabStops), tabs);
    auto* alignment = new QWidget(w);
    alignment->setObjectName("?Alineacion");
    auto* choices = new QVBoxLayout(alignment);
    QRadioButton* justified = nullptr;
    // The label drops the leading '?' of the object name. After the loop, `justified` points at
    // the last button made, "?Justificado", and that button is the one registered for Justify.
    for (const char* name : {"?Izquierda", "?Centro", "?Derecha", "?Justificado"}) {
      justified = new QRadioButton(QString::fromLatin1(name).mid(1), alignment);
      justified->setObjectName(name);
      choices->addWidget(justified, 0, Qt::AlignLeft);  // a click in its middle hits it
    }
    layout->addWidget(bold, 0, Qt::AlignLeft);
    layout->addWidget(paste);
    layout->addWidget(alignment);
    rich.setOption(static_cast<int>(RtfTool::Paste), paste);
    rich.setOption(static_cast<int>(RtfTool::Alignment), alignment);
    rich.setOption(static_cast<int>(RtfTool::Justify), justified);
    rich.setOption(static_cast<int>(RtfTool::Bold), bold);
    Open(w);
    rich.attachControl(editor, 1, "");
    rich.setMarkup("{\\rtf1 hola mundo}");
    return level::Benign;
  }

  // The control sees each event before the base driver handles it. This hand-off is what lets a
  // posted event and a real click reach a tool by the same path.
  int TakeEvent() override {
    rich.takeEvent(*this);
    return WindowDriver::TakeEvent();
  }

  // The control is released before the base driver tears the window down.
  int Kill() override {
    rich.release();
    return WindowDriver::Kill();
  }

  // `windows` must be declared before `rich`, because members are built in declaration order and
  // `rich` takes its address.
  RtfWindows windows;
  RtfControl rich{&windows};
  QTextEdit* editor = nullptr;
};

class RtfControlInAWindow : public ::testing::Test {
 protected:
  // Ends every logical thread started with start() and waits for idle, so no thread still runs
  // against the test's locals after they are gone.
  void TearDown() override {
    endAllThreads();
    waitIdle();
  }
  testing::Watchdog watchdog_;
};

TEST_F(RtfControlInAWindow, EachAcceptedEventPerformsItsToolOnce) {
  NoteWindow window;
  int result = 0;
  bool ended = false;
  // Run blocks on a logical thread until the window closes. The test thread reads `result` and
  // `ended` only through waitUntil.
  start([&] {
    result = window.Run();
    ended = true;
  });
  ASSERT_TRUE(waitUntil([&] { return window.isOpen(); }, "the window"));
  QTextDocument* document = window.editor->document();
  QTextCursor word = document->find("hola");
  window.editor->setTextCursor(word);
  // The undo count is taken after selecting "hola", so each later tool's edits can be counted
  // exactly.
  const int stepsBefore = document->availableUndoSteps();

  ASSERT_TRUE(click(window, "?Negrita"));
  // Waiting for bold to land before the next click keeps the two tools' undo steps apart.
  ASSERT_TRUE(waitUntil([&] { return document->availableUndoSteps() > stepsBefore; }, "bold"));
  waitIdle();
  ASSERT_TRUE(click(window, "?Justificado"));
  waitIdle();
  // If a tool acted twice for one click, the count would be stepsBefore + 3.
  EXPECT_EQ(document->availableUndoSteps(), stepsBefore + 2) << "one step per tool";
  EXPECT_EQ(document->begin().blockFormat().alignment(), Qt::AlignJustify);
  QTextCursor inside(document);
  // Position 2 falls inside "hola" (positions 0 to 4), so its character format is the one the bold
  // tool changed.
  inside.setPosition(2);
  EXPECT_EQ(inside.charFormat().fontWeight(), QFont::Bold);

  // The macro insertion's way: the clipboard, then an accepted event posted
  // to the paste button.
  QGuiApplication::clipboard()->setText("***PACNOMBRE***");
  // post delivers an accepted event straight to the paste button, with no click.
  window.post(event::Accepted, window.control("?Pegar"));
  ASSERT_TRUE(waitUntil([&] { return document->toPlainText().contains("PACNOMBRE"); }, "paste"));
  waitIdle();
  // The paste replaces the selected "hola", which leaves " mundo" after the pasted text.
  EXPECT_EQ(document->toPlainText(), "***PACNOMBRE*** mundo");
  EXPECT_NE(window.rich.markup().find("***PACNOMBRE***"), std::string::npos);

  // The tab-stop window opens over the note, on the note's thread.
  testing::WindowScript script;
  // The script answers the "Tabulaciones" window when it opens: it enters 2,54 cm, sets that stop
  // and confirms.
  script.on("Tabulaciones", [](WindowDriver& tabs) {
    tabs.control<QLineEdit>("?Posicion")->setText("2,54");
    click(tabs, "?Fijar");
    click(tabs, "?OK");
  });
  ASSERT_TRUE(click(window, "?Tabular"));
  ASSERT_TRUE(waitUntil([&] { return !document->begin().blockFormat().tabPositions().isEmpty(); },
                        "the tab stop"));
  // A pending count of 0 shows the scripted window really opened and was answered.
  EXPECT_EQ(script.pending(), 0);
  // 2,54 cm is 1440 twips, so the markup must carry \tx1440.
  EXPECT_NE(window.rich.markup().find("\\tx1440"), std::string::npos);

  // Closing the note from outside ends Run with kCancelled.
  window.window()->close();
  ASSERT_TRUE(waitUntil([&] { return ended; }, "the window to close"));
  EXPECT_EQ(result, kCancelled);
}

}  // namespace
}  // namespace rt
