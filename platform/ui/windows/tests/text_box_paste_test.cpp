// Pasting into a window's text boxes, plain and rich, and its one-line
// entry. Under a real X server: with nothing owning the clipboard every way
// of pasting pastes nothing (the toolkit's own paste ends the program
// there), text on the clipboard is pasted as the boxes always pasted it, and
// a paste longer than a box holds is refused before anything is inserted.
// Run for example with
//   QT_QPA_PLATFORM=xcb DISPLAY=:57 build/platform/ui/ui_tests
//   --gtest_filter='TextBoxPaste.*'
// (no window manager needed); under the offscreen platform they are skipped.
// Anywhere: what a box cannot hold is refused with a word, the box unchanged.
#include "platform/ui/windows/text_box_paste.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/logical_threads.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/entry_refusal.h"
#include "platform/ui/windows/window.h"

namespace rt {
namespace {

using testing::waitIdle;
using testing::waitUntil;
using namespace std::chrono_literals;

// A window with a plain text box and a rich one, as the program's forms
// build them: bare, bound by the window driver.
class TextBoxes : public WindowDriver {
 public:
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Cajas de texto");
    auto* layout = new QVBoxLayout(w);
    auto* plain = new QPlainTextEdit(w);
    plain->setObjectName("?Notas");
    layout->addWidget(plain);
    auto* rich = new QTextEdit(w);
    rich->setObjectName("?Carta");
    layout->addWidget(rich);
    auto* prompt = new QLabel("&Dirección:", w);
    auto* entry = new QLineEdit(w);
    entry->setObjectName("?Direccion");
    entry->setMaxLength(40);
    prompt->setBuddy(entry);
    auto* line = new QHBoxLayout;
    line->addWidget(prompt);
    line->addWidget(entry);
    layout->addLayout(line);
    setTextLimit(plain, 1000);
    Open(w);
    return level::Benign;
  }
};

QWidget* viewportOf(QWidget* box) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->viewport();
  if (auto* entry = qobject_cast<QLineEdit*>(box)) return entry;
  return static_cast<QTextEdit*>(box)->viewport();
}

QString textOf(QWidget* box) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->toPlainText();
  if (auto* entry = qobject_cast<QLineEdit*>(box)) return entry->text();
  return static_cast<QTextEdit*>(box)->toPlainText();
}

void setText(QWidget* box, const QString& text) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
    plain->setPlainText(text);
    plain->moveCursor(QTextCursor::End);
  } else if (auto* entry = qobject_cast<QLineEdit*>(box)) {
    entry->setText(text);
  } else {
    static_cast<QTextEdit*>(box)->setPlainText(text);
    static_cast<QTextEdit*>(box)->moveCursor(QTextCursor::End);
  }
}

// Whether the box shows bold text (rich text pasted as rich text).
bool holdsBold(QWidget* box) {
  auto* rich = qobject_cast<QTextEdit*>(box);
  if (rich == nullptr) return false;
  for (QTextBlock block = rich->document()->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      if (it.fragment().charFormat().fontWeight() >= QFont::Bold) return true;
    }
  }
  return false;
}

// The context menu the box pops up at its middle; null when none shows.
QMenu* openContextMenu(QWidget* box) {
  QWidget* viewport = viewportOf(box);
  const QPoint at = viewport->rect().center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &event);
  QMenu* menu = nullptr;
  waitUntil(
      [&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr;
      },
      "the context menu");
  return menu;
}

QAction* pasteItem(QMenu* menu) {
  for (QAction* item : menu->actions()) {
    if (item->objectName() == "edit-paste") return item;
  }
  return nullptr;
}

// One way of pasting: `before` runs while the clipboard still holds what the
// case put there (a context menu opened then), `paste` after the case has
// taken it away again where it wants nothing owning it.
struct PastePath {
  const char* name;
  QClipboard::Mode mode;
  std::function<void(QWidget* box)> paste;
  bool opensMenu = false;
};

const std::vector<PastePath>& pastePaths() {
  static const std::vector<PastePath> paths = {
      {"Ctrl+V", QClipboard::Clipboard,
       [](QWidget* box) { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
      {"Shift+Insert", QClipboard::Clipboard,
       [](QWidget* box) { QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier); }},
      {"Ctrl+Shift+Insert", QClipboard::Selection,
       [](QWidget* box) {
         QTest::keyClick(box, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
       }},
      {"pasteInto", QClipboard::Clipboard, [](QWidget* box) { pasteInto(box); }},
      {"middle click", QClipboard::Selection,
       [](QWidget* box) {
         QWidget* viewport = viewportOf(box);
         // Past the end of the text: the paste goes to its end.
         QTest::mouseClick(viewport, Qt::MiddleButton, {},
                           QPoint(viewport->width() - 5, viewport->height() - 5));
       }},
      {"context menu", QClipboard::Clipboard,
       [](QWidget* box) {
         auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
         ASSERT_NE(menu, nullptr) << "the menu stays open";
         QAction* paste = pasteItem(menu);
         ASSERT_NE(paste, nullptr);
         paste->trigger();
         menu->close();
         waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, "the menu");
         (void)box;
       },
       true},
  };
  return paths;
}

// The window of text boxes, open on a thread of its own.
class TextBoxWindow : public ::testing::Test {
 protected:
  void open() {
    opened_ = true;
    start([this] {
      TextBoxes w;
      window_ = &w;
      w.Run();
      window_ = nullptr;
      ended_ = true;
    });
    ASSERT_TRUE(waitUntil([&] { return window_ && window_->isOpen(); }, "the window"));
    plain_ = window_->control("?Notas");
    rich_ = window_->control("?Carta");
    entry_ = window_->control("?Direccion");
  }
  void TearDown() override {
    if (!opened_) return;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    if (window_) window_->post(event::CloseWindow);
    waitUntil([&] { return ended_; }, "the window to close");
  }

  bool opened_ = false;
  bool ended_ = false;
  WindowDriver* window_ = nullptr;
  QPointer<QWidget> plain_;
  QPointer<QWidget> rich_;
  QPointer<QWidget> entry_;
};

class TextBoxPaste : public TextBoxWindow {
 protected:
  void SetUp() override {
    if (testing::xServerForTest(false) == nullptr) return;
    x_ = true;
    open();
  }

  // Gives up what this program put on the clipboard and the selection: no
  // program owns them afterwards (none other runs on the test's display).
  static void releaseClipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->clear(QClipboard::Selection);
    waitUntil(
        [&] {
          return clipboard->mimeData(QClipboard::Clipboard)->formats().isEmpty() &&
                 clipboard->mimeData(QClipboard::Selection)->formats().isEmpty();
        },
        "the clipboard to be owned by no program", 3s);
  }

  bool x_ = false;
};

TEST_F(TextBoxPaste, NothingOnTheClipboardPastesNothingWhicheverWayItIsPasted) {
  if (!x_) return;
  for (QWidget* box : {plain_.data(), rich_.data(), entry_.data()}) {
    for (const PastePath& path : pastePaths()) {
      SCOPED_TRACE(box->objectName().toStdString() + ", " + path.name);
      setText(box, "antes");
      if (path.opensMenu) {
        // The menu is opened while another program offers text; that program
        // quits before Paste is chosen.
        QGuiApplication::clipboard()->setText("ajeno");
        QMenu* menu = openContextMenu(box);
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(pasteItem(menu), nullptr);
        EXPECT_TRUE(pasteItem(menu)->isEnabled());
      }
      releaseClipboard();
      ASSERT_TRUE(QGuiApplication::clipboard()->mimeData(path.mode)->formats().isEmpty())
          << "another program owns the clipboard";
      path.paste(box);
      testing::waitIdle();
      EXPECT_EQ(textOf(box), "antes");
    }
    // A drop that carries nothing.
    setText(box, "antes");
    QMimeData nothing;
    QWidget* viewport = viewportOf(box);
    QDropEvent drop(viewport->rect().center(), Qt::CopyAction, &nothing, Qt::NoButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(textOf(box), "antes");
  }
  ASSERT_TRUE(window_ && window_->isOpen()) << "the program goes on";
}

TEST_F(TextBoxPaste, TextOnTheClipboardIsPastedAndRichTextStaysRichInARichBox) {
  if (!x_) return;
  for (QWidget* box : {plain_.data(), rich_.data(), entry_.data()}) {
    for (const PastePath& path : pastePaths()) {
      SCOPED_TRACE(box->objectName().toStdString() + ", " + path.name);
      setText(box, "antes ");
      auto* offered = new QMimeData;
      offered->setText("Calle 12");
      offered->setHtml("<b>Calle 12</b>");
      QGuiApplication::clipboard()->setMimeData(offered, path.mode);
      if (path.opensMenu) {
        ASSERT_NE(openContextMenu(box), nullptr);
      }
      path.paste(box);
      testing::waitIdle();
      EXPECT_EQ(textOf(box), "antes Calle 12");
      EXPECT_EQ(holdsBold(box), box == rich_.data()) << "rich text only where the box takes it";
    }
  }
}

// Counts what a box's document goes through: a change of its text, a
// layout of it.
struct DocumentWatch {
  explicit DocumentWatch(QTextDocument* document) {
    QObject::connect(document, &QTextDocument::contentsChange, &context, [this] { ++changes; });
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    QObject::connect(layout, &QAbstractTextDocumentLayout::update, &context, [this] { ++layouts; });
    QObject::connect(layout, &QAbstractTextDocumentLayout::documentSizeChanged, &context,
                     [this] { ++layouts; });
  }
  QObject context;
  int changes = 0;
  int layouts = 0;
};

// One line of a megabyte pasted into a memo of 1,000 characters, and into a
// one-line entry of 40, is refused at the paste: the message comes, the box
// keeps what was typed before, and the memo's document is neither changed
// nor laid out (laying such a line out took minutes, every window frozen).
TEST_F(TextBoxPaste, ALongPasteIsRefusedBeforeAnythingIsInserted) {
  if (!x_) return;
  testing::ScriptedMessages messages;
  const QString megabyte(1048576, QLatin1Char('x'));
  setText(plain_, "antes");
  setText(entry_, "Calle 12");
  waitIdle();
  QGuiApplication::clipboard()->setText(megabyte);
  DocumentWatch watch(static_cast<QPlainTextEdit*>(plain_.data())->document());
  plain_->setFocus();
  QTest::keyClick(plain_, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return messages.asked().size() == 1; }, "the refusal"));
  EXPECT_EQ(messages.asked()[0].text,
            "Notas: el texto tiene 1.048.581 caracteres y se pueden guardar hasta 1.000."
            "|No se peg\xF3 nada: lo escrito queda como estaba.");
  EXPECT_EQ(textOf(plain_), "antes");
  EXPECT_EQ(watch.changes, 0);
  EXPECT_EQ(watch.layouts, 0);
  entry_->setFocus();
  QTest::keyClick(entry_, Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(waitUntil([&] { return messages.asked().size() == 2; }, "the refusal"));
  EXPECT_EQ(messages.asked()[1].text,
            "Direcci\xF3n: el texto tiene 1.048.584 caracteres y se pueden guardar hasta 40."
            "|No se peg\xF3 nada: lo escrito queda como estaba.");
  EXPECT_EQ(textOf(entry_), "Calle 12");
  EXPECT_TRUE(window_ && window_->isOpen()) << "the program goes on";
}

class PasteRefusal : public TextBoxWindow {
 protected:
  void SetUp() override { open(); }
};

// What a box cannot hold is refused with a word, by every way of pasting,
// and the box keeps what it held; what it can hold is pasted, a one-line
// entry joining the lines with a space.
TEST_F(PasteRefusal, ControlCharactersAndMoreThanTheBoxHoldsAreRefusedWithAWord) {
  const std::string nothingPasted = "|No se peg\xF3 nada: lo escrito queda como estaba.";
  struct Case {
    const char* box;
    QString before;
    QString pasted;
    QString after;        // empty: the box keeps what it held
    std::string refusal;  // empty: no message
    bool selectAll = false;
  };
  const QString fortyOne(41, QLatin1Char('a'));
  const Case cases[] = {
      {"?Direccion", "Calle ", "12\nPiso 3\r\nDepto B", "Calle 12 Piso 3 Depto B", ""},
      {"?Direccion", "Calle ",
       "\x1b"
       "Juan\x01\x7f"
       "Juan",
       "",
       "Direcci\xF3n: el texto pegado tiene los caracteres de control U+001B (posici\xF3n 1), "
       "U+0001 (posici\xF3n 6) y U+007F (posici\xF3n 7), que no se pueden guardar." +
           nothingPasted},
      {"?Direccion", "Calle ", fortyOne.left(35), "",
       "Direcci\xF3n: el texto tiene 41 caracteres y se pueden guardar hasta 40." + nothingPasted},
      {"?Direccion", "Calle ", fortyOne.left(34), "Calle " + fortyOne.left(34), ""},
      {"?Direccion", "Calle 12", fortyOne.left(40), fortyOne.left(40), "", true},
      {"?Notas", "antes", "a\tb\nc", "antesa\tb\nc", ""},
      {"?Notas", "antes", QString(995, QLatin1Char('x')), "antes" + QString(995, QLatin1Char('x')),
       ""},
      {"?Notas", "antes", QString(996, QLatin1Char('x')), "",
       "Notas: el texto tiene 1.001 caracteres y se pueden guardar hasta 1.000." + nothingPasted},
      {"?Notas", "antes", "x\x01", "",
       "Notas: el texto pegado tiene el car\xE1"
       "cter de control U+0001 (posici\xF3n 2), que no "
       "se puede guardar." +
           nothingPasted},
      {"?Carta", "antes", "\x07", "",
       "Carta: el texto pegado tiene el car\xE1"
       "cter de control U+0007 (posici\xF3n 1), que no "
       "se puede guardar." +
           nothingPasted},
  };
  const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
      {"Ctrl+V", [](QWidget* box) { QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier); }},
      {"pasteInto", [](QWidget* box) { pasteInto(box); }},
  };
  for (const Case& c : cases) {
    for (const auto& [way, paste] : ways) {
      SCOPED_TRACE(std::string(c.box) + ", " + way + ": " + c.pasted.left(20).toStdString());
      testing::ScriptedMessages messages;
      QWidget* box = window_->control(c.box);
      setText(box, c.before);
      if (c.selectAll) static_cast<QLineEdit*>(box)->selectAll();
      box->setFocus();
      QGuiApplication::clipboard()->setText(c.pasted);
      paste(box);
      if (!c.refusal.empty()) {
        ASSERT_TRUE(waitUntil([&] { return !messages.asked().empty(); }, "the refusal"));
      }
      waitIdle();
      EXPECT_EQ(textOf(box), c.after.isEmpty() ? c.before : c.after);
      ASSERT_EQ(messages.asked().size(), c.refusal.empty() ? 0u : 1u);
      if (!c.refusal.empty()) {
        EXPECT_EQ(messages.asked()[0].text, c.refusal);
      }
    }
  }
}

class TablePaste : public TextBoxWindow {
 protected:
  void SetUp() override { open(); }
};

bool holdsATable(QTextEdit* box) {
  for (QTextFrame* frame : box->document()->rootFrame()->childFrames()) {
    if (qobject_cast<QTextTable*>(frame) != nullptr) return true;
  }
  return false;
}

// A table copied from a word processor becomes, at the paste, its cells as
// lines in reading order, with what came around it on lines of their own:
// the box shows what it keeps (its stored text holds no table). One Undo
// takes the whole paste back.
TEST_F(TablePaste, ATablePastedIntoARichBoxBecomesItsCellsAsLines) {
  const QString table =
      "<table border=\"1\"><tr><td>Uno</td><td><b>Dos</b></td></tr>"
      "<tr><td>Tres</td><td>Cuatro</td></tr></table>";
  struct Case {
    const char* what;
    QString html;
    QString shown;
  };
  const Case cases[] = {
      {"a table alone", table, "antes\nUno\nDos\nTres\nCuatro"},
      {"text around it", "<p>Arriba</p>" + table + "<p>Abajo</p>",
       "antesArriba\nUno\nDos\nTres\nCuatro\nAbajo"},
      {"a cell spanning two",
       "<table border=\"1\"><tr><td colspan=\"2\">Nombre</td></tr>"
       "<tr><td>Ana</td><td>Peña</td></tr></table>",
       "antes\nNombre\nAna\nPeña"},
  };
  auto* box = qobject_cast<QTextEdit*>(rich_.data());
  ASSERT_NE(box, nullptr);
  const std::pair<const char*, std::function<void(const Case&)>> ways[] = {
      {"pasted",
       [&](const Case& c) {
         auto* offered = new QMimeData;
         offered->setHtml(c.html);
         offered->setText("Uno\tDos\nTres\tCuatro");
         QGuiApplication::clipboard()->setMimeData(offered);
         QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
       }},
      {"dropped at the end",
       [&](const Case& c) {
         QMimeData offered;
         offered.setHtml(c.html);
         offered.setText("Uno\tDos\nTres\tCuatro");
         QWidget* viewport = box->viewport();
         const QPoint end(viewport->width() - 5, viewport->height() - 5);
         QDragEnterEvent enter(end, Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(viewport, &enter);
         QDropEvent drop(end, Qt::CopyAction, &offered, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(viewport, &drop);
       }},
  };
  for (const auto& [way, put] : ways) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(way) + ": " + c.what);
      setText(box, "antes");
      box->setFocus();
      put(c);
      waitIdle();
      EXPECT_FALSE(holdsATable(box));
      EXPECT_EQ(box->toPlainText().toStdString(), c.shown.toStdString());
      box->undo();
      EXPECT_EQ(box->toPlainText(), "antes") << "one step for Undo";
    }
  }
}

}  // namespace
}  // namespace rt
