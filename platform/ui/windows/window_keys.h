#pragma once
// The keys every window takes before its controls see them: the keys a
// window alerted, Enter on a button, and Alt with a letter no control marks.
#include <functional>

class QWidget;

namespace rt {

// Installed once for the application: `handler` is asked first for a key
// pressed in a control (its code with the modifiers), and `leftEntry` is
// told of an entry the user left (not for another window taking the
// keyboard).
void installAlertKeyFilter(std::function<bool(QWidget*, int)> handler,
                           std::function<void(QWidget*)> leftEntry);

}  // namespace rt
