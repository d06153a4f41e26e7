#pragma once
// The window driver: every window runs its own event loop on the logical
// thread that opened it (Init, the loop, Kill). The Qt signals of the window's
// controls become the window's events; the thread waits between events, so a
// window called from another window blocks only its own thread.
//
// A window called while its thread already shows windows is modal to that
// thread alone: the thread's other windows are disabled until it closes, and
// other threads' windows stay usable. It is shown as a plain, non-modal window;
// Qt's own modality would block every thread's windows.
//
// This is the windows' public face; what the driver keeps while a window
// runs (its queue, its focus, its placement) lies behind it, in
// window_driver.h, which only the window layer itself includes.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/base/logical_threads.h"
#include "platform/ui/windows/events.h"

namespace rt {

struct WindowEvent {
  int event = 0;
  QPointer<QWidget> control;  // the control of a field event, null for window events
  int controlNumber = 0;      // the control number of a posted event
  int key = 0;                // the key of an alert-key event (Qt key | modifiers)
};

class WindowDriver {
 public:
  WindowDriver();
  virtual ~WindowDriver();
  WindowDriver(const WindowDriver&) = delete;
  WindowDriver& operator=(const WindowDriver&) = delete;

  // Init; the loop when Init answered Benign; Kill. Returns Response, or
  // kCancelled when none was set. Only on a logical thread.
  virtual int Run();
  // Builds the window and calls Open; Benign to go on.
  virtual int Init();
  // Closes the window and gives the thread's other windows back.
  virtual int Kill();

  // The current event; by default window events go to TakeWindowEvent and
  // control events to TakeFieldEvent. Fatal ends the loop.
  virtual int TakeEvent();
  virtual int TakeWindowEvent();
  virtual int TakeFieldEvent();
  virtual int TakeAccepted();
  virtual int TakeSelected();
  virtual int TakeNewSelection();
  // A close request: Benign lets the window close, Notify keeps it open.
  virtual int TakeCloseEvent();
  // The loop is ending (an event answered Fatal): what the window must undo
  // before it goes is done here; Benign lets it close, Notify keeps it open
  // (a close request counts as refused).
  virtual int TakeEnding();

  // Shows the window (taking ownership of it), disables the thread's other
  // windows and queues the open-window event. Controls present now are bound;
  // controls added later are bound through bindControl.
  void Open(QWidget* window);
  void bindControl(QWidget* control);

  QWidget* window() const;
  // A control by the name the window gave it ("?OK"); names ignore case.
  // A name the open window lacks is a fault of the caller (a misspelling):
  // it writes a debug line, tells the unknown-name handler (the test kit
  // fails the test; window_hooks.h) and gives null.
  QWidget* control(std::string_view name) const;
  template <class T>
  T* control(std::string_view name) const {
    return qobject_cast<T*>(control(name));
  }
  // The same for a control the window may lack: null without complaint.
  QWidget* findControl(std::string_view name) const;
  template <class T>
  T* findControl(std::string_view name) const {
    return qobject_cast<T*>(findControl(name));
  }

  const WindowEvent& currentEvent() const;
  int event() const { return currentEvent().event; }
  QWidget* field() const { return currentEvent().control; }
  int keyCode() const { return currentEvent().key; }

  // Queues an event for this window (a close request: event::CloseWindow).
  void post(int event, QWidget* control = nullptr);
  // Takes an event now, inside the one being taken, as if it had come next
  // (a close answered by pressing OK); the current event is restored after.
  int TakeNow(int event, QWidget* control = nullptr);
  // Keys that raise event::AlertKey instead of reaching the control.
  void alertKey(int key);
  // Timer events every `hundredths` of a second; 0 stops them. Ticks that come
  // while the thread shows a window above this one are dropped.
  void setTimer(int hundredths);

  // Whether an event of this number waits in the window's queue.
  bool hasQueued(int event) const;
  bool isOpen() const;
  ThreadNumber thread() const;

  // The result of the window (kCompleted, kCancelled ...); 0 when none.
  int Response = 0;

  // The innermost window of a thread; null when it shows none.
  static WindowDriver* topWindow(ThreadNumber thread);
  // The open windows of every thread, oldest first.
  static std::vector<WindowDriver*> openWindows();

  // Whether the frame's host (window_hooks.h) may adopt this window. One
  // that may not (a message) stays on top, and in sight while another
  // thread's work is in front.
  virtual bool hostable() const { return true; }
  // Whether the window opens where its procedure's window was left, and
  // leaves its place there when it closes. One that does not (a message)
  // opens centred each time, wherever the one before it was moved.
  virtual bool keepsPlace() const { return true; }
  // Whether Esc that no control takes closes the window (the program's frame
  // does not close on a key).
  virtual bool closesOnEscape() const { return true; }
  // A window whose Close command is greyed (a protected form) closes only
  // as the program closes it: its own buttons, a halt, the frame closing
  // every window (each a posted close request). A close request of the
  // window system (the window manager's close box, Alt+F4, the frame's
  // close box of its child window) leaves it open and as it was.
  void greyCloseCommand(bool greyed);
  bool closeCommandGreyed() const;
  // Whether the window is shown inside the frame.
  bool hosted() const;
  // Whether the window, one of its own, has been placed with the frame the
  // window manager drew around it known.
  bool placedInFrame() const;
  // Where the last placement put the window's client area on the screen.
  QPoint placedAt() const;
  // Makes the window the active one, restored when minimised and raised
  // over the others; a hosted window becomes the frame's active child, and
  // a window over one (a form over its list) makes that one the active
  // child. The window's control that had the focus last has it again.
  void bringToFront();
  // The control the user worked in last, in the window of theirs that had
  // the focus last other than `except` (the frame, whose menu and buttons
  // take the focus from the window the user works in); null when it is
  // gone, hidden or disabled.
  static QWidget* lastFocusedControl(const WindowDriver* except);
  // Whether the window stands aside, hidden, while the frame shows another
  // thread's window in front (see showThreadInFront).
  bool setAside() const;

  // What the driver keeps while the window runs (window_driver.h).
  struct State;

 private:
  friend struct State;
  std::unique_ptr<State> d_;
};

// The first control of the window, from `from` on in the window's control
// order (from the start when null), that takes typed input and may be typed
// in now; null when none.
QWidget* firstEntry(const QWidget* window, const QWidget* from = nullptr);
// The first such control after `control`; null when none.
QWidget* entryAfter(const QWidget* window, const QWidget* control);

// While alive, the calling logical thread's windows are disabled as under a
// window of its own: a short native loop run on the thread's behalf (a file
// or print dialog) holds one.
class ThreadWindowsDisabled {
 public:
  ThreadWindowsDisabled();
  ~ThreadWindowsDisabled();
  ThreadWindowsDisabled(const ThreadWindowsDisabled&) = delete;
  ThreadWindowsDisabled& operator=(const ThreadWindowsDisabled&) = delete;

 private:
  std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace rt
