#include "platform/ui/windows/event_loop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <functional>
#include <unordered_map>

#include "platform/base/cross_thread_posts.h"
#include "platform/base/current_event.h"
#include "platform/base/logical_threads.h"
#include "platform/base/outside_actions.h"
#include "platform/base/thread_timer.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/windows/message_box.h"
#include "platform/ui/windows/window.h"

namespace rt {
namespace {

int g_pending = 0;

// The waits of logical threads, each a timer of the loop's own, a wait of no
// time too: the loop fires every timer that is due and reads its input before
// a waiting thread resumes, so a long task that pauses between slices leaves
// the other windows answered at each pause. (A single shot of no time would
// be a posted call, run while the loop's own timers still wait their turn.)
class ThreadWaits : public QObject {
 public:
  using QObject::QObject;

  void add(int milliseconds, std::function<void()> fire) {
    const int id = startTimer(milliseconds);
    if (id == 0) {
      QTimer::singleShot(milliseconds, this, std::move(fire));
      return;
    }
    waits_.emplace(id, std::move(fire));
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    killTimer(event->timerId());
    const auto found = waits_.find(event->timerId());
    if (found == waits_.end()) return;
    const std::function<void()> fire = std::move(found->second);
    waits_.erase(found);
    fire();
  }

 private:
  std::unordered_map<int, std::function<void()>> waits_;
};

ThreadWaits& threadWaits() {
  static QPointer<ThreadWaits> waits;
  if (waits.isNull()) waits = new ThreadWaits(QCoreApplication::instance());
  return *waits;
}

}  // namespace

void installWindowLayer() {
  setDispatcher([](std::function<void()> call) {
    ++g_pending;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [call = std::move(call)] {
          --g_pending;
          call();
        },
        Qt::QueuedConnection);
  });
  // From another OS thread: a queued call is the one thread-safe way into the
  // loop (the dispatcher above counts on the GUI thread only).
  setCrossThreadNotifier([] {
    if (QCoreApplication* app = QCoreApplication::instance()) {
      QMetaObject::invokeMethod(
          app, [] { deliverCrossThreadPosts(); }, Qt::QueuedConnection);
    }
  });
  // A waiting thread's timer fires from the loop; the wake it gives is itself
  // posted, so the thread resumes outside the timer's callback.
  setTimerHook([](int milliseconds, std::function<void()> fire) {
    threadWaits().add(milliseconds, std::move(fire));
  });
  // A wait for another workstation's hold shows the busy pointer; a reader
  // on another OS thread leaves the pointer alone (only the GUI thread may).
  setWaitCursorHook([](bool busy) {
    if (QCoreApplication::instance() == nullptr ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
      return;
    }
    if (busy) {
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
      QApplication::restoreOverrideCursor();
    }
  });
  installMessageBoxes();
  // The desktop's beep, unless a sound was chosen already (tests count them).
  if (WarningSound previous = setWarningSound({})) {
    setWarningSound(std::move(previous));
  } else {
    setWarningSound([] { QApplication::beep(); });
  }
  // The event a thread handles is the one its innermost window took last.
  setCurrentEventSource([] {
    const WindowDriver* window = WindowDriver::topWindow(currentThreadNumber());
    return window != nullptr ? window->event() : 0;
  });
}

int pendingLoopCalls() { return g_pending; }

}  // namespace rt
