#include "platform/ui/windows/window_keys.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

namespace rt {
namespace {

int keyWithModifiers(const QKeyEvent* e) {
  return e->key() | static_cast<int>(e->modifiers() & ~Qt::KeypadModifier);
}

// Enter (or the keypad's Enter) on a push or tool button presses it, as
// Space does. Check boxes and radio buttons keep Enter for the key
// navigation; a push button that Qt itself presses on Enter (a dialog's
// default buttons) is left to Qt.
bool pressButtonOnEnter(QWidget* widget, const QKeyEvent* e) {
  if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
  if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
  if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
  if (auto* push = qobject_cast<QPushButton*>(button);
      push && (push->autoDefault() || push->isDefault()))
    return false;
  button->click();
  return true;
}

// Alt with a letter is a command: where no control marks that letter it
// does nothing, and never types the letter into the focused entry. AltGr
// is no Alt: it types the third sign of a key ("@" on a Spanish keyboard),
// and some keyboards give it as Ctrl+Alt. An open menu keeps Alt with its
// items' letters.
bool isUnmarkedAltLetter(QWidget* widget, const QKeyEvent* e) {
  const Qt::KeyboardModifiers modifiers = e->modifiers();
  if (!modifiers.testFlag(Qt::AltModifier)) return false;
  if (modifiers.testAnyFlags(Qt::ControlModifier | Qt::GroupSwitchModifier)) return false;
  if (e->text().isEmpty() || !e->text().at(0).isPrint()) return false;
  return qobject_cast<QMenu*>(widget) == nullptr && qobject_cast<QMenuBar*>(widget) == nullptr;
}

// Alerted keys are taken before any control of the window sees them; an
// entry left with a text that cannot be stored is reported to its window.
class AlertKeyFilter : public QObject {
 public:
  using QObject::QObject;
  std::function<bool(QWidget*, int)> handler;
  std::function<void(QWidget*)> leftEntry;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::FocusOut) {
      // Another window taking the keyboard (a message, a drop-down) is no
      // leaving of the entry.
      const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
      auto* widget = qobject_cast<QWidget*>(watched);
      if (widget != nullptr && reason != Qt::ActiveWindowFocusReason &&
          reason != Qt::PopupFocusReason) {
        leftEntry(widget);
      }
      return false;
    }
    if (e->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    return handler(widget, keyWithModifiers(key)) || pressButtonOnEnter(widget, key) ||
           isUnmarkedAltLetter(widget, key);
  }
};

}  // namespace

void installAlertKeyFilter(std::function<bool(QWidget*, int)> handler,
                           std::function<void(QWidget*)> leftEntry) {
  static AlertKeyFilter* filter = nullptr;
  if (filter != nullptr) return;
  filter = new AlertKeyFilter(QCoreApplication::instance());
  filter->handler = std::move(handler);
  filter->leftEntry = std::move(leftEntry);
  QCoreApplication::instance()->installEventFilter(filter);
}

}  // namespace rt
