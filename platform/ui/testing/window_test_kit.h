#pragma once
// Helpers for tests of windows. The test body runs on the main context and
// pumps the event loop while it waits; windows run on logical threads. Every
// wait is bounded: a test that would hang fails instead.
#include <QPoint>
#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_hooks.h"

class QMainWindow;
class QMdiArea;

namespace rt::testing {

using namespace std::chrono_literals;

// One round of the event loop; back after a short heartbeat at the latest,
// so that the caller can check its deadline.
void pumpOnce();
// Pumps the event loop until `done` holds; false (and a test failure naming
// `what`) when `limit` passes first. Waits on events, never sleeps.
bool waitUntil(const std::function<bool()>& done, std::string_view what,
               std::chrono::milliseconds limit = 10s);
// Runs the event loop until nothing is left to do: no call posted to the loop
// is pending and no widget waits for deletion.
void waitIdle(std::chrono::milliseconds limit = 10s);

// Runs `body` on a new logical thread and waits until the thread has ended.
bool runOnThread(std::function<void()> body, std::chrono::milliseconds limit = 10s);

// Clicks a control of the window by its name ("?OK"), as a user could: only a
// visible and enabled control is clicked; otherwise the test fails and false
// is returned. Works from the test body and from inside a window's loop.
bool click(WindowDriver& window, std::string_view control);

// Drives windows from inside their own loops: when a window whose title is
// `title` opens, `action` runs on the window's thread right after the window
// took its open-window event. Each scripted step runs once, in order of
// opening. Unscripted windows are left alone.
class WindowScript {
 public:
  WindowScript();
  ~WindowScript();
  WindowScript& on(std::string title, std::function<void(WindowDriver&)> action);
  // Steps whose window has not opened yet.
  int pending() const;

 private:
  struct Step {
    std::string title;
    std::function<void(WindowDriver&)> action;
    bool done = false;
  };
  std::vector<Step> steps_;
  OpenObserver previous_;
};

// Shows `frame` with an MDI area that, as the program's frame does, holds
// the first window of every thread opened from now on; the host stays until
// the test takes it away (setChildHost(0, {})).
QMdiArea* hostWindowsIn(QMainWindow& frame);

// A window of buttons named as given ("?OK", captioned "OK"), standing in
// for a list (Qt::Window: the first window of its thread, shown in a frame
// that hosts windows) or a form (Qt::Dialog). It counts the presses of its
// buttons and runs `pressed` for each on its thread, with the button's
// name; an accepted event posted to its thread without a control (a
// frame's navigation) it counts apart.
class ButtonsWindow : public WindowDriver {
 public:
  ButtonsWindow(std::string title, std::vector<const char*> names, Qt::WindowType type);
  int Init() override;
  int TakeAccepted() override;

  std::function<void(const std::string& name)> pressed;
  int presses = 0;
  int relayed = 0;

 private:
  std::string title_;
  std::vector<const char*> names_;
  Qt::WindowType type_;
};

// From now on a control name that an open window lacks
// (WindowDriver::control) fails the test that asked for it: a misspelt name
// fails the tests of its window instead of going on with nothing. A control a
// window may lack is asked for with findControl.
void failOnUnknownControlNames();

// From now on every window that opens, in any test, is checked: no two of its
// controls mark the same letter (a failure names the window and the letter).
void checkMnemonicsOfEveryWindow();

// The first place where `text` shows the bytes of one encoding read as the
// other: UTF-8 read as CP1252 ("configuraciÃ³n", "Â¿": an "Ã" or "Â" followed
// by a character whose CP1252 byte is 0x80-0xBF, a UTF-8 continuation byte),
// or CP1252 read as UTF-8 (U+FFFD); -1 when there is none.
qsizetype misencodedAt(const QString& text);

// From now on the title and the captions (labels, buttons, group boxes,
// tabs, column headers, tips, menu entries) of every window that opens, in any test, and
// every message ScriptedMessages answers, are checked for text in the wrong
// encoding (misencodedAt); a failure names the window and the text.
void checkEncodingOfEveryWindow();

// Answers messages with the given button values in turn (then the default
// button) and records what was asked.
class ScriptedMessages {
 public:
  explicit ScriptedMessages(std::vector<int> answers = {});
  ~ScriptedMessages();
  const std::vector<MessageRequest>& asked() const { return asked_; }

 private:
  std::vector<int> answers_;
  std::vector<MessageRequest> asked_;
  MessageHandler previous_;
};

// While alive, a test that runs longer than `limit` fails, and every logical
// thread is ended so that the waits of the test return.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::milliseconds limit = 30s);
  ~Watchdog();
  bool fired() const { return fired_; }

 private:
  void* timer_;
  bool fired_ = false;
};

// While alive, windows keep the places they are left at in memory, by the
// name of the procedure that opened them; clear() forgets them, as the
// frame's reset of the window positions does.
class PlacesKept {
 public:
  PlacesKept();
  ~PlacesKept();
  PlacesKept(const PlacesKept&) = delete;
  PlacesKept& operator=(const PlacesKept&) = delete;
  void clear() { stored_.clear(); }
  const std::map<std::string, QPoint>& stored() const { return stored_; }

 private:
  std::map<std::string, QPoint> stored_;
};

// Messages shown one after another (rt::showMessage, captioned "Inicio") by
// a procedure that has no window of its own, each dragged by the user to the
// screen's corner before its `ok` button is clicked: how far each one's
// frame stood from the centre of the screen's available area, whether it
// lay whole in that area, and the places stored by then.
struct MessagesSeen {
  std::vector<QPoint> offCentre;
  std::vector<bool> whole;
  std::map<std::string, QPoint> stored;
};
MessagesSeen showMessagesMovingEach(int count, std::string_view ok);

}  // namespace rt::testing
