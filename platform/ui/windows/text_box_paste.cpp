#include "platform/ui/windows/text_box_paste.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QChildEvent>
#include <QComboBox>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTextTable>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/windows/entry_refusal.h"
#include "platform/ui/windows/window.h"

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

// Pasted text its source gave no size takes the size typing has where it
// went (the box's), as one step with the paste for Undo; without it, it
// would show and be kept at the document's default size, unlike what is
// typed beside it.
void sizeUnsizedText(QTextEdit& box, int from, const QTextCharFormat& typing) {
  if (!typing.hasProperty(QTextFormat::FontPointSize)) return;
  const int to = box.textCursor().position();
  QTextCharFormat size;
  size.setFontPointSize(typing.fontPointSize());
  // The ranges first: a format merged splits and joins the fragments.
  std::vector<std::pair<int, int>> unsized;
  for (QTextBlock block = box.document()->findBlock(from);
       block.isValid() && block.position() <= to; block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int start = std::max(fragment.position(), from);
      const int end = std::min(fragment.position() + fragment.length(), to);
      if (start < end && !fragment.charFormat().hasProperty(QTextFormat::FontPointSize))
        unsized.emplace_back(start, end);
    }
  }
  if (unsized.empty()) return;
  QTextCursor cursor(box.document());
  cursor.joinPreviousEditBlock();
  for (const auto& [start, end] : unsized) {
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(size);
  }
  cursor.endEditBlock();
}

// The first table of the box's document that starts within [from, to]; null
// when there is none.
QTextTable* tableWithin(QTextFrame* frame, int from, int to) {
  for (QTextFrame* child : frame->childFrames()) {
    if (child->lastPosition() < from || child->firstPosition() > to) continue;
    if (auto* table = qobject_cast<QTextTable*>(child); table && table->firstPosition() >= from)
      return table;
    if (QTextTable* inner = tableWithin(child, from, to)) return inner;
  }
  return nullptr;
}

// A table pasted into a box (copied from a word processor's page or a web
// page) is kept as its cells, one line each, in reading order: the box's
// stored text holds paragraphs, not tables, so the box shows at the paste
// what it keeps. One step with the paste for Undo.
void tablesIntoLines(QTextEdit& box, int from) {
  QTextDocument* document = box.document();
  QTextCursor cursor(document);
  cursor.joinPreviousEditBlock();
  while (QTextTable* table =
             tableWithin(document->rootFrame(), from, box.textCursor().position())) {
    std::vector<QTextDocumentFragment> cells;
    for (int row = 0; row < table->rows(); ++row) {
      for (int column = 0; column < table->columns(); ++column) {
        const QTextTableCell cell = table->cellAt(row, column);
        if (cell.row() != row || cell.column() != column) continue;  // spanned by another
        QTextCursor content = cell.firstCursorPosition();
        content.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        cells.push_back(content.selection());
      }
    }
    const int at = table->firstPosition() - 1;
    table->removeRows(0, table->rows());  // all of them: the table goes
    // The cells stand on lines of their own, apart from what comes around.
    cursor.setPosition(at);
    const bool textFollows = !cursor.atBlockEnd();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0 || !cursor.atBlockStart()) cursor.insertBlock(QTextBlockFormat());
      cursor.insertFragment(cells[i]);
    }
    if (textFollows) cursor.insertBlock(QTextBlockFormat());
  }
  cursor.endEditBlock();
}

bool editable(const QWidget* box) {
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(box))
    return plain->textInteractionFlags() & Qt::TextEditable;
  if (const auto* rich = qobject_cast<const QTextEdit*>(box))
    return rich->textInteractionFlags() & Qt::TextEditable;
  if (const auto* entry = qobject_cast<const QLineEdit*>(box))
    return !entry->isReadOnly() && entry->isEnabled();
  return false;
}

bool isTextBox(const QWidget* control) {
  return qobject_cast<const QPlainTextEdit*>(control) || qobject_cast<const QTextEdit*>(control);
}

// What a control that takes a paste as typing does with the text.
class TypingTaker : public QObject {
 public:
  TypingTaker(QWidget* control, std::function<void(const QString&)> typing)
      : QObject(control), typing_(std::move(typing)) {}
  void type(const QString& text) const { typing_(text); }

 private:
  std::function<void(const QString&)> typing_;
};

TypingTaker* typingTakerOf(const QWidget* control) {
  if (control == nullptr) return nullptr;
  for (QObject* child : control->children()) {
    if (auto* taker = dynamic_cast<TypingTaker*>(child)) return taker;
  }
  return nullptr;
}

class MarkupLimit : public QObject {
 public:
  MarkupLimit(QTextEdit* box, int characters, MarkupLength length)
      : QObject(box), characters(characters), length(std::move(length)) {}
  const int characters;
  const MarkupLength length;
};

const MarkupLimit* markupLimitOf(const QWidget* box) {
  for (QObject* child : box->children()) {
    if (auto* limit = dynamic_cast<MarkupLimit*>(child)) return limit;
  }
  return nullptr;
}

// Inserts the data at the box's cursor as a paste does: a rich box's
// tables become lines and text without a size takes the typing's.
void insertPasted(QTextEdit& rich, const QMimeData& data) {
  const QTextCharFormat typing = rich.currentCharFormat();
  const int from = rich.textCursor().selectionStart();
  (rich.*&RichBox::insertFromMimeData)(&data);
  if (rich.acceptRichText()) {
    tablesIntoLines(rich, from);
    sizeUnsizedText(rich, from, typing);
  }
}

// The refusal of a paste of `data` at `at` into a box whose markup is
// limited, when the markup would then pass its limit; empty otherwise.
std::string markupRefusal(const QTextEdit& box, const QMimeData& data, const QTextCursor& at) {
  const MarkupLimit* limit = markupLimitOf(&box);
  if (limit == nullptr) return {};
  // The markup holds every character of the text: a text that passes the
  // limit by itself is never laid out.
  if (data.text().size() > limit->characters)
    return markupPasteRefusalText(&box, data.text(), 0, limit->characters);
  QTextEdit trial;  // never shown
  trial.setAcceptRichText(box.acceptRichText());
  trial.setDocument(box.document()->clone(&trial));
  QTextCursor cursor(trial.document());
  cursor.setPosition(at.anchor());
  cursor.setPosition(at.position(), QTextCursor::KeepAnchor);
  trial.setTextCursor(cursor);
  // What typing would write with (a style chosen before typing).
  if (!at.hasSelection()) trial.setCurrentCharFormat(box.currentCharFormat());
  insertPasted(trial, data);
  const std::size_t markup = limit->length(*trial.document());
  if (markup <= static_cast<std::size_t>(limit->characters)) return {};
  return markupPasteRefusalText(&box, data.text(), static_cast<qsizetype>(markup),
                                limit->characters);
}

// The control that pastes through this filter: a text box, an entry or a
// control that takes pastes as typing.
bool guarded(const QWidget* control) {
  return isTextBox(control) || qobject_cast<const QLineEdit*>(control) ||
         typingTakerOf(control) != nullptr;
}

// The guarded control an event on `watched` reaches: the control itself, or
// the one whose viewport it is; null when it is none.
QWidget* pasteTarget(QObject* watched) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return nullptr;
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget());
      area && area->viewport() == widget && guarded(area))
    return area;
  return guarded(widget) ? widget : nullptr;
}

// A paste the control cannot take is refused by a message its window's
// thread shows, as the refusal of a typed text; with no window of the
// program around it the message is shown at once.
void refusePaste(QWidget* control, const std::string& text) {
  keepRefusal(control, text);
  const std::vector<WindowDriver*> windows = WindowDriver::openWindows();
  for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
    for (WindowDriver* window : windows) {
      if (window->window() != w) continue;
      window->post(event::Accepted, control);
      return;
    }
  }
  refuseEntry(control);
}

// One line as a one-line entry takes it: each line break becomes a space.
QString joinedLines(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return text;
}

// The mode the toolkit pastes from on a paste key: Ctrl+Shift+Insert takes
// the selection where there is one.
QClipboard::Mode keyPasteMode(const QKeyEvent* key) {
  const bool selection = key->key() == Qt::Key_Insert &&
                         key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                         QGuiApplication::clipboard()->supportsSelection();
  return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

// Whether the item is the Paste of the menu the toolkit built for the box:
// named so by a text box's menu; an entry's is known by its text alone.
bool isPasteItem(const QAction* item, const QWidget* box) {
  if (item->objectName() == QLatin1String("edit-paste")) return true;
  return qobject_cast<const QLineEdit*>(box) != nullptr &&
         item->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr("&Paste");
}

// The context menu's Paste goes through pasteInto: the item the toolkit
// built is put aside for one of the same look.
void guardMenuPaste(QMenu* menu, QWidget* box) {
  for (QAction* item : menu->actions()) {
    if (!isPasteItem(item, box)) continue;
    auto* guarded = new QAction(item->icon(), item->text(), menu);
    guarded->setObjectName(QStringLiteral("edit-paste"));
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
        auto* control = qobject_cast<QWidget*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (pasteTarget(watched) != control || !key->matches(QKeySequence::Paste)) return false;
        if (typingTakerOf(control) != nullptr) {
          // Insert keeps its own meaning where the control is not typed in.
          if (key->key() == Qt::Key_Insert) return false;
        } else if (!editable(control)) {
          return false;
        }
        pasteInto(control, keyPasteMode(key));
        return true;
      }
      case QEvent::MouseButtonRelease: {
        // A middle click pastes the selection where the click was.
        QWidget* control = pasteTarget(watched);
        auto* click = static_cast<QMouseEvent*>(event);
        if (control == nullptr || click->button() != Qt::MiddleButton ||
            (!editable(control) && typingTakerOf(control) == nullptr) ||
            !QGuiApplication::clipboard()->supportsSelection())
          return false;
        const QPoint at = click->position().toPoint();
        if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
          plain->setTextCursor(plain->cursorForPosition(at));
        } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
          rich->setTextCursor(rich->cursorForPosition(at));
        } else if (auto* entry = qobject_cast<QLineEdit*>(control)) {
          entry->deselect();  // the press put the cursor where the click was
        }
        pasteInto(control, QClipboard::Selection);
        return true;
      }
      case QEvent::Drop: {
        // A drop that carries nothing is refused; one whose text the control
        // cannot take is refused with a word.
        QWidget* control = pasteTarget(watched);
        auto* drop = static_cast<QDropEvent*>(event);
        if (control == nullptr || !editable(control)) return false;
        const QMimeData* data = drop->mimeData();
        const bool empty = data == nullptr || data->formats().isEmpty();
        if (empty && !isTextBox(control)) return false;
        if (!empty) {
          const QString text =
              qobject_cast<QLineEdit*>(control) ? joinedLines(data->text()) : data->text();
          std::string refusal = pasteRefusalText(control, text);
          if (auto* rich = qobject_cast<QTextEdit*>(control); rich && refusal.empty())
            refusal =
                markupRefusal(*rich, *data, rich->cursorForPosition(drop->position().toPoint()));
          if (refusal.empty()) {
            // The box inserts what is dropped itself; a table in it then
            // becomes its cells, as a pasted one does.
            if (auto* rich = qobject_cast<QTextEdit*>(control); rich && rich->acceptRichText())
              QTimer::singleShot(0, rich, [rich] { tablesIntoLines(*rich, 0); });
            return false;
          }
          refusePaste(control, refusal);
        }
        drop->ignore();
        return true;
      }
      case QEvent::ChildPolished: {
        // The context menu is built on the viewport (on an entry itself) and
        // polished as it pops up.
        auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child());
        if (QWidget* control = pasteTarget(watched); control != nullptr && menu != nullptr)
          guardMenuPaste(menu, control);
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
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
    control = combo->lineEdit();
  if (!guarded(control)) return;
  control->installEventFilter(&pasteFilter());
  if (auto* area = qobject_cast<QAbstractScrollArea*>(control))
    area->viewport()->installEventFilter(&pasteFilter());
}

void limitMarkup(QTextEdit* box, int characters, MarkupLength markupLength) {
  if (box == nullptr) return;
  delete markupLimitOf(box);
  new MarkupLimit(box, characters, std::move(markupLength));
  guardPaste(box);
}

void pasteAsTyping(QWidget* control, std::function<void(const QString& text)> typing) {
  if (control == nullptr) return;
  delete typingTakerOf(control);
  new TypingTaker(control, std::move(typing));
  guardPaste(control);
}

void pasteInto(QWidget* control, QClipboard::Mode mode) {
  if (control == nullptr) return;
  if (const TypingTaker* taker = typingTakerOf(control)) {
    if (const QString text = QGuiApplication::clipboard()->text(mode); !text.isEmpty())
      taker->type(joinedLines(text));
    return;
  }
  if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->lineEdit())
    control = combo->lineEdit();
  if (auto* entry = qobject_cast<QLineEdit*>(control)) {
    if (!editable(entry)) return;
    const QString text = joinedLines(QGuiApplication::clipboard()->text(mode));
    if (text.isEmpty()) return;
    if (const std::string refusal = pasteRefusalText(entry, text); !refusal.empty()) {
      refusePaste(entry, refusal);
      return;
    }
    entry->insert(text);
    return;
  }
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
  // Refused before anything is inserted: a text the box cannot hold is
  // never laid out.
  std::string refusal = pasteRefusalText(control, copy->text());
  if (rich != nullptr && refusal.empty()) refusal = markupRefusal(*rich, *copy, rich->textCursor());
  if (!refusal.empty()) {
    refusePaste(control, refusal);
    return;
  }
  if (rich != nullptr) {
    insertPasted(*rich, *copy);
  } else {
    (static_cast<QPlainTextEdit*>(control)->*&PlainBox::insertFromMimeData)(copy.get());
  }
}

}  // namespace rt
