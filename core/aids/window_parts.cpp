/*
 * Small builders for form windows: named buttons and entries, a tabbed sheet, the
 * sheet-and-buttons layout, labelled rows in a grid and a notes box. formSheet makes the window,
 * its tab sheet and its first page with no layout. sheetAndButtons then lays the sheet above a
 * right-aligned OK and Cancel row, so it is called after formSheet with the same window and sheet.
 */
#include "core/aids/window_parts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

#include "core/aids/designed_font.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/picture.h"
#include "platform/ui/windows/qt_text.h"

namespace core {

QPushButton* namedButton(QWidget* parent, const char* name, const char* text, const char* tip,
                         const char* status) {
  auto* b = new QPushButton(rt::toQString(text), parent);
  b->setObjectName(name);
  // Not auto-default, so the focused button does not become the default when Enter is pressed.
  b->setAutoDefault(false);
  // The tip and status are dereferenced and must not be null; an empty string leaves that text
  // unset.
  if (*tip != '\0') b->setToolTip(rt::toQString(tip));
  if (*status != '\0') b->setStatusTip(rt::toQString(status));
  return b;
}

QLineEdit* namedEntry(QWidget* parent, const char* name, int length, const char* tip) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  // A length of zero or less keeps QLineEdit's own limit.
  if (length > 0) e->setMaxLength(length);
  if (*tip != '\0') e->setToolTip(rt::toQString(tip));
  return e;
}

QLineEdit* shownEntry(QWidget* parent, const char* name) {
  QLineEdit* e = namedEntry(parent, name);
  e->setReadOnly(true);
  // Read-only and without focus, so Tab passes over it.
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

FormSheet formSheet(const QString& title, const QString& firstTab, Qt::WindowFlags flags) {
  // With no parent, the window is top-level.
  auto* window = new QWidget(nullptr, flags);
  window->setFont(designedWindowFont());
  window->setWindowTitle(title);
  auto* sheet = new QTabWidget(window);
  sheet->setObjectName("?CurrentTab");
  // The page has no parent until addTab gives it to the sheet.
  auto* page = new QWidget;
  sheet->addTab(page, firstTab);
  return {window, sheet, page};
}

QHBoxLayout* sheetAndButtons(QWidget* window, QWidget* sheet, const FormButtons& look) {
  // The sheet is the window's child before the buttons: it comes first in
  // the tab order and takes the first focus.
  auto* layout = new QVBoxLayout(window);
  // A stretch of 1 gives the sheet all the extra height.
  layout->addWidget(sheet, 1);
  QPushButton* ok = namedButton(window, "?OK", look.okText, look.okTip);
  QPushButton* cancel = namedButton(window, "?CANCEL", look.cancelText, look.cancelTip);
  if (look.icons) {
    ok->setIcon(window->style()->standardIcon(QStyle::SP_DialogOkButton));
    cancel->setIcon(window->style()->standardIcon(QStyle::SP_DialogCancelButton));
  }
  // The button row is returned so a caller can add more buttons after Cancel.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  return buttons;
}

QString shownDate(std::int32_t date) {
  // Zero shows as an empty text rather than a formatted date.
  if (date == 0) return {};
  return rt::toQString(rt::clip(rt::format(std::to_string(date), rt::parsePicture("@d17"))));
}

void addFormLine(QGridLayout* grid, int row, const char* prompt, QWidget* buddy,
                 std::initializer_list<QWidget*> controls, bool stretch) {
  // A null prompt leaves column 0 empty; the label's buddy takes focus through the label's
  // mnemonic.
  if (prompt != nullptr) {
    auto* label = new QLabel(rt::toQString(prompt), grid->parentWidget());
    label->setBuddy(buddy);
    grid->addWidget(label, row, 0);
  }
  auto* box = new QHBoxLayout;
  for (QWidget* c : controls) box->addWidget(c);
  // The stretch keeps the row's controls packed to the left.
  if (stretch) box->addStretch();
  grid->addLayout(box, row, 1);
}

QPlainTextEdit* addNotesBox(QGridLayout* grid, int row, const char* name, int minHeight,
                            int maxHeight) {
  auto* group = new QGroupBox("Notas:", grid->parentWidget());
  auto* notes = new QPlainTextEdit(group);
  notes->setObjectName(name);
  // Tab moves the focus on instead of typing a tab.
  notes->setTabChangesFocus(true);
  notes->setMinimumHeight(minHeight);
  notes->setMaximumHeight(maxHeight);
  (new QVBoxLayout(group))->addWidget(notes);
  // The group spans both grid columns.
  grid->addWidget(group, row, 0, 1, 2);
  return notes;
}

}  // namespace core
