#pragma once
// What the window driver keeps while a window runs: its event queue, its
// focus, its modality and its placement. Only the window layer includes it;
// windows see the driver through platform/ui/windows/window.h, so that a change here
// rebuilds the layer, not every window.
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_show.h"

class QEvent;

namespace rt {

struct WindowDriver::State {
  explicit State(WindowDriver& driver) : self(driver) {}
  WindowDriver& self;
  // A window's state, for what works over every window (window_hooks.h).
  static State& of(const WindowDriver& window) { return *window.d_; }

  class Filter;
  void enqueue(WindowEvent e);
  WindowEvent nextEvent();
  void onTimer();
  bool handleKey(int key);
  void requestClose();
  // The window of this one's thread opened over it (a question over its
  // form), which holds it until it closes, or the innermost window of the
  // thread that holds the program's input (InputHeld); null when nothing
  // holds it.
  WindowDriver* heldBy() const;
  // A window of its own held by another of its thread takes no input: a
  // press, a key, the close box or the window manager's turning the
  // keyboard to it bring the holder to the front with the keyboard instead.
  // True when the event is taken from the window.
  bool heldInput(QEvent* e);
  // The innermost open window that holds the control; null when none.
  static WindowDriver* holding(const QWidget* control);
  // The window of the thread that the frame hosts; null when none.
  static WindowDriver* hostedWindowOf(ThreadNumber thread);
  // The hosted window the frame has in front (its current child, whether
  // or not the frame is the active window now); null when none.
  static WindowDriver* hostedInFront();
  // The frame shows the work of one thread in front: the windows the other
  // hosted threads show over the frame (a form over its list, one a
  // question waits over too, but not a message) stand aside, hidden, and
  // those of `front` are shown again. So the window the user turns to in
  // the frame is never behind another list's form, and that form comes
  // back with its list.
  static void showThreadInFront(ThreadNumber front);
  // Whether the thread's innermost window is one the frame never hosts (a
  // question, a message) over other windows of its thread: it holds them
  // until it is answered, and stays in sight whatever thread is in front.
  static bool waitsOnAQuestion(ThreadNumber thread);
  // The thread's windows set aside are shown again, and its windows of
  // their own stacked oldest first.
  static void showAsideWindowsOf(ThreadNumber thread);
  // Hidden while another thread's work is in front; a question over it
  // is kept above the frame meanwhile.
  void standAside();
  // The open window the user works in now; null when none.
  static WindowDriver* activeWindowDriver();
  // The window made active when this one closes; null when none.
  WindowDriver* successor() const;
  // Once the window's Init is done: set up, fitted, placed and shown
  // (window_show.h), and a control with the focus.
  void settleOpened();
  // Makes the window the active one once it is on the screen.
  void activate();
  // The window is on the screen (mapped, or shown again).
  void takeExpose();
  // The toolkit took this window, set aside, for the active one: a late
  // notice of the keyboard it had before it was hidden. The frame, where the
  // work in front is, is the active window again.
  void takeActivationWhileAside();
  QWidget* ownerWindow() const;
  void focusFirstEntry();

  QPointer<QWidget> window_;
  std::unique_ptr<Filter> filter_;
  // Context of the signal connections; deleted with the window, which may go
  // first with the frame that hosts it.
  QPointer<QObject> connections_;
  std::deque<WindowEvent> queue_;
  WindowEvent current_;
  std::set<int> alertKeys_;
  std::vector<QPointer<QWidget>> disabled_;  // the thread's windows this one disabled
  QPointer<QWidget> lastFocus_;              // the window's control that had the focus last
  std::uint64_t focusedAt_ = 0;  // when lastFocus_ took the focus, in the program's order
  QPointer<QWidget> starter_;    // the active window when the thread's first window opened
  ThreadNumber thread_ = 0;
  bool opened_ = false;
  bool killed_ = false;
  bool closing_ = false;
  bool hosted_ = false;
  bool setAside_ = false;       // hidden while another thread's work is in front
  bool keptOverFrame_ = false;  // a question kept over the frame while its form stands aside
  std::string procedure_;       // whose saved position the window takes
  // The procedure the window's thread was started as (a list the frame
  // started); empty when the thread runs none by name.
  std::string threadProcedure_;
  // TakeEvent; an exception it lets out is shown naming the window.
  int takeEventReportingFailure();
  // The presses (Accepted events) waiting in the queue are dropped.
  void dropQueuedPresses();
  static std::uint64_t windowsOpened();
  WindowShow show_;                  // its coming on the screen, in four steps
  bool showPending_ = false;         // to be shown once placed at its final size
  bool activateWhenMapped_ = false;  // to be made active once on the screen
  std::uint64_t serial_ = 0;         // tells this window from a later one at its address
  int closeRefusals_ = 0;            // close requests answered by staying open
  bool closeGreyed_ = false;         // the window system's close requests refused
};

}  // namespace rt
