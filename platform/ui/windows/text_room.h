#pragma once
// The room a control needs for a person to read it, whatever room its window
// has on the screen: a date or time entry the width of the widest text its
// picture writes, a text box six lines of the font its text is typed in. A
// window gives its controls that room in the font it has when it opens, and
// a window too large for the screen scrolls rather than take it from them.
#include <QString>

class QAbstractScrollArea;
class QFontMetricsF;
class QLineEdit;
class QWidget;

namespace rt {

// The lines a text box shows at the least.
constexpr int kTextBoxLines = 6;

// The width the entry needs to show `text` whole, its frame and margins
// included.
int entryWidthFor(const QLineEdit* entry, const QString& text);

// The widest text the entry's date or time picture writes, in the entry's
// font, as entryWidthFor measures it; 0 for an entry under another picture
// or none.
int pictureTextWidth(const QLineEdit* entry);

// The height a text box (a QTextEdit or QPlainTextEdit) needs to show
// `lines` lines of the font typed into it, its frame and margins included; 0
// for other views.
int textBoxHeightFor(const QAbstractScrollArea* box, int lines);

// Gives every date and time entry of the window at least its
// pictureTextWidth, and every text box kTextBoxLines lines, a designed
// maximum below that included.
void giveTextsTheirRoom(QWidget* window);

// A read-only box narrower than its text shows the text from its start (a
// name, not the end of it): the box's cursor goes to the start, which the box
// keeps in view. Nothing changes in a box that can be typed into.
void showTextFromItsStart(QLineEdit* entry);

// The longest start of `text` that fits in `width` (empty when not even
// its first character does).
QString fittingStart(const QString& text, const QFontMetricsF& metrics, qreal width);

}  // namespace rt
