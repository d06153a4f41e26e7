#pragma once
// Pasting into the multi-line text boxes (QPlainTextEdit, QTextEdit). The
// toolkit's own paste hands the box the clipboard's data as it finds it, and
// the box ends the program when that data holds no format at all, which is
// what the X server's clipboard gives while no program owns it. Here the
// clipboard is read once and only the text it holds is handed on: an empty
// or unreadable clipboard pastes nothing, text pastes as the box always
// pasted it (rich text too, where the box takes rich text).
#include <QClipboard>

class QWidget;

namespace rt {

// From now on every way a paste reaches a text box goes through pasteInto:
// the paste keys (Ctrl+V, Shift+Insert, Ctrl+Shift+Insert for the
// selection), a middle click, the Paste of its context menu; a drop that
// carries nothing is refused. Any other control is left as it is.
void guardPaste(QWidget* control);

// Pastes the clipboard (or, under X, the selection) into the control: a
// text box that may be typed in takes the text the clipboard holds, and
// nothing when it holds none; any other control pastes as it does itself.
void pasteInto(QWidget* control, QClipboard::Mode mode = QClipboard::Clipboard);

}  // namespace rt
