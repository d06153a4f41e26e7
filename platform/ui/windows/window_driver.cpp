#include "platform/ui/windows/window_driver.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <stdexcept>

#include "platform/base/debug_sink.h"
#include "platform/base/failure_report.h"
#include "platform/base/text_order.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/entry_refusal.h"
#include "platform/ui/windows/mnemonics.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/text_box_paste.h"
#include "platform/ui/windows/text_room.h"
#include "platform/ui/windows/window_hooks.h"
#include "platform/ui/windows/window_keys.h"
#include "platform/ui/windows/window_placement.h"
#include "platform/ui/windows/window_show.h"

namespace rt {
namespace {

std::vector<WindowDriver*>& openList() {
  static std::vector<WindowDriver*> windows;
  return windows;
}

struct Host {
  ThreadNumber thread = 0;
  ChildHost adopt;
};
Host& childHost() {
  static Host host;
  return host;
}

// Threads waiting for another thread's window to answer a close request.
std::set<ThreadNumber>& closeWaiters() {
  static std::set<ThreadNumber> waiters;
  return waiters;
}

void wakeCloseWaiters() {
  for (ThreadNumber waiter : closeWaiters()) wakeThread(waiter);
}

OpenObserver& openObserver() {
  static OpenObserver observer;
  return observer;
}

OpenObserver& openCheck() {
  static OpenObserver check;
  return check;
}

UnknownControlHandler& unknownControlHandler() {
  static UnknownControlHandler handler;
  return handler;
}

// A control's own inner widgets (the line edit of a combo box or spin box)
// stand for the control.
QWidget* outerControl(QWidget* w) {
  QWidget* parent = w != nullptr ? w->parentWidget() : nullptr;
  if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent)) return parent;
  return w;
}

bool isInnerWidget(QWidget* w) { return outerControl(w) != w; }

// Windows opened so far, on every thread: a window opened while an event was
// taken moves it.
std::uint64_t& windowsOpenedCount() {
  static std::uint64_t count = 0;
  return count;
}

PositionStore& positionStore() {
  static PositionStore store;
  return store;
}

}  // namespace

// The thread's enabled windows, disabled now; enableAgain gives them back.
std::vector<QPointer<QWidget>> disableWindowsOf(ThreadNumber thread) {
  std::vector<QPointer<QWidget>> disabled;
  for (WindowDriver* other : openList()) {
    const WindowDriver::State& state = WindowDriver::State::of(*other);
    if (state.thread_ == thread && state.window_ && state.window_->isEnabled()) {
      state.window_->setEnabled(false);
      disabled.emplace_back(state.window_);
    }
  }
  return disabled;
}

void enableAgain(std::vector<QPointer<QWidget>>& windows) {
  for (const QPointer<QWidget>& w : windows) {
    if (w) w->setEnabled(true);
  }
  windows.clear();
}

ThreadWindowsDisabled::ThreadWindowsDisabled()
    : disabled_(disableWindowsOf(currentThreadNumber())) {}

ThreadWindowsDisabled::~ThreadWindowsDisabled() { enableAgain(disabled_); }

// A close request is ignored by the widget and answered by the window's own
// handler, which may close the window later.
class WindowDriver::State::Filter : public QObject {
 public:
  explicit Filter(WindowDriver::State* driver) : driver_(driver) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!driver_->window_) return false;
    if (watched == driver_->window_->windowHandle()) {
      // Shown on the screen, the window has its frame: a window manager that
      // frames a window without moving it sends no other sign.
      if (e->type() == QEvent::Expose) driver_->takeExpose();
      return driver_->heldInput(e);
    }
    if (watched != driver_->window_) return false;
    if (e->type() == QEvent::WindowActivate) driver_->takeActivationWhileAside();
    if (driver_->heldInput(e)) return true;
    // The program closes a window through its own close request, never
    // through the toolkit: a close event is the window system's.
    if (e->type() == QEvent::Close && !driver_->closing_) {
      e->ignore();
      if (!driver_->closeGreyed_) driver_->requestClose();
      return true;
    }
    // Esc that no control of the window took asks to close it, as the
    // close box does.
    if (e->type() == QEvent::KeyPress && driver_->self.closesOnEscape()) {
      const auto* key = static_cast<QKeyEvent*>(e);
      if (key->key() == Qt::Key_Escape &&
          (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        driver_->requestClose();
        return true;
      }
    }
    // A shown window that grows (its own code sizing it to its columns) is
    // kept whole on the screen. What the X server and the window manager
    // report (a spontaneous resize) is accepted as it is: it may be a late
    // notice of a size the window had before it was fitted.
    if (e->type() == QEvent::Resize && !e->spontaneous() && !driver_->hosted_)
      driver_->show_.resized(driver_->ownerWindow());
    return false;
  }

 private:
  WindowDriver::State* driver_;
};

namespace {

// The hold of InputHeld: the thread whose windows keep the input, and the
// window spared; no thread while none is held.
struct ProgramHold {
  ThreadNumber thread = 0;
  QPointer<QWidget> spared;
};
ProgramHold& programHold() {
  static ProgramHold hold;
  return hold;
}

}  // namespace

InputHeld::InputHeld(ThreadNumber holder, QWidget* spared) : previous_(programHold().thread) {
  previousSpared_ = programHold().spared;
  programHold() = {holder, spared};
}

InputHeld::~InputHeld() { programHold() = {previous_, previousSpared_}; }

WindowDriver* WindowDriver::State::heldBy() const {
  if (!window_ || window_->isEnabled()) return nullptr;
  WindowDriver* top = WindowDriver::topWindow(thread_);
  if (top != &self && top != nullptr && top->isOpen()) return top;
  // A window closed to work while another thread's holds the program's
  // input; one opened since (a question the holder's work asks) is answered.
  const ProgramHold& hold = programHold();
  if (hold.thread == 0 || hold.thread == thread_) return nullptr;
  WindowDriver* holder = WindowDriver::topWindow(hold.thread);
  return holder != nullptr && holder->isOpen() ? holder : nullptr;
}

bool WindowDriver::State::heldInput(QEvent* e) {
  // A window the frame hosts is one of the frame's children: the frame's
  // own activation reaches it too, and turning to its child window brings
  // its thread's work to the front already (showThreadInFront). What reaches
  // it alone is a press on it (its child window may be the frame's active
  // one already, and is not turned to again) and its child window's close
  // box (or Ctrl+F4), a close the program never makes: held, these are held
  // as those of a window of its own are.
  if (hosted_ && e->type() == QEvent::WindowActivate) return false;
  bool turnsTo = false;
  switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::WindowActivate:
      turnsTo = true;
      break;
    case QEvent::Close:
      // Only the user's close box: the program closes a window as it must;
      // and the spared window's close box of a hold reaches it.
      if ((!e->spontaneous() && !hosted_) || window_ == programHold().spared) return false;
      turnsTo = true;
      break;
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonRelease:
    case QEvent::Wheel:
      break;
    default:
      return false;
  }
  WindowDriver* holder = heldBy();
  if (holder == nullptr) return false;
  if (turnsTo) {
    // Once the toolkit is done with this event: the window manager's own
    // turning to the window behind comes before the answer to it.
    QTimer::singleShot(0, holder->d_->connections_, [holder] { holder->bringToFront(); });
  }
  // The toolkit notes which window the window manager made active; the
  // window comes behind the holder again at once.
  if (e->type() == QEvent::WindowActivate) return false;
  // Taken, so that no shortcut of the window behind answers the key.
  e->accept();
  if (e->type() == QEvent::Close) e->ignore();
  return true;
}

void WindowDriver::State::takeExpose() {
  if (activateWhenMapped_ && window_->windowHandle()->isExposed() && window_->isVisible()) {
    activateWhenMapped_ = false;
    window_->activateWindow();
  }
  // Shown again after standing aside: the window manager that stacked it
  // on top as it mapped it now knows it, and stacks the question kept over
  // the frame meanwhile over it again.
  if (window_->windowHandle()->isExposed()) {
    for (WindowDriver* w : openList()) {
      if (w->d_->keptOverFrame_ && w->d_->ownerWindow() == window_) {
        w->d_->keptOverFrame_ = false;
        w->d_->show_.keepAbove(window_);
      }
    }
  }
  show_.exposed(ownerWindow());
}

void WindowDriver::State::takeActivationWhileAside() {
  if (!setAside_ || window_->isVisible()) return;
  // The window manager gave the keyboard to the frame when this window was
  // hidden (a hidden window cannot have it), but the toolkit may take a
  // notice of the keyboard this window had before for the last word: the
  // frame's shortcuts would answer no key and its focus be shown nowhere
  // until the user clicks. Put right once the toolkit is done with the notice.
  QTimer::singleShot(0, connections_, [this] {
    if (!setAside_ || window_->isVisible() || QApplication::activeWindow() != window_) return;
    for (WindowDriver* w : openList()) {
      if (!w->d_->hosted_ || !w->d_->window_) continue;
      QWidget* frame = w->d_->window_->window();
      if (frame->isVisible()) QApplication::setActiveWindow(frame);
      return;
    }
  });
}

void WindowDriver::State::activate() {
  // Qt asks the window manager to activate a window that is not mapped yet
  // when the X server maps it, even when the window was closed by then: the
  // request goes out for a window on its way out, and Qt takes that window
  // for the one with the keyboard while the window manager leaves the
  // keyboard where it was. So a window of its own is activated once it is
  // on the screen, and not at all when it goes first.
  QWindow* handle = hosted_ ? nullptr : window_->windowHandle();
  if (handle != nullptr && !handle->isExposed()) {
    activateWhenMapped_ = true;
    return;
  }
  activateWhenMapped_ = false;
  window_->activateWindow();
}

WindowDriver::WindowDriver() : d_(std::make_unique<State>(*this)) {}

WindowDriver::~WindowDriver() {
  if (isOpen()) Kill();
}

int WindowDriver::Run() {
  if (!onLogicalThread()) throw std::logic_error("a window runs on a logical thread");
  try {
    if (Init() == level::Benign) {
      for (;;) {
        d_->current_ = d_->nextEvent();
        if (d_->current_.event == event::OpenWindow && d_->current_.control == nullptr)
          d_->settleOpened();
        // An entry left for the window's Cancel or Close is not taken: the
        // closing question and OK take it again, so leaving is never barred.
        if (d_->current_.event == event::Accepted && d_->current_.control &&
            isCloseButton(QApplication::focusWidget()) &&
            !entryRefusalText(d_->current_.control).empty()) {
          continue;
        }
        if (d_->current_.event == event::Accepted && d_->current_.control &&
            refuseEntry(d_->current_.control)) {
          // The press that left the entry waits until the entry is mended.
          d_->dropQueuedPresses();
          continue;
        }
        const bool enteredValue = d_->current_.event == event::Accepted && d_->current_.control &&
                                  isEntryKind(controlKind(d_->current_.control));
        const std::uint64_t windowsBefore = State::windowsOpened();
        const int taken = d_->takeEventReportingFailure();
        if (taken == level::Fatal && TakeEnding() == level::Benign) break;
        // An entry that was not taken (a lookup left without a choice), or
        // whose value opened a window (a lookup's list, a message), answered
        // the press that left it: the press waits for the user to make it
        // again over what the window now shows, or its own lookup would open
        // a second time.
        if (enteredValue && (taken == level::Notify || State::windowsOpened() != windowsBefore)) {
          d_->dropQueuedPresses();
        }
        if (d_->current_.event == event::CloseWindow && d_->current_.control == nullptr) {
          ++d_->closeRefusals_;
          wakeCloseWaiters();
        }
        if (d_->current_.event == event::OpenWindow && d_->current_.control == nullptr &&
            openCheck()) {
          openCheck()(*this);
        }
        if (d_->current_.event == event::OpenWindow && openObserver()) {
          OpenObserver observer = openObserver();
          observer(*this);
        }
      }
    }
  } catch (...) {
    Kill();
    throw;
  }
  Kill();
  return Response != 0 ? Response : kCancelled;
}

std::uint64_t WindowDriver::State::windowsOpened() { return windowsOpenedCount(); }

void WindowDriver::State::dropQueuedPresses() {
  std::erase_if(queue_, [](const WindowEvent& e) { return e.event == event::Accepted; });
}

int WindowDriver::State::takeEventReportingFailure() {
  try {
    return self.TakeEvent();
  } catch (const HaltUnwind&) {
    throw;
  } catch (...) {
    // The action is abandoned (what it held is unwound by now); the window
    // says so by its name and goes on taking events.
    std::string name = window_ ? fromQString(window_->windowTitle()) : std::string();
    if (name.empty()) name = procedure_;
    reportFailure(name, std::current_exception());
    return level::Benign;
  }
}

int WindowDriver::Init() { return level::Benign; }

int WindowDriver::Kill() {
  if (!d_->opened_ || d_->killed_) return level::Benign;
  d_->killed_ = true;
  d_->queue_.clear();
  delete d_->connections_;  // disconnects every signal, stops the timer
  d_->connections_ = nullptr;
  auto& windows = openList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  noteWindowClosed();
  wakeCloseWaiters();
  enableAgain(d_->disabled_);
  // Where the window stands is where it opens next time, unless the program
  // pulled it there to fit the screen (a place stored at a larger font).
  if (d_->window_ && !d_->hosted_ && !d_->procedure_.empty() && positionStore().save) {
    if (const std::optional<QPoint> at = d_->show_.placeToStore())
      positionStore().save(d_->procedure_, *at);
  }
  // The window that takes over is made the active one before this one goes:
  // hiding a window that holds the focus passes it to the next control of
  // the frame, which may lie in any other thread's window.
  if (WindowDriver* next = d_->successor(); next != nullptr && next->d_->window_)
    next->bringToFront();
  if (d_->window_) {
    d_->window_->removeEventFilter(d_->filter_.get());
    if (QWindow* handle = d_->window_->windowHandle()) handle->removeEventFilter(d_->filter_.get());
    d_->closing_ = true;
    // The window itself goes later (deleteLater), this driver now: a key the
    // window system had already sent to one of its controls must not reach
    // a connection of the driver's (a search box's "text edited") after it.
    // Disabled controls take no input.
    d_->window_->setEnabled(false);
    // A hosted window goes with the frame's child window that holds it.
    QWidget* holder = d_->hosted_ ? d_->window_->parentWidget() : nullptr;
    d_->window_->hide();
    if (holder != nullptr) {
      holder->hide();
      holder->deleteLater();
    } else {
      d_->window_->deleteLater();
    }
  }
  return level::Benign;
}

WindowDriver* WindowDriver::State::successor() const {
  WindowDriver* next = WindowDriver::topWindow(thread_);
  if (next == nullptr) {
    // The last window of its thread gives way to the window that was active
    // when the thread's first one opened (the list that started a report),
    // or to the window now above that one.
    WindowDriver* starter = starter_ ? holding(starter_) : nullptr;
    next = starter != nullptr ? WindowDriver::topWindow(starter->d_->thread_) : nullptr;
  }
  // A window of the frame that is no longer the one in front does not take
  // the front back from the work turned to since (a second copy of a window
  // that runs once brought the first copy forward while its message was
  // up): the work in front goes on.
  if (next != nullptr && next->d_->hosted_) {
    WindowDriver* front = hostedInFront();
    if (front != nullptr && front != next) return WindowDriver::topWindow(front->d_->thread_);
  }
  return next;
}

int WindowDriver::TakeEvent() {
  return d_->current_.control ? TakeFieldEvent() : TakeWindowEvent();
}

int WindowDriver::TakeNow(int event, QWidget* control) {
  const WindowEvent taking = d_->current_;
  d_->current_ = WindowEvent{};
  d_->current_.event = event;
  d_->current_.control = control;
  const int result = TakeEvent();
  d_->current_ = taking;
  return result;
}

int WindowDriver::TakeWindowEvent() {
  if (d_->current_.event == event::CloseWindow) {
    return TakeCloseEvent() == level::Benign ? level::Fatal : level::Benign;
  }
  // Posted by another thread to turn the user to this one's work (a second
  // copy of a window that runs once): the thread's innermost window takes
  // it, so the work comes forward with its form or question in front.
  if (d_->current_.event == event::GainFocus) bringToFront();
  return level::Benign;
}

int WindowDriver::TakeFieldEvent() {
  switch (d_->current_.event) {
    case event::Accepted:
      return TakeAccepted();
    case event::Selected:
      return TakeSelected();
    case event::NewSelection:
      return TakeNewSelection();
    default:
      return level::Benign;
  }
}

int WindowDriver::TakeAccepted() { return level::Benign; }
int WindowDriver::TakeSelected() { return level::Benign; }
int WindowDriver::TakeNewSelection() { return level::Benign; }
int WindowDriver::TakeCloseEvent() { return level::Benign; }
int WindowDriver::TakeEnding() { return level::Benign; }

void WindowDriver::Open(QWidget* window) {
  if (!onLogicalThread()) throw std::logic_error("a window opens on a logical thread");
  if (d_->opened_) throw std::logic_error("the window is already open");
  d_->serial_ = ++windowsOpenedCount();
  d_->thread_ = currentThreadNumber();
  d_->procedure_ = keepsPlace() ? currentProcedure() : std::string();
  if (const std::vector<std::string> called = procedureStack(); !called.empty())
    d_->threadProcedure_ = called.front();
  // A window shown while its procedure's own window is open (a question
  // over a form) neither takes nor leaves that window's place.
  for (const WindowDriver* other : openList()) {
    if (other->d_->thread_ == d_->thread_ && other->d_->procedure_ == d_->procedure_)
      d_->procedure_.clear();
  }
  d_->window_ = window;
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->setWindowModality(Qt::NonModal);
  d_->connections_ = new QObject(window);
  d_->filter_ = std::make_unique<State::Filter>(d_.get());
  window->installEventFilter(d_->filter_.get());

  const bool firstOfThread = topWindow(d_->thread_) == nullptr;
  if (firstOfThread) {
    if (WindowDriver* active = State::activeWindowDriver()) d_->starter_ = active->d_->window_;
  }
  d_->disabled_ = disableWindowsOf(d_->thread_);
  openList().push_back(this);
  noteWindowOpened();
  d_->opened_ = true;

  for (QWidget* child : window->findChildren<QWidget*>()) bindControl(child);
  QObject::connect(qApp, &QApplication::focusChanged, d_->connections_,
                   [this](QWidget*, QWidget* now) {
                     if (now != nullptr && d_->window_ && d_->window_->isAncestorOf(now)) {
                       d_->lastFocus_ = now;
                       static std::uint64_t focusings = 0;
                       d_->focusedAt_ = ++focusings;
                       post(event::Selected, outerControl(now));
                     }
                   });
  keepMnemonicsApart();
  installAlertKeyFilter(
      [](QWidget* target, int key) {
        WindowDriver* holder = State::holding(target);
        return holder != nullptr && holder->d_->handleKey(key);
      },
      [](QWidget* entry) {
        if (entryRefusalText(entry).empty()) return;
        if (WindowDriver* holder = State::holding(entry)) holder->post(event::Accepted, entry);
      });
  post(event::OpenWindow);  // first, before the focus events that showing brings
  const Host& host = childHost();
  d_->hosted_ =
      firstOfThread && host.adopt && host.thread != d_->thread_ && hostable() && host.adopt(window);
  if (d_->hosted_) {
    // The child the user turns to brings its thread's work to the front.
    if (auto* holder = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
      QObject::connect(holder, &QMdiSubWindow::aboutToActivate, d_->connections_, [this] {
        State::showThreadInFront(d_->thread_);
        // Turned to while a question of its thread waits: the question takes
        // the keyboard, once the frame is done making this child active.
        if (!State::waitsOnAQuestion(d_->thread_)) return;
        QTimer::singleShot(0, d_->connections_,
                           [thread = d_->thread_] { turnToQuestionOf(thread); });
      });
    }
    // Shown once its own set-up is done and it is fitted to the frame's
    // client area: its size is decided then, once, from what its set-up
    // left (a message of its set-up shows over the frame meanwhile). Until
    // then it is only kept within that area, as a window of its own is kept
    // within the screen, so that its set-up lays it out at a size it can
    // have (a preview scales its page to the width it will show).
    d_->showPending_ = true;
    if (const std::optional<QRect> room = roomInHost(window)) boundWithin(window, *room);
    bringToFront();
  } else {
    d_->show_.open(window, d_->ownerWindow());
    window->windowHandle()->installEventFilter(d_->filter_.get());
    // Shown once its own set-up is done, fitted and placed (window_show.h).
    d_->showPending_ = true;
  }
}

bool closeOtherThreadsWindows(ThreadNumber spared) {
  const ThreadNumber self = currentThreadNumber();
  auto newestOfOthers = [self, spared]() -> WindowDriver* {
    const auto& windows = openList();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      const ThreadNumber thread = WindowDriver::State::of(**it).thread_;
      if (thread != self && thread != spared && (*it)->isOpen()) return *it;
    }
    return nullptr;
  };
  auto stillOpen = [](WindowDriver* w, std::uint64_t serial) {
    const auto& windows = openList();
    return std::find(windows.begin(), windows.end(), w) != windows.end() &&
           WindowDriver::State::of(*w).serial_ == serial;
  };
  closeWaiters().insert(self);
  struct Leave {
    ThreadNumber self;
    ~Leave() { closeWaiters().erase(self); }
  } leave{self};
  while (WindowDriver* target = newestOfOthers()) {
    WindowDriver::State& state = WindowDriver::State::of(*target);
    const std::uint64_t serial = state.serial_;
    const int refusals = state.closeRefusals_;
    // Shown again where the user can answer it.
    if (state.setAside_) {
      target->bringToFront();
    } else if (state.window_ && !state.hosted_) {
      state.window_->raise();
    }
    state.requestClose();
    for (;;) {
      if (!stillOpen(target, serial)) break;
      if (state.closeRefusals_ != refusals) return false;
      suspendCurrentThread();
    }
  }
  return true;
}

QWidget* WindowDriver::lastFocusedControl(const WindowDriver* except) {
  const WindowDriver* latest = nullptr;
  for (const WindowDriver* w : openList()) {
    if (w == except || !w->isOpen() || !w->d_->lastFocus_) continue;
    if (latest == nullptr || w->d_->focusedAt_ > latest->d_->focusedAt_) latest = w;
  }
  if (latest == nullptr) return nullptr;
  QWidget* control = latest->d_->lastFocus_;
  return control->isVisible() && control->isEnabled() ? control : nullptr;
}

WindowDriver* WindowDriver::State::activeWindowDriver() {
  // The window of the focused control; in a frame, the child window that
  // holds the focus (the child itself may have it), else the active child.
  QWidget* active = QApplication::focusWidget();
  QWidget* top = active != nullptr ? active->window() : QApplication::activeWindow();
  if (top == nullptr) return nullptr;
  QWidget* child = nullptr;
  for (QWidget* w = active; w != nullptr && child == nullptr; w = w->parentWidget()) {
    if (auto* holder = qobject_cast<QMdiSubWindow*>(w)) child = holder->widget();
  }
  if (child == nullptr) {
    if (const auto* area = top->findChild<QMdiArea*>(); area && area->activeSubWindow())
      child = area->activeSubWindow()->widget();
  }
  if (child != nullptr) active = child;
  return holding(active != nullptr ? active : top);
}

WindowDriver* WindowDriver::State::holding(const QWidget* control) {
  // The innermost window: a hosted window sits inside the frame's window.
  const auto& windows = openList();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    QWidget* w = (*it)->d_->window_;
    if (w != nullptr && (w == control || w->isAncestorOf(control))) return *it;
  }
  return nullptr;
}

WindowDriver* WindowDriver::State::hostedInFront() {
  for (WindowDriver* w : openList()) {
    if (!w->d_->hosted_ || !w->d_->window_) continue;
    auto* holder = qobject_cast<QMdiSubWindow*>(w->d_->window_->parentWidget());
    if (holder != nullptr && holder->mdiArea() && holder->mdiArea()->currentSubWindow() == holder)
      return w;
  }
  return nullptr;
}

WindowDriver* WindowDriver::State::hostedWindowOf(ThreadNumber thread) {
  for (WindowDriver* w : openList()) {
    if (w->d_->thread_ == thread && w->d_->hosted_) return w;
  }
  return nullptr;
}

bool WindowDriver::State::waitsOnAQuestion(ThreadNumber thread) {
  WindowDriver* top = WindowDriver::topWindow(thread);
  if (top == nullptr || !top->isOpen() || top->d_->hosted_ || top->hostable()) return false;
  return std::any_of(openList().begin(), openList().end(), [top, thread](WindowDriver* w) {
    return w != top && w->d_->thread_ == thread;
  });
}

bool turnToQuestionOf(ThreadNumber thread) {
  if (!WindowDriver::State::waitsOnAQuestion(thread)) return false;
  WindowDriver::topWindow(thread)->bringToFront();
  return true;
}

bool turnToQuestionOf(std::string_view procedure) {
  // Procedures are named regardless of case, as they are registered.
  for (WindowDriver* w : openList()) {
    const WindowDriver::State& state = WindowDriver::State::of(*w);
    if (state.hosted_ && !procedure.empty() && upper(state.threadProcedure_) == upper(procedure) &&
        turnToQuestionOf(state.thread_)) {
      return true;
    }
  }
  return false;
}

void WindowDriver::State::showAsideWindowsOf(ThreadNumber thread) {
  // A question kept over the frame while its form stood aside is kept over
  // the form again before the form comes back: a window manager may look
  // for the windows to keep above a window only as it maps that window
  // (and once more once the form is on the screen, takeExpose).
  for (WindowDriver* w : openList()) {
    if (w->d_->thread_ == thread && w->d_->keptOverFrame_)
      w->d_->show_.keepAbove(w->d_->ownerWindow());
  }
  bool shown = false;
  for (WindowDriver* w : openList()) {
    if (w->d_->thread_ != thread || !w->d_->setAside_ || !w->d_->window_) continue;
    w->d_->setAside_ = false;
    w->d_->window_->show();
    shown = true;
  }
  if (!shown) return;
  // Oldest first, each over the one it was opened over: a form shown again
  // comes on the screen over everything, the question of its thread
  // included, which must stay over it.
  for (WindowDriver* w : openList()) {
    if (w->d_->thread_ == thread && !w->d_->hosted_ && w->d_->window_ &&
        w->d_->window_->isVisible())
      w->d_->window_->raise();
  }
}

void WindowDriver::State::standAside() {
  setAside_ = true;
  // A question asked over this window stays in sight, over the frame: the
  // window manager keeps no window above one it no longer has on the
  // screen.
  QWindow* handle = window_->windowHandle();
  WindowDriver* host = hostedWindowOf(thread_);
  for (WindowDriver* w : openList()) {
    QWidget* other = w->d_->window_;
    if (handle != nullptr && host != nullptr && other != nullptr && other->windowHandle() &&
        other->windowHandle()->transientParent() == handle) {
      w->d_->show_.keepAbove(host->d_->window_);
      w->d_->keptOverFrame_ = true;
    }
  }
  window_->hide();
}

void WindowDriver::State::showThreadInFront(ThreadNumber front) {
  // Every other thread's forms over the frame (windows of their own over
  // their list) stand aside, hidden, so that nothing but a question covers
  // the work in front: a form a question of its thread is asked over too.
  // A window that stays out of the frame (a message, that question) waits
  // for its answer in sight: hidden, it could never be answered when its
  // thread's work never comes to the front (a second planner's message,
  // while the first planner is brought forward). Turned to again, that work
  // comes back with its forms, oldest first, each shown over the one below
  // it.
  for (WindowDriver* w : openList()) {
    if (w->d_->hosted_ || !w->d_->window_ || !w->hostable() ||
        hostedWindowOf(w->d_->thread_) == nullptr || w->d_->thread_ == front)
      continue;
    if (!w->d_->setAside_ && w->d_->window_->isVisible()) w->d_->standAside();
  }
  showAsideWindowsOf(front);
  // The frame's focus goes with the work in front. Left in another thread's
  // child window (the front one takes none while it is disabled under its
  // form), it would bring that thread back to the front, its form set aside
  // again, as soon as the frame is activated.
  WindowDriver* hosted = hostedWindowOf(front);
  QWidget* holder =
      hosted != nullptr && hosted->d_->window_ ? hosted->d_->window_->parentWidget() : nullptr;
  if (holder == nullptr) return;
  const QWidget* focus = holder->window()->focusWidget();
  if (focus != nullptr && (focus == holder || holder->isAncestorOf(focus))) return;
  QWidget* control = hosted->d_->lastFocus_;
  if (control != nullptr && control->isEnabled() && control->isVisibleTo(holder)) {
    control->setFocus(Qt::OtherFocusReason);
  } else {
    holder->setFocus(Qt::OtherFocusReason);
  }
}

void setPositionStore(PositionStore store) { positionStore() = std::move(store); }

QWidget* WindowDriver::State::ownerWindow() const {
  // The window of the thread that called this one, else the frame: one
  // opened before it. A window opened over it since (a message its set-up
  // shows) is no owner of it: placed again while that one is open, it
  // would be centred over it.
  QWidget* over = nullptr;
  for (WindowDriver* other : openList()) {
    if (other == &self) break;
    if (!other->d_->window_) continue;
    if (other->d_->thread_ == thread_ ||
        (over == nullptr && other->d_->thread_ == childHost().thread)) {
      over = other->d_->window_;
    }
  }
  return over;
}

void WindowDriver::State::settleOpened() {
  if (!window_) return;
  // Set up, fitted and placed once (window_show.h), then shown.
  if (hosted_) {
    finishSetUp(window_);
    fitInHost(window_);
  } else {
    std::optional<QPoint> stored;
    if (!procedure_.empty() && positionStore().load) stored = positionStore().load(procedure_);
    show_.setUpFitAndPlace(ownerWindow(), stored);
  }
  if (std::exchange(showPending_, false)) {
    if (hosted_) {
      // A window its own set-up hid stays hidden.
      if (!(window_->testAttribute(Qt::WA_WState_ExplicitShowHide) && window_->isHidden())) {
        if (QWidget* holder = window_->parentWidget()) holder->show();
        self.bringToFront();
      }
    } else {
      // A question asked while its thread's work stands aside (a tick of a
      // form behind another list) is answered over that work, in sight.
      if (waitsOnAQuestion(thread_)) showAsideWindowsOf(thread_);
      if (show_.show(ownerWindow())) activate();
    }
  }
  focusFirstEntry();
}

void WindowDriver::State::focusFirstEntry() {
  // A control the window's set-up chose keeps the focus; a sheet's tab row
  // or a plain container that Qt focused on its own does not count.
  QWidget* focused = window_->focusWidget();
  if (focused != nullptr && window_->isAncestorOf(focused)) {
    switch (controlKind(owningControl(focused))) {
      case ControlKind::Other:
      case ControlKind::Tab:
      case ControlKind::Sheet:
      case ControlKind::Panel:
        break;
      default:
        return;
    }
  }
  if (QWidget* entry = firstEntry(window_)) entry->setFocus();
}

void WindowDriver::bringToFront() {
  if (!d_->window_) return;
  if (WindowDriver* child = State::hostedWindowOf(d_->thread_);
      child != nullptr && child != this && child->d_->window_) {
    if (auto* holder = qobject_cast<QMdiSubWindow*>(child->d_->window_->parentWidget());
        holder && holder->mdiArea()) {
      holder->mdiArea()->setActiveSubWindow(holder);
    }
  }
  if (State::hostedWindowOf(d_->thread_) != nullptr) State::showThreadInFront(d_->thread_);
  // A hosted window is shown by the frame's child window that holds it.
  QWidget* shown =
      d_->hosted_ && d_->window_->parentWidget() ? d_->window_->parentWidget() : d_->window_.data();
  // Restored as it was before it was minimised (a maximised frame stays so).
  if (shown->isMinimized()) {
    shown->setWindowState(shown->windowState() & ~Qt::WindowMinimized);
    shown->show();
  }
  // A window its own code hid stays hidden.
  if (shown->isHidden()) return;
  if (auto* holder = qobject_cast<QMdiSubWindow*>(shown); holder && holder->mdiArea()) {
    holder->mdiArea()->setActiveSubWindow(holder);
  }
  shown->raise();
  d_->activate();
  // The control the user left is where the work goes on: a window disabled
  // under another one lost its focus to the next control of the frame, and
  // activating it would give the focus to that one.
  if (d_->lastFocus_ && d_->lastFocus_->isEnabled() && d_->lastFocus_->isVisibleTo(d_->window_)) {
    d_->lastFocus_->setFocus(Qt::ActiveWindowFocusReason);
  }
}

void setChildHost(ThreadNumber hostThread, ChildHost host) {
  childHost() = {hostThread, std::move(host)};
}

void WindowDriver::bindControl(QWidget* c) {
  if (c == nullptr || d_->connections_ == nullptr || isInnerWidget(c)) return;
  guardPaste(c);
  if (auto* button = qobject_cast<QAbstractButton*>(c)) {
    QObject::connect(button, &QAbstractButton::clicked, d_->connections_,
                     [this, button] { post(event::Accepted, button); });
  } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
    // A value shown in a read-only box is read from its start.
    QObject::connect(edit, &QLineEdit::textChanged, d_->connections_,
                     [edit] { showTextFromItsStart(edit); });
    // Accepted on Enter, or on leaving the entry with a changed value.
    QObject::connect(edit, &QLineEdit::returnPressed, d_->connections_, [this, edit] {
      edit->setModified(false);
      post(event::Accepted, edit);
    });
    QObject::connect(edit, &QLineEdit::editingFinished, d_->connections_, [this, edit] {
      // A window of the thread opening over this one (it disables this
      // window, or takes the keyboard) is not a leaving: the change is taken
      // when the user leaves the entry, or by the window's own check at OK or
      // at closing, not once more behind that window's work (a closing
      // question's save that refused it already).
      if (!edit->isModified() || !edit->isEnabled() || !edit->window()->isActiveWindow()) return;
      edit->setModified(false);
      post(event::Accepted, edit);
    });
  } else if (auto* combo = qobject_cast<QComboBox*>(c)) {
    QObject::connect(combo, &QComboBox::activated, d_->connections_,
                     [this, combo] { post(event::Accepted, combo); });
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(c)) {
    QObject::connect(spin, &QAbstractSpinBox::editingFinished, d_->connections_,
                     [this, spin] { post(event::Accepted, spin); });
  } else if (auto* view = qobject_cast<QAbstractItemView*>(c)) {
    QObject::connect(view, &QAbstractItemView::activated, d_->connections_,
                     [this, view] { post(event::Accepted, view); });
    if (QItemSelectionModel* selection = view->selectionModel()) {
      // A view can go while the selection model it shared stays (a table's
      // header replaced by another): the event is for a view still there.
      QObject::connect(selection, &QItemSelectionModel::currentRowChanged, d_->connections_,
                       [this, alive = QPointer<QAbstractItemView>(view)] {
                         if (alive) post(event::NewSelection, alive);
                       });
    }
  }
}

QWidget* WindowDriver::findControl(std::string_view name) const {
  if (!d_->window_) return nullptr;
  const QString wanted = toQString(name);
  for (QWidget* child : d_->window_->findChildren<QWidget*>()) {
    if (child->objectName().compare(wanted, Qt::CaseInsensitive) == 0) return child;
  }
  return nullptr;
}

QWidget* WindowDriver::control(std::string_view name) const {
  QWidget* found = findControl(name);
  if (found != nullptr || !d_->window_) return found;
  // The program goes on with nothing, as it always has; the line and the
  // handler make the misspelt name visible.
  const std::string message = "WindowDriver::control: no control named \"" + std::string(name) +
                              "\"" +
                              (d_->procedure_.empty() ? "" : " in the window of " + d_->procedure_);
  debugOutput(message);
  if (const UnknownControlHandler& handler = unknownControlHandler()) handler(message);
  return nullptr;
}

void WindowDriver::post(int event, QWidget* control) { d_->enqueue({event, control, 0, 0}); }

bool WindowDriver::hasQueued(int event) const {
  return std::any_of(d_->queue_.begin(), d_->queue_.end(),
                     [event](const WindowEvent& e) { return e.event == event; });
}

void WindowDriver::alertKey(int key) { d_->alertKeys_.insert(key); }

void WindowDriver::setTimer(int hundredths) {
  if (d_->connections_ == nullptr) return;
  auto* timer = d_->connections_->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
  if (hundredths <= 0) {
    delete timer;
    return;
  }
  if (timer == nullptr) {
    timer = new QTimer(d_->connections_);
    QObject::connect(timer, &QTimer::timeout, d_->connections_, [this] { d_->onTimer(); });
  }
  timer->start(hundredths * 10);
}

WindowDriver* WindowDriver::topWindow(ThreadNumber thread) {
  const auto& windows = openList();
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if ((*it)->d_->thread_ == thread) return *it;
  }
  return nullptr;
}

std::vector<WindowDriver*> WindowDriver::openWindows() { return openList(); }

void setOpenCheck(OpenObserver check) { openCheck() = std::move(check); }

UnknownControlHandler setUnknownControlHandler(UnknownControlHandler handler) {
  return std::exchange(unknownControlHandler(), std::move(handler));
}

OpenObserver setOpenObserver(OpenObserver observer) {
  return std::exchange(openObserver(), std::move(observer));
}

void WindowDriver::State::enqueue(WindowEvent e) {
  if (!opened_ || killed_) return;
  queue_.push_back(std::move(e));
  wakeThread(thread_);
}

WindowEvent WindowDriver::State::nextEvent() {
  for (;;) {
    if (auto posted = takePostedEvent()) return {posted->event, nullptr, posted->control, 0};
    if (!queue_.empty()) {
      WindowEvent e = queue_.front();
      queue_.pop_front();
      return e;
    }
    suspendCurrentThread();
  }
}

void WindowDriver::State::onTimer() {
  // A tick is not queued behind another, nor while the thread's modal window
  // (or a native dialog) above this one runs: it is simply lost, as the
  // runtime's timer is.
  if (WindowDriver::topWindow(thread_) != &self || !window_->isEnabled() ||
      self.hasQueued(event::Timer))
    return;
  self.post(event::Timer);
}

bool WindowDriver::State::handleKey(int key) {
  if (alertKeys_.count(key) == 0 || !window_ || !window_->isEnabled()) return false;
  enqueue({event::AlertKey, nullptr, 0, key});
  return true;
}

void WindowDriver::State::requestClose() {
  if (!self.hasQueued(event::CloseWindow)) self.post(event::CloseWindow);
}

void WindowDriver::greyCloseCommand(bool greyed) {
  d_->closeGreyed_ = greyed;
  QWidget* window = d_->window_;
  if (window == nullptr) return;
  // A window manager that reads the hint draws no close box. Only the hint
  // changes, on the window as it is: setting a shown window's flags through
  // the widget hides it and shows it again at once, and the window manager
  // may take that withdrawal after the new map and leave the window
  // unmapped, never seen.
  Qt::WindowFlags flags = window->windowFlags();
  flags.setFlag(Qt::WindowCloseButtonHint, !greyed);
  window->overrideWindowFlags(flags);
  if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
}

bool WindowDriver::closeCommandGreyed() const { return d_->closeGreyed_; }

QWidget* WindowDriver::window() const { return d_->window_; }
const WindowEvent& WindowDriver::currentEvent() const { return d_->current_; }
bool WindowDriver::isOpen() const { return d_->opened_ && !d_->killed_; }
ThreadNumber WindowDriver::thread() const { return d_->thread_; }
bool WindowDriver::hosted() const { return d_->hosted_; }
bool WindowDriver::placedInFrame() const { return d_->show_.exposedOnce(); }
QPoint WindowDriver::placedAt() const { return d_->show_.placedAt(); }
bool WindowDriver::setAside() const { return d_->setAside_; }

}  // namespace rt
