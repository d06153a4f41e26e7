#include "platform/ui/testing/control_sight.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace rt::testing {

bool showsWholeText(QLineEdit* entry, const QString& text) {
  const QString before = entry->text();
  entry->setText(text);
  // The entry scrolls its text as it paints, to keep the cursor in view: at
  // the end of a text that does not fit, its first characters go out of view.
  entry->setCursorPosition(static_cast<int>(text.size()));
  QPixmap canvas(entry->size());
  entry->render(&canvas);
  const bool whole = entry->cursorPositionAt(QPoint(0, entry->height() / 2)) == 0;
  entry->setText(before);
  return whole;
}

bool showsWholeChoice(QComboBox* list, const QString& text) {
  if (QLineEdit* entry = list->lineEdit()) return showsWholeText(entry, text);
  // The closed box draws its choice in its edit field, cut to that width.
  QStyleOptionComboBox option;
  option.initFrom(list);
  const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, list);
  return list->fontMetrics().horizontalAdvance(text) <= field.width();
}

int linesInView(QAbstractScrollArea* textBox) {
  auto* rich = qobject_cast<QTextEdit*>(textBox);
  auto* plain = qobject_cast<QPlainTextEdit*>(textBox);
  if (rich == nullptr && plain == nullptr) return 0;
  const QString before = rich != nullptr ? rich->toHtml() : plain->toPlainText();
  QStringList lines;
  for (int i = 1; i <= 40; ++i) lines << QString::number(i);
  if (rich != nullptr)
    rich->setPlainText(lines.join('\n'));
  else
    plain->setPlainText(lines.join('\n'));
  textBox->verticalScrollBar()->setValue(0);
  const int height = textBox->viewport()->height();
  int whole = 0;
  QTextCursor cursor(rich != nullptr ? rich->document() : plain->document());
  for (int line = 0; line < lines.size(); ++line) {
    cursor.setPosition(cursor.document()->findBlockByNumber(line).position());
    const QRect at = rich != nullptr ? rich->cursorRect(cursor) : plain->cursorRect(cursor);
    if (at.top() < 0 || at.bottom() >= height) break;
    ++whole;
  }
  if (rich != nullptr)
    rich->setHtml(before);
  else
    plain->setPlainText(before);
  return whole;
}

bool reachable(const QWidget* control, const QWidget* window) {
  // Every widget around the control holds it whole, but for the viewport of
  // a scroll area around it: that one shows it as its contents are scrolled,
  // and the scroll area itself must then be held whole.
  const QWidget* held = control;
  for (const QWidget* w = control->parentWidget(); w != nullptr; w = w->parentWidget()) {
    const auto* scroll = qobject_cast<const QScrollArea*>(w->parentWidget());
    if (scroll != nullptr && scroll->viewport() == w) continue;
    if (qobject_cast<const QScrollArea*>(w) != nullptr) {
      held = w;
      continue;
    }
    if (!w->rect().contains(QRect(held->mapTo(w, QPoint(0, 0)), held->size()))) return false;
    if (w == window) return true;
  }
  return false;
}

}  // namespace rt::testing
