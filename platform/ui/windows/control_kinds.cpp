/*
 * Sorts Qt widgets into the program's control kinds and walks a window's controls by that sorting.
 * controlKind honours an "rtKind" name first, then tests widget classes. windowControls recurses
 * through children, listing controls and descending only into containers, while owningControl
 * climbs from an inner widget to its outermost leaf control. The second block keeps a control's
 * picture and read-only state, recognises close buttons, and finds entries in control order for
 * moving the focus.
 */
#include "platform/ui/windows/control_kinds.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVariant>

#include "platform/ui/windows/picture_validator.h"
#include "platform/ui/windows/window.h"

namespace rt {
namespace {

struct NamedKind {
  const char* name;
  ControlKind kind;
};

// Only these names can be given with "rtKind"; Other, Line, Sheet, Tab, Progress, Toolbar, Menu
// and MenuBar are absent, so such widgets are always sorted by class.
constexpr NamedKind kNamedKinds[] = {
    {"Prompt", ControlKind::Prompt}, {"Image", ControlKind::Image},
    {"Group", ControlKind::Group},   {"Option", ControlKind::Option},
    {"Panel", ControlKind::Panel},   {"Button", ControlKind::Button},
    {"Check", ControlKind::Check},   {"Radio", ControlKind::Radio},
    {"Entry", ControlKind::Entry},   {"Spin", ControlKind::Spin},
    {"Text", ControlKind::Text},     {"RichText", ControlKind::RichText},
    {"Combo", ControlKind::Combo},   {"DropList", ControlKind::DropList},
    {"List", ControlKind::List},
};

// Containers and plain widgets are descended into; every other kind's children are its inner
// widgets and stay unlisted.
bool isLeaf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Other:
    case ControlKind::Group:
    case ControlKind::Option:
    case ControlKind::Sheet:
    case ControlKind::Panel:
    case ControlKind::Toolbar:
      return false;
    default:
      return true;
  }
}

void collect(const QWidget* parent, std::vector<QWidget*>& out) {
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // A child window, such as a dialog parented here, is not one of this window's controls.
    if (w == nullptr || w->isWindow()) continue;
    const ControlKind kind = controlKind(w);
    if (kind != ControlKind::Other) out.push_back(w);
    // A plain container is not listed but still searched, so the controls inside it appear in
    // child order.
    if (!isLeaf(kind)) collect(w, out);
  }
}

}  // namespace

ControlKind controlKind(const QWidget* w) {
  const QVariant named = w->property("rtKind");
  if (named.isValid()) {
    // Compared exactly and case-sensitively; an unknown name falls through to the class tests.
    const QByteArray name = named.toString().toLatin1();
    for (const NamedKind& k : kNamedKinds) {
      if (name == k.name) return k.kind;
    }
  }
  // Subclasses are tested before their bases: check and radio boxes before QAbstractButton, and
  // QLabel, item views and text edits, which all derive from QFrame, before the final frame test.
  if (qobject_cast<const QCheckBox*>(w)) return ControlKind::Check;
  if (qobject_cast<const QRadioButton*>(w)) return ControlKind::Radio;
  if (qobject_cast<const QAbstractButton*>(w)) return ControlKind::Button;
  if (qobject_cast<const QAbstractSpinBox*>(w)) return ControlKind::Spin;
  if (auto* combo = qobject_cast<const QComboBox*>(w)) {
    return combo->isEditable() ? ControlKind::Combo : ControlKind::DropList;
  }
  if (qobject_cast<const QLineEdit*>(w)) return ControlKind::Entry;
  if (qobject_cast<const QPlainTextEdit*>(w)) return ControlKind::Text;
  if (auto* text = qobject_cast<const QTextEdit*>(w)) {
    // A QTextEdit set not to accept rich text counts as a plain text box.
    return text->acceptRichText() ? ControlKind::RichText : ControlKind::Text;
  }
  if (qobject_cast<const QAbstractItemView*>(w)) return ControlKind::List;
  if (auto* label = qobject_cast<const QLabel*>(w)) {
    // A label with no pixmap set shows text and is a prompt.
    return label->pixmap().isNull() ? ControlKind::Prompt : ControlKind::Image;
  }
  if (auto* group = qobject_cast<const QGroupBox*>(w)) {
    return group->property("rtOption").toBool() ? ControlKind::Option : ControlKind::Group;
  }
  if (qobject_cast<const QTabWidget*>(w)) return ControlKind::Sheet;
  if (qobject_cast<const QTabBar*>(w)) return ControlKind::Tab;
  if (qobject_cast<const QProgressBar*>(w)) return ControlKind::Progress;
  if (qobject_cast<const QToolBar*>(w)) return ControlKind::Toolbar;
  if (qobject_cast<const QMenuBar*>(w)) return ControlKind::MenuBar;
  if (qobject_cast<const QMenu*>(w)) return ControlKind::Menu;
  if (auto* frame = qobject_cast<const QFrame*>(w)) {
    if (frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine) {
      return ControlKind::Line;
    }
    // Frames that Qt makes inside other widgets (stacked pages) are not panels.
    if (frame->metaObject() == &QFrame::staticMetaObject) return ControlKind::Panel;
  }
  return ControlKind::Other;
}

std::vector<QWidget*> windowControls(const QWidget* window) {
  std::vector<QWidget*> out;
  collect(window, out);
  return out;
}

QWidget* owningControl(QWidget* widget) {
  // The outermost control: a combo's entry is itself an entry widget.
  QWidget* found = widget;
  // The loop keeps overwriting found up to the window, so the outermost leaf wins: a combo's line
  // edit (Entry) inside its combo (Combo) gives the combo; with no leaf on the way the widget
  // itself comes back.
  for (QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
    const ControlKind kind = controlKind(w);
    if (kind != ControlKind::Other && isLeaf(kind)) found = w;
  }
  return found;
}

}  // namespace rt

namespace rt {

void setPicture(QWidget* control, const QString& picture) {
  control->setProperty("rtPicture", picture);
  if (auto* entry = qobject_cast<QLineEdit*>(control)) {
    // A picture given again replaces the one before; other validators stay.
    const QValidator* before = entry->validator();
    // A validator of another type is left in place; only the property records the picture.
    if (before != nullptr && dynamic_cast<const PictureValidator*>(before) == nullptr) return;
    // The previous picture validator is deleted before the new one replaces it.
    delete before;
    entry->setValidator(PictureValidator::forEntry(entry, picture));
  }
}

QString picture(const QWidget* control) { return control->property("rtPicture").toString(); }

bool isReadOnly(const QWidget* control) {
  if (auto* edit = qobject_cast<const QLineEdit*>(control)) return edit->isReadOnly();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) return spin->isReadOnly();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(control)) return text->isReadOnly();
  if (auto* text = qobject_cast<const QTextEdit*>(control)) return text->isReadOnly();
  if (auto* combo = qobject_cast<const QComboBox*>(control)) {
    // A combo is read-only through its line edit; a combo without one falls to the property.
    if (combo->lineEdit() != nullptr && combo->lineEdit()->isReadOnly()) return true;
  }
  // Other controls are read-only only when marked so; unmarked reads as false.
  return control->property("rtReadOnly").toBool();
}

bool isCloseButton(const QWidget* control) {
  const auto* button = qobject_cast<const QAbstractButton*>(control);
  if (button == nullptr) return false;
  // Names are compared upper-cased, so "?cancel" matches; the caption loses its '&' marks, so
  // "&Cerrar" matches too.
  const QString name = button->objectName().toUpper();
  return name == QLatin1String("?CLOSE") || name == QLatin1String("?CANCEL") ||
         button->text().remove(QLatin1Char('&')).compare("Cerrar", Qt::CaseInsensitive) == 0;
}

bool isEntryKind(ControlKind kind) {
  switch (kind) {
    case ControlKind::Entry:
    case ControlKind::Spin:
    case ControlKind::Text:
    case ControlKind::RichText:
    case ControlKind::Combo:
    case ControlKind::DropList:
      return true;
    default:
      return false;
  }
}

namespace {

// The first entry from `from` on (past it when `past`) in the window's control order.
QWidget* entryFrom(const QWidget* window, const QWidget* from, bool past) {
  // With no starting control the search begins at the first control.
  bool reached = from == nullptr;
  for (QWidget* control : windowControls(window)) {
    // A starting control not in the window's list is never reached, so nothing is returned;
    // without past the starting control itself may be returned.
    if (!reached && control == from) {
      reached = true;
      if (past) continue;
    }
    // An entry qualifies only when enabled, visible relative to the window, reachable by Tab and
    // not read-only.
    if (!reached || !isEntryKind(controlKind(control)) || !control->isEnabled() ||
        !control->isVisibleTo(window) || (control->focusPolicy() & Qt::TabFocus) == 0 ||
        isReadOnly(control)) {
      continue;
    }
    return control;
  }
  return nullptr;
}

}  // namespace

QWidget* firstEntry(const QWidget* window, const QWidget* from) {
  return entryFrom(window, from, false);
}

// There is no wrap-around: past the last entry this returns nullptr.
QWidget* entryAfter(const QWidget* window, const QWidget* control) {
  return entryFrom(window, control, true);
}

}  // namespace rt
