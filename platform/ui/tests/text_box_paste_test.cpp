// Pasting into a window's text boxes, plain and rich, under a real X server:
// with nothing owning the clipboard every way of pasting pastes nothing (the
// toolkit's own paste ends the program there), and text on the clipboard is
// pasted as the boxes always pasted it. Run for example with
//   QT_QPA_PLATFORM=xcb DISPLAY=:57 build/platform/ui/ui_tests
//   --gtest_filter='TextBoxPaste.*'
// (no window manager needed); under the offscreen platform it is skipped.
#include "platform/ui/text_box_paste.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/logical_threads.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/window.h"

namespace rt {
namespace {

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
    Open(w);
    return level::Benign;
  }
};

QWidget* viewportOf(QWidget* box) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->viewport();
  return static_cast<QTextEdit*>(box)->viewport();
}

QString textOf(QWidget* box) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) return plain->toPlainText();
  return static_cast<QTextEdit*>(box)->toPlainText();
}

void setText(QWidget* box, const QString& text) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
    plain->setPlainText(text);
    plain->moveCursor(QTextCursor::End);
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

class TextBoxPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::xServerForTest(false) == nullptr) return;
    x_ = true;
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
  }
  void TearDown() override {
    if (!x_) return;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    QGuiApplication::clipboard()->clear(QClipboard::Selection);
    if (window_) window_->post(event::CloseWindow);
    waitUntil([&] { return ended_; }, "the window to close");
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
  bool ended_ = false;
  WindowDriver* window_ = nullptr;
  QPointer<QWidget> plain_;
  QPointer<QWidget> rich_;
};

TEST_F(TextBoxPaste, NothingOnTheClipboardPastesNothingWhicheverWayItIsPasted) {
  for (QWidget* box : {plain_.data(), rich_.data()}) {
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
  for (QWidget* box : {plain_.data(), rich_.data()}) {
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

}  // namespace
}  // namespace rt
