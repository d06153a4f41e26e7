#include "core/aids/key_navigator.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>

namespace core {
namespace {

using rt::ControlKind;

// Presses a key in the widget, as the user would.
void pressIn(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers);
  QCoreApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers);
  QCoreApplication::sendEvent(target, &up);
}

// Presses a key in the control that has the focus.
void press(QWidget* fallback, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focused = QApplication::focusWidget();
  pressIn(focused != nullptr ? focused : fallback, key, modifiers);
}

// Moves the focus on (or back) as Tab (Shift+Tab) does: every control that
// Tab reaches, a lookup's "..." button included, is reached so too.
void pressTab(QWidget* control) { press(control, Qt::Key_Tab); }
void pressBacktab(QWidget* control) { press(control, Qt::Key_Backtab, Qt::ShiftModifier); }

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

std::vector<int> KeyNavigator::keysFor(ControlKind kind, bool keepListArrows) {
  switch (kind) {
    case ControlKind::Text:
    case ControlKind::RichText:
    case ControlKind::Spin:
    case ControlKind::Combo:
    case ControlKind::Radio:
      return {Qt::Key_Return};
    case ControlKind::Entry:
      return {Qt::Key_Down, Qt::Key_Return, Qt::Key_Up};
    case ControlKind::List:
    case ControlKind::DropList:
      if (keepListArrows) return {Qt::Key_Return};
      return {Qt::Key_Return, Qt::Key_Right, Qt::Key_Left};
    case ControlKind::Button:
      return {Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left};
    case ControlKind::Check:
      return {Qt::Key_Return, Qt::Key_Up, Qt::Key_Down, Qt::Key_Right, Qt::Key_Left};
    default:
      return {};
  }
}

void KeyNavigator::Exclude(QWidget* control) { excluded_.insert(control); }

void KeyNavigator::SetKeys(QWidget* window, bool keepListArrows) {
  for (QWidget* control : rt::windowControls(window)) {
    if (excluded_.count(control) != 0) continue;
    const std::vector<int> keys = keysFor(rt::controlKind(control), keepListArrows);
    if (keys.empty()) continue;
    std::set<int>& alerted = alerted_[control];
    for (int key : keys) {
      alerted.insert(key);
      if (key == Qt::Key_Return) alerted.insert(Qt::Key_Enter);
    }
    // A list whose arrows move between controls leaves by Tab too: its rows
    // are chosen whole, never cell by cell.
    if (auto* view = qobject_cast<QAbstractItemView*>(control);
        view != nullptr && std::count(keys.begin(), keys.end(), Qt::Key_Right) != 0) {
      view->setTabKeyNavigation(false);
    }
    // A key reaches the widget that has the focus: a combo's entry, for one.
    control->installEventFilter(this);
    for (QWidget* inner : control->findChildren<QWidget*>()) inner->installEventFilter(this);
    QObject::connect(control, &QObject::destroyed, this, [this, control] {
      alerted_.erase(control);
      excluded_.erase(control);
    });
  }
  inited_ = true;
}

bool KeyNavigator::TakeKey(QWidget* control, int key) {
  if (!inited_ || excluded_.count(control) != 0) return false;
  const auto found = alerted_.find(control);
  if (found == alerted_.end() || found->second.count(key) == 0) return false;
  const ControlKind kind = rt::controlKind(control);
  if (isEnter(key)) {
    if (kind == ControlKind::Text) return false;  // the text box breaks the line itself
    // A rich-text box breaks the line, within its paragraph; a box that
    // keeps Enter to start a paragraph is excluded.
    if (kind == ControlKind::RichText) {
      pressIn(control, Qt::Key_Return, Qt::ShiftModifier);
      return true;
    }
    pressTab(control);
    return true;
  }
  if (key == Qt::Key_Up || key == Qt::Key_Left) {
    pressBacktab(control);
    return true;
  }
  if (key == Qt::Key_Down || key == Qt::Key_Right) {
    pressTab(control);
    return true;
  }
  return false;
}

bool KeyNavigator::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Only the plain key: Shift+Enter, Ctrl+Down and the like stay the control's.
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr) return false;
  // While a combo's list is open its arrows and Enter choose in the list.
  if (widget->isWindow()) return false;
  return TakeKey(rt::owningControl(widget), key->key());
}

}  // namespace core
