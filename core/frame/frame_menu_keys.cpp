#include "core/frame/frame_menu_keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace core {
namespace {

bool usable(const QAction* action) {
  return action != nullptr && action->isVisible() && action->isEnabled() && !action->isSeparator();
}

}  // namespace

FrameMenuKeys::FrameMenuKeys(QMenuBar* menus) : QObject(menus), menus_(menus) {}

QAction* FrameMenuKeys::menuFor(int key) const {
  for (QAction* title : menus_->actions()) {
    if (!usable(title) || title->menu() == nullptr) continue;
    const QKeySequence mnemonic = QKeySequence::mnemonic(title->text());
    if (!mnemonic.isEmpty() && mnemonic[0].key() == key) return title;
  }
  return nullptr;
}

QAction* FrameMenuKeys::firstMenu() const {
  for (QAction* title : menus_->actions()) {
    if (usable(title) && title->menu() != nullptr) return title;
  }
  return nullptr;
}

bool FrameMenuKeys::reachable(QObject* watched) const {
  if (!menus_ || !menus_->isVisible() || !menus_->isEnabled()) return false;
  // An open menu or drop-down keeps the keys for itself.
  if (QApplication::activePopupWidget() != nullptr) return false;
  const QWidget* window = static_cast<QWidget*>(watched)->window();
  return window->windowType() != Qt::Popup && window->isEnabled();
}

bool FrameMenuKeys::open(QAction* title) {
  if (title == nullptr) return false;
  menus_->setActiveAction(title);
  if (QMenu* menu = title->menu(); menu != nullptr && menu->isVisible()) {
    for (QAction* item : menu->actions()) {
      if (usable(item)) {
        menu->setActiveAction(item);
        break;
      }
    }
  }
  return true;
}

bool FrameMenuKeys::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches the window system's window first, then the widget.
  if (!watched->isWidgetType()) return false;
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      // Alt with a key that a shortcut takes (a hosted window's button):
      // its press may never reach a control.
      if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt) altAlone_ = false;
      return false;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool alt = key->key() == Qt::Key_Alt;
      // A key that goes from one receiver to the next is seen again: Alt
      // stays alone until another key comes.
      if (!alt) altAlone_ = false;
      if (!reachable(watched)) return false;
      if (alt) {
        altAlone_ = !key->isAutoRepeat() || altAlone_;
        return false;
      }
      const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
      if (key->key() == Qt::Key_F10 && modifiers == Qt::NoModifier) return open(firstMenu());
      // The letter reached the control: no control of its window marks it.
      if (modifiers == Qt::AltModifier && !key->text().isEmpty() && key->text().at(0).isPrint())
        return open(menuFor(key->key()));
      return false;
    }
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() != Qt::Key_Alt || !altAlone_) return false;
      altAlone_ = false;
      if (reachable(watched)) open(firstMenu());
      return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::ApplicationDeactivate:
    case QEvent::WindowDeactivate:
      altAlone_ = false;
      return false;
    default:
      return false;
  }
}

}  // namespace core
