#pragma once
// What the program's frame sets on the window layer, and the test kit in its
// place: who hosts the main windows, what runs when a window opens, where
// windows are left between runs; and what the frame asks of every thread's
// windows at once (to close them, to disable them). Windows themselves do
// not include it (window.h).
#include <QPoint>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/logical_threads.h"

class QWidget;

namespace rt {

class WindowDriver;

// The program's frame may host the main windows as its children: the host
// adopts the first window of each thread other than its own (a child window
// of its client area that holds it, not shown yet), when the window lets
// itself be hosted (WindowDriver::hostable); false leaves it a window of its
// own. The window is fitted to the client area and shown there once its
// set-up is done.
using ChildHost = std::function<bool(QWidget* window)>;
void setChildHost(ThreadNumber hostThread, ChildHost host);

// Runs inside every window's loop right after its open-window event has been
// taken, on the window's thread: the test kit drives windows through it.
using OpenObserver = std::function<void(WindowDriver&)>;
OpenObserver setOpenObserver(OpenObserver observer);
// Runs before the observer for every window, whoever observes: the test kit
// checks every window that any test opens through it.
void setOpenCheck(OpenObserver check);

// Told of every control name WindowDriver::control did not find in an open
// window (the message names the control and the window's procedure), after
// the debug line; none by default. The test kit makes it a test failure, so
// that a misspelt name fails the tests of the window that asks for it.
using UnknownControlHandler = std::function<void(const std::string& message)>;
UnknownControlHandler setUnknownControlHandler(UnknownControlHandler handler);

// Where windows are left between runs, by the name of the procedure that
// opened them (the top-left corner of the window's client area, the place it
// is shown at again whatever frame the window manager draws around it); none
// by default.
struct PositionStore {
  std::function<std::optional<QPoint>(const std::string& procedure)> load;
  std::function<void(const std::string& procedure, QPoint at)> save;
};
void setPositionStore(PositionStore store);

// Closes the windows of every thread but the caller's as each one's own close
// would, the newest first, waiting for each answer on the calling thread: a
// window that stays open (a changed form whose question was answered Cancel)
// stops the walk. True when none is left open. The windows of `spared` (a
// thread, 0 for none) are left as they are.
bool closeOtherThreadsWindows(ThreadNumber spared = 0);

// While alive, the disabled windows of every thread but `holder` take none
// of the user's input: a key, a click, the window manager's turning to one
// of them, its close box or Alt+F4 turn the user to the holder's innermost
// window instead, which stays in front, as a window held by a window of its
// own thread does. Only the close box of `spared` (a window, or null)
// reaches it. The one made last is in force.
class InputHeld {
 public:
  InputHeld(ThreadNumber holder, QWidget* spared);
  ~InputHeld();
  InputHeld(const InputHeld&) = delete;
  InputHeld& operator=(const InputHeld&) = delete;

 private:
  ThreadNumber previous_;
  QPointer<QWidget> previousSpared_;
};

// Turns the user to the question a thread's work waits on (a message of its
// own over the thread's list in the frame, and over the form it asks about):
// that list comes to the front of the frame, its form in sight, and the
// question over them takes the keyboard. The frame's toolbar, menus and
// navigation turn to a thread's work through here, and so does its child
// window turned to; a press on the held windows, or the window manager
// turning to them, bring the question forward as well. False, with nothing
// done, when the thread waits on no question.
bool turnToQuestionOf(ThreadNumber thread);
// The same for the thread whose window in the frame was started as
// `procedure` (the frame's toolbar or menu asking for that list again): the
// held list is turned to, not opened a second time. False when no such
// thread waits on a question.
bool turnToQuestionOf(std::string_view procedure);

// Disables the thread's enabled windows and answers them; enableAgain gives
// them back (when they still exist) and empties the list.
std::vector<QPointer<QWidget>> disableWindowsOf(ThreadNumber thread);
void enableAgain(std::vector<QPointer<QWidget>>& windows);

}  // namespace rt
