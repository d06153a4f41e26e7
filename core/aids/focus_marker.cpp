/*
 * Marks whichever control of one window has the keyboard focus: an indicator label drawn to its
 * left and, by the options, a new background and bold text. Setup links the marker to the window
 * and then follows the application's focus changes, the window's resizes and its tab sheets' page
 * changes. Each of these goes through focusMoved, which unmarks the old control and marks the new
 * one. mark saves what it changes in the marker's fields, and unmark puts that back.
 */
#include "core/aids/focus_marker.h"

#include <QApplication>
#include <QEvent>
#include <QTabWidget>
#include <QToolBar>

#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

using rt::ControlKind;

// The controls that take input: the entries, and the lists and choices.
bool isMarkable(ControlKind kind) {
  return rt::isEntryKind(kind) || kind == ControlKind::List || kind == ControlKind::Check ||
         kind == ControlKind::Radio || kind == ControlKind::Option;
}

// A list, a drop list or a rich-text box is never recoloured, though a markable one still gets the
// indicator.
bool isPainted(ControlKind kind) {
  return kind != ControlKind::List && kind != ControlKind::DropList &&
         kind != ControlKind::RichText;
}

// Walks every ancestor, so a control nested at any depth in a tool bar counts as in it.
bool inToolbar(const QWidget* control) {
  for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
    if (qobject_cast<const QToolBar*>(w)) return true;
  }
  return false;
}

// The window property through which owns() finds the marker that a control belongs to.
constexpr char kOwner[] = "rtFocusMarker";

}  // namespace

void FocusMarker::Setup(QWidget* window, Options options) {
  window_ = window;
  options_ = options;
  // A window inside another with its own marker claims its controls, so the outer marker leaves
  // them alone.
  window->setProperty(kOwner, QVariant::fromValue(static_cast<QObject*>(this)));
  QObject::connect(qApp, &QApplication::focusChanged, this,
                   [this](QWidget*, QWidget* now) { focusMoved(now); });
  window->installEventFilter(this);
  for (QTabWidget* sheet : window->findChildren<QTabWidget*>()) {
    QObject::connect(sheet, &QTabWidget::currentChanged, this,
                     [this] { focusMoved(QApplication::focusWidget()); });
  }
  // focusChanged fires only on later moves, so the control already focused at set-up is marked
  // here.
  focusMoved(QApplication::focusWidget());
}

bool FocusMarker::eventFilter(QObject* watched, QEvent* event) {
  // A resized window marks the same control again.
  if (watched == window_ && event->type() == QEvent::Resize && marked_) {
    QWidget* control = marked_;
    // Unmarking first puts the saved look back, so mark saves the control's own look again and not
    // the painted one, and it places the indicator anew.
    unmark();
    mark(control);
  }
  return false;
}

// The innermost window with a marker of its own holds the control.
bool FocusMarker::owns(QWidget* control) const {
  for (QWidget* w = control; w != nullptr; w = w->parentWidget()) {
    const QVariant owner = w->property(kOwner);
    // The first ancestor with the property decides, even if an outer window is this marker's.
    if (owner.isValid()) return owner.value<QObject*>() == this;
  }
  return false;
}

void FocusMarker::focusMoved(QWidget* now) {
  if (!window_) return;
  QWidget* control = now != nullptr ? rt::owningControl(now) : nullptr;
  // The focus left for another window (or none): the field looks as before.
  if (control == nullptr || !window_->isAncestorOf(control) || !owns(control)) {
    unmark();
    return;
  }
  if (control == marked_) return;
  unmark();
  mark(control);
}

QLabel* FocusMarker::indicator() const {
  // Null when no label was made, it was deleted, or unmark hid it.
  return indicator_ && indicator_->isVisible() ? indicator_.data() : nullptr;
}

void FocusMarker::showIndicator(QWidget* control) {
  QWidget* parent = control->parentWidget();
  if (parent == nullptr) return;
  // The label is placed in the control's parent coordinates, so it is made again whenever the
  // control has another parent.
  if (!indicator_ || indicator_->parentWidget() != parent) {
    delete indicator_;
    indicator_ = new QLabel(rt::toQString(options_.indicatorCharacter), parent);
    indicator_->setObjectName("rtFocusIndicator");
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    rt::setFontColor(indicator_, options_.indicatorColor);
  }
  // The offset is in dialog units of the control's window, so the gap follows that window's font.
  const int offset = rt::DialogUnits::of(control->window()).x(options_.indicatorOffset);
  indicator_->adjustSize();
  indicator_->move(control->x() - offset, control->y());
  indicator_->raise();
  indicator_->show();
}

void FocusMarker::mark(QWidget* control) {
  if (control == nullptr || inToolbar(control) || !control->isVisible() ||
      !isMarkable(rt::controlKind(control))) {
    // With no control marked, a later unmark only hides the indicator.
    marked_ = nullptr;
    return;
  }
  marked_ = control;
  if (options_.displayIndicator) showIndicator(control);
  // Kept so that unmark restores only what this mark changed.
  painted_ = options_.changeColor && isPainted(rt::controlKind(control));
  if (!painted_) return;
  savedPalette_ = control->palette();
  savedColor_ = rt::backgroundColor(control);
  savedAutoFill_ = control->autoFillBackground();
  savedFont_ = control->font();
  if (options_.useBoldText) {
    QFont bold = control->font();
    bold.setBold(true);
    control->setFont(bold);
  }
  // A required control gets its own focus colour.
  rt::setBackgroundColor(control, rt::isRequired(control) ? options_.backgroundColorRequired
                                                          : options_.backgroundColor);
}

void FocusMarker::unmark() {
  QWidget* control = marked_;
  // Cleared before anything is restored, so a second unmark finds nothing to do.
  marked_ = nullptr;
  if (indicator_) indicator_->hide();
  if (control == nullptr || !painted_) return;
  painted_ = false;
  rt::setBackgroundColor(control, savedColor_);
  control->setPalette(savedPalette_);
  control->setAutoFillBackground(savedAutoFill_);
  if (options_.useBoldText) control->setFont(savedFont_);
}

}  // namespace core
