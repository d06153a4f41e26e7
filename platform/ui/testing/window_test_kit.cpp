/*
 * Lets a test body on the main context drive windows that run on logical threads. pumpOnce and
 * waitUntil turn the Qt event loop under a deadline, waitIdle drains posted events and pending
 * loop calls, and click sends a real mouse click. Checks added at startup are chained into one
 * open check, so every window that opens is put through the mnemonic and encoding checks in turn.
 * WindowScript, ScriptedMessages and PlacesKept install a hook when built and restore the previous
 * one, or clear it, when destroyed, so their lifetimes must nest. ButtonsWindow and
 * showMessagesMovingEach are built on these.
 */
#include "platform/ui/testing/window_test_kit.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <optional>

#include "platform/base/cp1252.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/ui/windows/event_loop.h"
#include "platform/ui/windows/mnemonics.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_hooks.h"
#include "platform/ui/windows/window_placement.h"

namespace rt::testing {
namespace {

// The windows on screen, to tell what a wait that timed out was held by.
std::string shownWindows() {
  std::string out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    out += "\n  " + std::string(w->metaObject()->className()) + " \"" +
           w->windowTitle().toStdString() + "\"";
  }
  // With no visible window the failure reads "windows shown: none".
  return out.empty() ? " none" : out;
}

// The checks every window is put to when it opens, in the order installed.
std::vector<OpenObserver>& openChecks() {
  // A function-local static is built on first use, so checks can be added from main before any
  // test runs.
  static std::vector<OpenObserver> checks;
  return checks;
}

void addOpenCheck(OpenObserver check) {
  // Only the first check installs the single open check that walks the list; later ones are only
  // appended, so each window runs every check in the order added.
  if (openChecks().empty()) {
    setOpenCheck([](WindowDriver& w) {
      for (const OpenObserver& c : openChecks()) c(w);
    });
  }
  openChecks().push_back(std::move(check));
}

// What a person reads of a window: its title and its controls' captions.
std::vector<QString> textsOf(const QWidget* window) {
  std::vector<QString> texts{window->windowTitle()};
  // findChildren searches at every depth; each widget may add several texts (a button adds its
  // caption and its tooltip), and empty tooltips are pushed too.
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (const auto* label = qobject_cast<const QLabel*>(w)) texts.push_back(label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
      texts.push_back(button->text());
    if (const auto* box = qobject_cast<const QGroupBox*>(w)) texts.push_back(box->title());
    if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
      for (int i = 0; i < tabs->count(); ++i) texts.push_back(tabs->tabText(i));
    }
    // headerData needs a model, so a header without one adds nothing.
    if (const auto* header = qobject_cast<const QHeaderView*>(w); header && header->model()) {
      for (int i = 0; i < header->count(); ++i)
        texts.push_back(header->model()->headerData(i, header->orientation()).toString());
    }
    texts.push_back(w->toolTip());
    for (const QAction* action : w->actions()) texts.push_back(action->text());
  }
  return texts;
}

// Set by checkEncodingOfEveryWindow; ScriptedMessages reads it on each message, so it also covers
// handlers built before the flag was set.
bool encodingChecked = false;

void checkEncodingOf(std::string_view where, const std::vector<QString>& texts) {
  for (const QString& text : texts) {
    const qsizetype at = misencodedAt(text);
    // One failure per text, naming only its first misencoded position.
    if (at >= 0) {
      ADD_FAILURE() << where << " shows text in the wrong encoding at character " << at << ": \""
                    << text.toStdString() << "\"";
    }
  }
}

}  // namespace

void pumpOnce() {
  // The 20 ms single-shot timer wakes the blocking wait below even when nothing else happens, so
  // each call returns within about a heartbeat; the timer dies on return.
  QTimer heartbeat;
  heartbeat.setSingleShot(true);
  heartbeat.start(20);
  // Widgets queued for deletion are deleted on every round, before the wait.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QAbstractEventDispatcher::instance()->processEvents(QEventLoop::WaitForMoreEvents);
}

bool waitUntil(const std::function<bool()>& done, std::string_view what,
               std::chrono::milliseconds limit) {
  // A call from a logical thread fails at once; only the main context pumps the loop.
  if (onLogicalThread()) {
    ADD_FAILURE() << "waitUntil runs on the test's main context";
    return false;
  }
  const Deadline deadline(limit);
  // done is asked before the deadline, so a condition that already holds returns true even with a
  // zero limit.
  while (!done()) {
    if (deadline.passed()) {
      ADD_FAILURE() << "timed out after " << deadline.bound().count() << " ms waiting for " << what
                    << "; windows shown:" << shownWindows();
      return false;
    }
    pumpOnce();
  }
  return true;
}

void waitIdle(std::chrono::milliseconds limit) {
  const Deadline deadline(limit);
  for (;;) {
    // processEvents with AllEvents does not block, so this loop polls rather than waits.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // runPendingCalls is reached only when no loop call is pending (the && stops early), and the
    // round counts as idle only if it ran nothing.
    if (pendingLoopCalls() == 0 && runPendingCalls() == 0) {
      // Calls just run may have queued deletions, and those deletions may post new calls, so both
      // are checked once more before returning.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (pendingLoopCalls() == 0) return;
    }
    if (deadline.passed()) {
      ADD_FAILURE() << "the event loop did not become idle in " << deadline.bound().count()
                    << " ms";
      return;
    }
  }
}

bool runOnThread(std::function<void()> body, std::chrono::milliseconds limit) {
  bool ended = false;
  start([&ended, body = std::move(body)] {
    // The flag is set in a destructor, so ended becomes true however body leaves, by return or by
    // exception.
    struct Mark {
      bool* ended;
      ~Mark() { *ended = true; }
    } mark{&ended};
    body();
  });
  return waitUntil([&] { return ended; }, "the logical thread to end", limit);
}

bool click(WindowDriver& window, std::string_view control) {
  QWidget* w = window.findControl(control);  // a failure of its own below
  if (w == nullptr) {
    ADD_FAILURE() << "no control " << control;
    return false;
  }
  // A control that is both hidden and disabled is reported as hidden.
  if (!w->isVisible() || !w->isEnabled()) {
    ADD_FAILURE() << "control " << control << " is " << (w->isVisible() ? "disabled" : "hidden");
    return false;
  }
  // The click lands at the centre of the control, in its own coordinates.
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  return true;
}

WindowScript::WindowScript() {
  // The previous observer is kept only to be restored; it is not called while the script lives.
  previous_ = setOpenObserver([this](WindowDriver& w) {
    const std::string title = fromQString(w.window()->windowTitle());
    for (Step& step : steps_) {
      // The first unfinished step with a matching title wins, and it is marked done before its
      // action runs, so a window with the same title opened from inside the action goes to the
      // next step.
      if (!step.done && step.title == title) {
        step.done = true;
        step.action(w);
        return;
      }
    }
  });
}

// Restoring the previous observer means scripts must be destroyed in the reverse order of their
// creation.
WindowScript::~WindowScript() { setOpenObserver(previous_); }

void failOnUnknownControlNames() {
  setUnknownControlHandler([](const std::string& message) { ADD_FAILURE() << message; });
}

void checkMnemonicsOfEveryWindow() {
  addOpenCheck([](WindowDriver& w) {
    std::map<QChar, int> count;
    for (const MarkedControl& m : markedControls(w.window())) {
      // The failure fires only when a letter's count reaches exactly 2, so three controls marking
      // "A" give one failure.
      if (++count[m.letter] == 2) {
        ADD_FAILURE() << "two controls of \"" << fromQString(w.window()->windowTitle())
                      << "\" mark the letter " << QString(m.letter).toStdString();
      }
    }
  });
}

qsizetype misencodedAt(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    // U+FFFD is what a CP1252 byte becomes when read as UTF-8.
    if (c == 0xFFFD) return i;
    // For "é" (UTF-8 C3 A9) read as CP1252 the text holds "Ã©": Ã is U+00C3 and © maps to 0xA9,
    // inside 0x80-0xBF, so Ã's index is returned; a trailing Ã with nothing after it is never
    // flagged.
    if ((c == 0xC3 || c == 0xC2) && i + 1 < text.size()) {
      const int next = codePointToCp1252(text[i + 1].unicode());
      if (next >= 0x80 && next <= 0xBF) return i;
    }
  }
  return -1;
}

void checkEncodingOfEveryWindow() {
  // The flag is set before the check is added, so messages are checked from this point on as well.
  encodingChecked = true;
  addOpenCheck([](WindowDriver& w) {
    checkEncodingOf("window \"" + w.window()->windowTitle().toStdString() + "\"",
                    textsOf(w.window()));
  });
}

WindowScript& WindowScript::on(std::string title, std::function<void(WindowDriver&)> action) {
  // Two steps with the same title run on the first and second openings of that title, in the order
  // added.
  steps_.push_back({std::move(title), std::move(action)});
  return *this;
}

int WindowScript::pending() const {
  int count = 0;
  for (const Step& step : steps_) count += step.done ? 0 : 1;
  return count;
}

ScriptedMessages::ScriptedMessages(std::vector<int> answers) : answers_(std::move(answers)) {
  previous_ = setMessageHandler([this](const MessageRequest& request) {
    // The index is taken before the push, so with answers {1} the first message gets 1 and the
    // second gets defaultAnswer.
    const std::size_t index = asked_.size();
    asked_.push_back(request);
    if (encodingChecked) {
      checkEncodingOf("message \"" + cp1252ToUtf8(request.caption.cp1252()) + "\"",
                      {toQString(request.text.cp1252()), toQString(request.caption.cp1252()),
                       toQString(request.labels.cp1252())});
    }
    return index < answers_.size() ? answers_[index] : defaultAnswer(request);
  });
}

ScriptedMessages::~ScriptedMessages() { setMessageHandler(previous_); }

Watchdog::Watchdog(std::chrono::milliseconds limit) {
  limit = scaled(limit);
  // The timer has no parent and is deleted in the destructor, so its callback, which captures
  // this, cannot fire after the Watchdog has gone; it is held as void* to keep QTimer out of the
  // header.
  auto* timer = new QTimer;
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, [this, limit] {
    fired_ = true;
    ADD_FAILURE() << "watchdog: the test ran longer than " << limit.count() << " ms";
    // Fibers are switched from calls posted to the loop, not from a Qt callback.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { endAllThreads(); }, Qt::QueuedConnection);
  });
  timer->start(static_cast<int>(limit.count()));
  timer_ = timer;
}

Watchdog::~Watchdog() { delete static_cast<QTimer*>(timer_); }

QMdiArea* hostWindowsIn(QMainWindow& frame) {
  // The area is owned by frame while the host lambda keeps a raw pointer to it, so the host must
  // be removed before frame is destroyed.
  auto* area = new QMdiArea(&frame);
  frame.setCentralWidget(area);
  frame.resize(1000, 700);
  frame.show();
  constexpr ThreadNumber kFrameThread = 0x7fff;  // no logical thread of the test's
  setChildHost(kFrameThread, [area](QWidget* w) {
    area->addSubWindow(w);
    return true;
  });
  return area;
}

ButtonsWindow::ButtonsWindow(std::string title, std::vector<const char*> names, Qt::WindowType type)
    : title_(std::move(title)), names_(std::move(names)), type_(type) {}

int ButtonsWindow::Init() {
  auto* w = new QWidget(nullptr, type_);
  w->setWindowTitle(toQString(title_));
  auto* layout = new QVBoxLayout(w);
  for (const char* name : names_) {
    // The caption drops the name's first character ("?OK" shows "OK") while the object name keeps
    // it whole, so controls are looked up by the full name.
    auto* b = new QPushButton(QString::fromLatin1(name).mid(1), w);
    b->setObjectName(name);
    layout->addWidget(b);
  }
  Open(w);
  return level::Benign;
}

int ButtonsWindow::TakeAccepted() {
  // A null field() marks an accepted event that came without a control; such events only raise
  // relayed.
  if (field() == nullptr) {
    ++relayed;
    return level::Benign;
  }
  ++presses;
  if (pressed) pressed(fromQString(field()->objectName()));
  return level::Benign;
}

PlacesKept::PlacesKept() {
  // Lookups by procedure name give nullopt for a procedure never stored; a second store for the
  // same name overwrites the first.
  setPositionStore({[this](const std::string& procedure) -> std::optional<QPoint> {
                      const auto it = stored_.find(procedure);
                      if (it == stored_.end()) return std::nullopt;
                      return it->second;
                    },
                    [this](const std::string& procedure, QPoint at) { stored_[procedure] = at; }});
}

// The store is cleared, not restored, so a PlacesKept must not outlive another one made after it.
PlacesKept::~PlacesKept() { setPositionStore({}); }

MessagesSeen showMessagesMovingEach(int count, std::string_view ok) {
  MessagesSeen seen;
  PlacesKept places;
  for (int i = 0; i < count; ++i) {
    WindowDriver* shown = nullptr;
    bool answered = false;
    // A fresh script per message catches the message window by its caption and restores the
    // observer at the end of the iteration.
    WindowScript script;
    script.on("Inicio", [&](WindowDriver& w) { shown = &w; });
    start([&] {
      ProcedureScope scope("Arranque");
      MessageRequest request;
      // i is captured by reference and read on the thread; for i = 0 the text is "Mensaje 1".
      request.text = "Mensaje " + std::to_string(i + 1);
      request.caption = "Inicio";
      request.icon = MessageIcon::Error;
      showMessage(request);
      answered = true;
    });
    // The thread is ended before what it refers to goes.
    if (!waitUntil([&] { return shown != nullptr && shown->placedInFrame(); },
                   "the message on the screen")) {
      endAllThreads();
      break;
    }
    QWidget* window = shown->window();
    const QRect area = availableArea(window);
    // For example a frame centred at (683, 400) in an area centred at (683, 384) records (0, 16).
    seen.offCentre.push_back(window->frameGeometry().center() - area.center());
    seen.whole.push_back(area.contains(window->frameGeometry()));
    // The window is moved to 10 px right and 40 px down from the area's top left, standing in for
    // the user's drag, before its place can be stored.
    window->setGeometry(QRect(area.topLeft() + QPoint(10, 40), window->size()));
    if (!click(*shown, ok) || !waitUntil([&] { return answered; }, "the answer")) {
      endAllThreads();
      break;
    }
  }
  // The stored places are copied while places is still alive; its destructor clears the store on
  // return.
  seen.stored = places.stored();
  return seen;
}

}  // namespace rt::testing
