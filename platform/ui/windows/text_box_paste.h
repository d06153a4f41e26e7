#pragma once
// Pasting into the text boxes (QPlainTextEdit, QTextEdit) and the one-line
// entries (QLineEdit, an editable combo box's). The toolkit's own paste
// hands a box the clipboard's data as it finds it, and the box ends the
// program when that data holds no format at all, which is what the X
// server's clipboard gives while no program owns it. Here the clipboard is
// read once and only the text it holds is handed on: an empty or unreadable
// clipboard pastes nothing, text pastes as the box always pasted it (rich
// text too, where the box takes rich text; an entry joins its lines with a
// space). What the control cannot hold (control characters, more than its
// limit or width) is refused with a word before anything is inserted: the
// control is left as it was, and a long text is never laid out.
#include <QClipboard>
#include <QString>
#include <functional>

class QTextDocument;
class QTextEdit;
class QWidget;

namespace rt {

// From now on every way a paste reaches a text box or an entry goes through
// pasteInto: the paste keys (Ctrl+V, Shift+Insert, Ctrl+Shift+Insert for the
// selection), a middle click, the Paste of its context menu; a drop that
// carries nothing, or a text the control cannot take, is refused. Any other
// control is left as it is.
void guardPaste(QWidget* control);

// The control takes a paste as typing the text (a list's locator): Ctrl+V,
// a middle click and pasteInto hand `typing` the text the clipboard holds,
// its lines joined by spaces.
// The Insert keys keep the control's own meaning.
void pasteAsTyping(QWidget* control, std::function<void(const QString& text)> typing);

// The markup of a rich box's document as the box's owner stores it.
using MarkupLength = std::function<std::size_t(const QTextDocument& document)>;

// The box stores its markup (its text with the formatting), which holds at
// most `characters`: a paste or a drop after which the markup would hold
// more is refused before anything is inserted. The paste is tried on a copy
// of the box's document that is never shown; a pasted text longer than the
// limit by itself is refused untried.
void limitMarkup(QTextEdit* box, int characters, MarkupLength markupLength);

// Pastes the clipboard (or, under X, the selection) into the control: a
// text box or entry that may be typed in takes the text the clipboard
// holds, and nothing when it holds none; a control that takes pastes as
// typing is given the text; any other control pastes as it does itself.
void pasteInto(QWidget* control, QClipboard::Mode mode = QClipboard::Clipboard);

}  // namespace rt
