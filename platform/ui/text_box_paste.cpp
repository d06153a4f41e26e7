#include "platform/ui/text_box_paste.h"

#include <QAction>
#include <QChildEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <memory>

namespace rt {
namespace {

// The boxes' own insertion is protected; it is reached as a subclass of
// theirs would reach it, and being virtual it runs a box's own override.
struct PlainBox : QPlainTextEdit {
  using QPlainTextEdit::insertFromMimeData;
};
struct RichBox : QTextEdit {
  using QTextEdit::insertFromMimeData;
};

// The rich formats a box that takes rich text inserts.
bool richFormat(const QString& format) {
  return format == QLatin1String("text/html") ||
         format == QLatin1String("application/x-qrichtext") ||
         format == QLatin1String("text/markdown");
}

// What the box would insert from the clipboard, read once into data of the
// program's own, the formats in the clipboard's order (the box picks by it);
// null when the clipboard holds none of it (no owner, an owner that does not
// answer, or no text).
std::unique_ptr<QMimeData> insertableCopy(const QMimeData* source, bool rich) {
  if (source == nullptr) return nullptr;
  auto copy = std::make_unique<QMimeData>();
  auto copyText = [&] {
    // The text as the toolkit decodes it, whatever charset the clipboard names.
    if (const QString text = source->text(); !text.isEmpty()) copy->setText(text);
  };
  for (const QString& format : source->formats()) {
    if (copy->hasFormat(format)) continue;
    if (format == QLatin1String("text/plain")) {
      copyText();
    } else if (rich && richFormat(format)) {
      const QByteArray data =
          format == QLatin1String("text/html") ? source->html().toUtf8() : source->data(format);
      if (!data.isEmpty()) copy->setData(format, data);
    }
  }
  if (!copy->hasText() && source->hasText()) copyText();
  if (copy->formats().isEmpty()) return nullptr;
  return copy;
}

bool editable(const QWidget* box) {
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box))
    return plain->textInteractionFlags() & Qt::TextEditable;
  if (const auto* rich = qobject_cast<const QTextEdit*>(box))
    return rich->textInteractionFlags() & Qt::TextEditable;
  return false;
}

bool isTextBox(const QWidget* control) {
  return qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control);
}

// The text box whose viewport `watched` is; null when it is none.
QWidget* boxOfViewport(QObject* watched) {
  auto* viewport = qobject_cast<QWidget*>(watched);
  QWidget* box = viewport != nullptr ? viewport->parentWidget() : nullptr;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(box); plain && plain->viewport() == viewport)
    return plain;
  if (auto* rich = qobject_cast<QTextEdit*>(box); rich && rich->viewport() == viewport) return rich;
  return nullptr;
}

// The mode the toolkit pastes from on a paste key: Ctrl+Shift+Insert takes
// the selection where there is one.
QClipboard::Mode keyPasteMode(const QKeyEvent* key) {
  const bool selection = key->key() == Qt::Key_Insert &&
                         key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                         QGuiApplication::clipboard()->supportsSelection();
  return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

// The context menu's Paste goes through pasteInto: the item the toolkit
// built is put aside for one of the same look.
void guardMenuPaste(QMenu* menu, QWidget* box) {
  for (QAction* item : menu->actions()) {
    if (item->objectName() != QLatin1String("edit-paste")) continue;
    auto* guarded = new QAction(item->icon(), item->text(), menu);
    guarded->setObjectName(item->objectName());
    guarded->setEnabled(item->isEnabled());
    QObject::connect(guarded, &QAction::triggered, box,
                     [alive = QPointer<QWidget>(box)] { pasteInto(alive); });
    menu->insertAction(item, guarded);
    menu->removeAction(item);
    return;
  }
}

class PasteFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress: {
        auto* box = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isTextBox(box) || !key->matches(QKeySequence::Paste) || !editable(box)) return false;
        pasteInto(box, keyPasteMode(key));
        return true;
      }
      case QEvent::MouseButtonRelease: {
        // A middle click pastes the selection where the click was.
        QWidget* box = boxOfViewport(watched);
        auto* click = static_cast<QMouseEvent*>(event);
        if (box == nullptr || click->button() != Qt::MiddleButton || !editable(box) ||
            !QGuiApplication::clipboard()->supportsSelection())
          return false;
        const QPoint at = click->position().toPoint();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) {
          plain->setTextCursor(plain->cursorForPosition(at));
        } else if (auto* rich = qobject_cast<QTextEdit*>(box)) {
          rich->setTextCursor(rich->cursorForPosition(at));
        }
        pasteInto(box, QClipboard::Selection);
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (boxOfViewport(watched) == nullptr) return false;
        if (drop->mimeData() != nullptr && !drop->mimeData()->formats().isEmpty()) return false;
        drop->ignore();
        return true;
      }
      case QEvent::ChildPolished: {
        // The context menu is built on the viewport and polished as it pops up.
        auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child());
        if (QWidget* box = boxOfViewport(watched); box != nullptr && menu != nullptr)
          guardMenuPaste(menu, box);
        return false;
      }
      default:
        return false;
    }
  }
};

PasteFilter& pasteFilter() {
  static auto* filter = new PasteFilter;  // lives as long as the program's windows
  return *filter;
}

}  // namespace

void guardPaste(QWidget* control) {
  QWidget* viewport = nullptr;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
    viewport = plain->viewport();
  } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
    viewport = rich->viewport();
  } else {
    return;
  }
  control->installEventFilter(&pasteFilter());
  viewport->installEventFilter(&pasteFilter());
}

void pasteInto(QWidget* control, QClipboard::Mode mode) {
  if (control == nullptr) return;
  if (!isTextBox(control)) {
    if (control->metaObject()->indexOfSlot("paste()") >= 0)
      QMetaObject::invokeMethod(control, "paste");
    return;
  }
  if (!editable(control)) return;
  auto* rich = qobject_cast<QTextEdit*>(control);
  const std::unique_ptr<QMimeData> copy =
      insertableCopy(QGuiApplication::clipboard()->mimeData(mode), rich && rich->acceptRichText());
  if (!copy) return;
  if (rich != nullptr) {
    (rich->*&RichBox::insertFromMimeData)(copy.get());
  } else {
    (static_cast<QPlainTextEdit*>(control)->*&PlainBox::insertFromMimeData)(copy.get());
  }
}

}  // namespace rt
