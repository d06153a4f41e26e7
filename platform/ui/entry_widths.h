#pragma once
// An entry that shows a date or a time shows it whole: whatever room its
// window has, a layout never squeezes it below the width of the widest text
// its picture writes, in the font it has when its window opens.
#include <QString>

class QLineEdit;
class QWidget;

namespace rt {

// The width the entry needs to show `text` whole, its frame and margins
// included.
int entryWidthFor(const QLineEdit* entry, const QString& text);

// The widest text the entry's date or time picture writes, in the entry's
// font, as entryWidthFor measures it; 0 for an entry under another picture
// or none.
int pictureTextWidth(const QLineEdit* entry);

// Gives every date and time entry of the window at least its
// pictureTextWidth, a designed maximum below it included.
void widenDateAndTimeEntries(QWidget* window);

}  // namespace rt
