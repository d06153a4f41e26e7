#pragma once
// The colours and minimum heights every window gives its controls by their
// kind when it opens: required entries pale orange, read-only ones light grey,
// currency entries pale green, text boxes pale yellow, lists near white.
#include <QWidget>

namespace core {

// Walks every control of the window and applies the rules.
void ColorearControles(QWidget* window);

// Colours one control again after it was made read-only or writable since
// its window opened. Only for a control whose colour comes from these rules
// alone: a colour of its own design was replaced at the opening.
void recolourControl(QWidget* control);

}  // namespace core
