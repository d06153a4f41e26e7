#pragma once
// The frame's menus answer the keys a person uses for them in every window
// of the program, not only in the frame: a form or a message is a window of
// its own, which the frame's menu letters would not reach. Alt with a letter
// that no control of the window marks opens the frame's menu of that letter;
// F10, or Alt pressed and let go alone, opens its first menu. The window's
// own letters come first: only a letter that no control takes reaches the
// frame. Nothing opens while the frame is disabled (a window of its own
// thread is open over it) or while a menu or a drop-down is open.
#include <QObject>
#include <QPointer>

class QAction;
class QMenuBar;

namespace core {

class FrameMenuKeys : public QObject {
 public:
  explicit FrameMenuKeys(QMenuBar* menus);

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The menu whose title marks the key's letter; null when none does.
  QAction* menuFor(int key) const;
  QAction* firstMenu() const;
  // Whether a key that reached the widget may open one of the frame's menus.
  bool reachable(QObject* watched) const;
  // Opens the menu with its first item chosen, as Alt with its letter does
  // in the frame; false when there is none to open.
  bool open(QAction* title);

  QPointer<QMenuBar> menus_;
  bool altAlone_ = false;  // Alt is down and nothing else came since
};

}  // namespace core
