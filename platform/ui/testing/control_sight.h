#pragma once
// What a person sees of a window's controls, as the tests ask it: whether an
// entry shows its whole text, how many lines of a text box are in view, and
// whether a control can be seen (in the window, or brought into it by the
// scroll area it lies in).
#include <QString>

class QComboBox;
class QLineEdit;
class QAbstractScrollArea;
class QWidget;

namespace rt::testing {

// Whether the entry, painted at its present size, shows `text` from its first
// character to its last.
bool showsWholeText(QLineEdit* entry, const QString& text);

// Whether the drop-down list's closed box, at its present size, shows the
// choice `text` whole.
bool showsWholeChoice(QComboBox* list, const QString& text);

// How many whole lines of a text box (a QTextEdit or QPlainTextEdit) are in
// view at once, counted on a text of many short lines; its own text is put
// back.
int linesInView(QAbstractScrollArea* textBox);

// Whether the whole control lies inside the window's client area, or inside
// the contents of a scroll area of the window that can scroll it whole into
// view.
bool reachable(const QWidget* control, const QWidget* window);

}  // namespace rt::testing
