// Under a real X server with a window manager, the program started afresh
// (a new data folder, nothing stored) opens every window a person opens from
// its menus whole on the screen: the first start's notice and settings, the
// frame, every list's record form (Agregar), what its "..." and date buttons
// open (lookups and their forms, calendars, the toolkit's file chooser), the
// windows of the other menu commands and tool buttons (letters, notes,
// backup, file manager, history, support, printer), a listing's preview and
// its e-mail window, the birthday and export windows, the schedule-sheet and
// attachment forms, the closing and delete questions; and again after a
// second start that finds the places the first one stored. Each window must
// end mapped, in front, whole within the screen's available area with its
// title bar, with its buttons in view, and reopen where it was closed.
//
// The X-server step of the test command (scripts/x-tests.sh) runs it on every
// screen size and font it knows, several first starts each; by hand:
//   QT_QPA_PLATFORM=xcb DISPLAY=:1 build/app/app_screen_tests
// with openbox running on that display (VARNETA_X_FONT_SIZE=16 for the large
// font). Without a window manager it skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/all_procedures.h"
#include "core/frame/command_line.h"
#include "core/frame/message_window.h"
#include "core/frame/program_startup.h"
#include "platform/base/logical_threads.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/base/testing/test_environment.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/mnemonics.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_placement.h"

namespace {

using namespace std::chrono_literals;
using rt::WindowDriver;

// The menu commands that open a list, as the frame names them.
const char* const kListCommands[] = {
    "?SOPORTEESPECIALIDADES",
    "?COBERTURASMEDICAS",
    "?ITEM1",  // tipos de consulta
    "?ITEM2",  // ocupaciones
    "?ITEM3",  // feriados
    "?EDICIÓNEXAMINARPROVINCIAS",
    "?EDICIÓNBASESDEDATOSEXAMINARLOCALIDADES",
    "?ITEM4",  // definiciones de macros
    "?ITEM5",  // notas con macros
    "?USUARIOS",
    "?OPERACIONESEXAMINARPACIENTES",
    "?OPERACIONESCONSULTAS",
    "?SOPORTEMÉDICOS",
    "?OPERACIONESTURNOS",
    "?OPERACIONESMENU6ITEM21",  // agenda de direcciones
    "?OPERACIONESAGENDA",       // recordatorio
    "?OPERACIONESTEMAS",
};

std::string describe(const QRect& r) {
  return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
         std::to_string(r.x()) + "+" + std::to_string(r.y());
}

std::string titleOf(const WindowDriver& w) {
  return w.window() != nullptr ? rt::fromQString(w.window()->windowTitle()) : std::string();
}

// The open windows of the program, oldest first.
std::set<WindowDriver*> openNow() {
  std::set<WindowDriver*> open;
  for (WindowDriver* w : WindowDriver::openWindows())
    if (w->isOpen() && w->window() != nullptr) open.insert(w);
  return open;
}

// A window opened since `before`, the newest; null when none.
WindowDriver* openedSince(const std::set<WindowDriver*>& before) {
  WindowDriver* found = nullptr;
  for (WindowDriver* w : WindowDriver::openWindows())
    if (w->isOpen() && w->window() != nullptr && before.count(w) == 0) found = w;
  return found;
}

// The newest window opened since `before` whose title starts with `title`.
WindowDriver* openedSince(const std::set<WindowDriver*>& before, const std::string& title) {
  WindowDriver* found = nullptr;
  for (WindowDriver* w : WindowDriver::openWindows())
    if (w->isOpen() && w->window() != nullptr && before.count(w) == 0 &&
        w->window()->windowTitle().startsWith(QString::fromUtf8(title)))
      found = w;
  return found;
}

WindowDriver* waitForWindowSince(const std::set<WindowDriver*>& before, const std::string& what,
                                 std::chrono::milliseconds limit = 10s) {
  WindowDriver* w = nullptr;
  rt::testing::waitUntil([&] { return (w = openedSince(before)) != nullptr; }, what, limit);
  return w;
}

// Pumps the event loop until `done` holds or `limit` passes, without failing:
// for a window that may rightly not open.
bool openedWithin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const rt::testing::Deadline deadline(limit);
  while (!done()) {
    if (deadline.passed()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// The first button of the window whose name starts with `prefix` ("?INSERT").
QAbstractButton* buttonNamed(QWidget* window, const QString& prefix) {
  for (auto* b : window->findChildren<QAbstractButton*>())
    if (b->objectName().startsWith(prefix, Qt::CaseInsensitive) && b->isVisible()) return b;
  return nullptr;
}

// Whether the widget lies in a part of the window that scrolls (its place
// there is reached by scrolling, not seen at once).
bool inScrolledPart(const QWidget* widget, const QWidget* window) {
  for (const QWidget* w = widget->parentWidget(); w != nullptr && w != window;
       w = w->parentWidget()) {
    if (qobject_cast<const QAbstractScrollArea*>(w) != nullptr) return true;
  }
  return false;
}

// Whether the widget is a window the program's window layer drives.
bool isProgramWindow(const QWidget* widget) {
  for (WindowDriver* w : WindowDriver::openWindows())
    if (w->window() == widget) return true;
  return false;
}

// The action or the visible button of the window named `name` (a button's
// name may carry a number: "?INSERT" finds "?INSERT:6"), used as a person
// uses it; false when the window has none.
bool use(QWidget* window, const QString& name) {
  for (QAction* a : window->findChildren<QAction*>()) {
    if (a->objectName().compare(name, Qt::CaseInsensitive) == 0 && a->isEnabled()) {
      a->trigger();
      return true;
    }
  }
  if (QAbstractButton* b = buttonNamed(window, name); b != nullptr && b->isEnabled()) {
    b->click();
    return true;
  }
  return false;
}

// A step of a person's way through the windows: what they do in the
// window in front, and how the window that opens is titled (its start; ""
// takes the first window that opens); or the window in front closes and
// the one below it is in front again; or the window in front stays so; or
// the window in front (a message a window's set-up shows) closes and the
// window titled `opens`, held back by it, comes to the front.
struct Step {
  enum Then { Opens, Closes, Stays, Reveals };
  std::string does;
  std::function<bool(WindowDriver& front)> act;
  std::string opens;
  Then then = Opens;
};

Step press(const char* name, std::string opens = {}) {
  return {name, [name](WindowDriver& w) { return use(w.window(), QString::fromUtf8(name)); },
          std::move(opens)};
}

// A button on a page of the window's tabs.
Step pressOnPage(const char* tabs, int page, const char* name, std::string opens = {}) {
  return {name,
          [=](WindowDriver& w) {
            auto* sheet = w.window()->findChild<QTabWidget*>(tabs);
            if (sheet == nullptr) return false;
            sheet->setCurrentIndex(page);
            return use(w.window(), name);
          },
          std::move(opens)};
}

// Types into the window's first entry and asks it to close: its question.
Step changeAndClose() {
  return {"a change, then close",
          [](WindowDriver& w) {
            auto* entry = qobject_cast<QLineEdit*>(rt::firstEntry(w.window()));
            if (entry == nullptr) return false;
            entry->setFocus();
            entry->setText("Cambio");
            entry->setModified(true);
            w.post(rt::event::CloseWindow);
            return true;
          },
          {}};
}

// Types into the window's first entry and presses OK: the record is kept.
Step fillAndOk(const char* text) {
  return {"filled, then OK",
          [text](WindowDriver& w) {
            auto* entry = qobject_cast<QLineEdit*>(rt::firstEntry(w.window()));
            if (entry == nullptr) return false;
            entry->setFocus();
            entry->setText(text);
            entry->setModified(true);
            return use(w.window(), "?OK");
          },
          {},
          Step::Closes};
}

// The message in front answered with its default button.
Step answer(std::string reveals) {
  return {"answered", [](WindowDriver& w) { return use(w.window(), "?BUTTON1"); },
          std::move(reveals), Step::Reveals};
}

// The frame's listing mode moved on `presses` times (automatic, normal,
// e-mail, PDF, and round again).
Step listingModeOnBy(int presses) {
  return {"listing mode",
          [presses](WindowDriver&) {
            QWidget* frame = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
              if (w->objectName() == "Main") frame = w;
            for (int i = 0; i < presses; ++i)
              if (frame == nullptr || !use(frame, "?TIPOLISTADO")) return false;
            return true;
          },
          {},
          Step::Stays};
}

// The listing's destination chosen (and its address typed), then OK.
Step listingTo(const char* destination, const char* address, std::string opens) {
  return {std::string("listing to ") + destination,
          [=](WindowDriver& w) {
            auto* box = w.window()->findChild<QComboBox*>("?GLO:TIPOLISTADO");
            auto* mail = w.window()->findChild<QLineEdit*>("?GLO:MAILLISTADO");
            if (box == nullptr || mail == nullptr) return false;
            box->setCurrentIndex(box->findData(QString::fromUtf8(destination)));
            emit box->activated(box->currentIndex());
            mail->setText(address);
            return use(w.window(), "?OKBUTTON");
          },
          std::move(opens)};
}

// The ways to the windows a person opens other than a list and its form,
// from the frame.
struct Way {
  const char* what;
  std::vector<Step> steps;
};

const std::vector<Way>& otherWays() {
  static const std::vector<Way> ways = {
      {"letter from a note with macros", {press("?ITEM6")}},
      {"notes", {press("?OPERACIONESNOTAS"), press("?INSERT")}},
      {"backup", {press("?GENERALITEM34")}},
      {"file manager", {press("?ADMINISTRADORARCHIVOS")}},
      {"history of changes", {press("?GENERALITEM38")}},
      {"support", {press("?BUTTON23", "Campos necesarios"), answer("Envío de Email a Tolvane")}},
      {"printer", {press("?PRINTSETUP")}},
      {"preview of a listing",
       {press("?OPERACIONESEXAMINARPACIENTES"), press("?INSERT"), fillAndOk("Paciente de Prueba"),
        press("?LISTADOFILTRADO", "Vista previa")}},
      {"listing by e-mail",
       {listingModeOnBy(2), press("?OPERACIONESEXAMINARPACIENTES"),
        press("?LISTADOFILTRADO", "Parámetros"),
        listingTo("M", "consultorio@example.com", "Campos necesarios"), answer("Envío de Email"),
        listingModeOnBy(2)}},
      {"birthdays", {press("?OPERACIONESEXAMINARPACIENTES"), press("?LISTADOCUMPLEANOS")}},
      {"export", {press("?OPERACIONESEXAMINARPACIENTES"), press("?EXPORT")}},
      {"schedule sheet",
       {press("?SOPORTEMÉDICOS"), press("?INSERT"), pressOnPage("?CurrentTab", 1, "?Insert")}},
      {"attachment", {press("?OPERACIONESCONSULTAS"), press("?INSERT"), press("?INSERT:ADJ")}},
      {"closing question of a changed form",
       {press("?SOPORTEESPECIALIDADES"), press("?INSERT"), changeAndClose()}},
      {"delete confirmation",
       {press("?SOPORTEESPECIALIDADES"), press("?INSERT"), fillAndOk("Clinica General"),
        press("?DELETE")}},
  };
  return ways;
}

// The names of the window's buttons that lie outside `view` (the window, or
// the frame's child window that holds it), but for those in a part that
// scrolls; empty when none.
std::string buttonsOutOfView(QWidget* w, QWidget* view) {
  std::string cut;
  for (auto* b : w->findChildren<QPushButton*>()) {
    if (!b->isVisible() || inScrolledPart(b, w)) continue;
    const QRect shown(b->mapTo(view, QPoint(0, 0)), b->size());
    if (!view->rect().contains(shown)) cut += " " + rt::fromQString(b->objectName());
  }
  return cut;
}

class FirstStartWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = rt::testing::windowManagedX();
    if (x_ == nullptr)
      GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb) with a window manager";
    const char* configuration = std::getenv("VARNETA_X_CONFIGURATION");
    configuration_ = configuration != nullptr ? configuration : "by-hand";
    // The configuration's font, as a person sets it before the first start.
    if (const char* size = std::getenv("VARNETA_X_FONT_SIZE"); size != nullptr && *size != '\0')
      std::ofstream("varneta.INI") << "[AnyFont]\nFontSize=" << size << "\n";
    app::registerAllProcedures();
    // A name of its own: the copies of the other configurations run at
    // the same time.
    core::setCommandLine({"varneta-primer-inicio-" + std::to_string(getpid())});
    core::keepWindowPositions();
    core::installThreadRoutines();
    core::ProcessInit();
    core::ProcessFilesBind();
    core::installMessageWindow();
  }

  void TearDown() override {
    if (x_ == nullptr) return;
    rt::endAllThreads();
    rt::testing::waitIdle();
    core::removeThreadRoutines();
  }

  // Starts the program as thread 1; the frame once it is open.
  WindowDriver* startProgram(const std::string& start) {
    ended_ = false;
    rt::startMainThread([this] {
      core::MainProgram();
      ended_ = true;
    });
    WindowDriver* frame = nullptr;
    rt::testing::waitUntil(
        [&] {
          for (WindowDriver* w : WindowDriver::openWindows())
            if (w->window() != nullptr && w->window()->objectName() == "Main") frame = w;
          return frame != nullptr;
        },
        start + ": the frame");
    return frame;
  }

  void endProgram(WindowDriver& frame, const std::string& start) {
    frame.post(rt::event::CloseWindow);
    ASSERT_TRUE(
        rt::testing::waitUntil([&] { return ended_; }, start + ": the program to end", 20s));
  }

  // The window ends mapped, in front, whole within the screen's available
  // area with its frame (its title bar included) and its buttons in view.
  // Returns where its client area stands.
  QPoint expectWhole(WindowDriver& driver, const std::string& what) {
    if (driver.hosted()) return expectWholeInFrame(driver, what);
    if (!rt::testing::waitUntilPlaced(x_, driver, what)) return {-1, -1};
    return expectWholeWindow(driver.window(), what);
  }

  // The same for any top-level window of the program, once the X server
  // maps it and keeps it in one place (read from the X server, whatever Qt
  // believes).
  QPoint expectWholeWindow(QWidget* w, const std::string& what) {
    if (!rt::testing::waitUntilStill(x_, w, what)) return {-1, -1};
    EXPECT_TRUE(
        rt::testing::waitUntil([&] { return rt::testing::seen(x_, w); }, what + " in front", 5s));
    const QRect frame = rt::testing::framePlace(x_, w);
    const QRect area = rt::availableArea(w);
    const bool whole = area.contains(frame);
    EXPECT_TRUE(whole) << what << ": frame " << describe(frame) << " on an available area of "
                       << describe(area);
    const std::string cut = buttonsOutOfView(w, w);
    EXPECT_TRUE(cut.empty()) << what << ": buttons out of view:" << cut;
    std::printf("[ place ] %s %s | %s | %s\n", configuration_.c_str(), what.c_str(),
                describe(frame).c_str(), whole && cut.empty() ? "whole" : "OFF");
    std::fflush(stdout);
    return rt::testing::clientPlace(x_, w);
  }

  // A window the frame holds lies whole inside the frame's client area.
  QPoint expectWholeInFrame(WindowDriver& driver, const std::string& what) {
    QWidget* w = driver.window();
    QWidget* holder = w->parentWidget();
    QWidget* client = holder != nullptr ? holder->parentWidget() : nullptr;
    if (client == nullptr) {
      ADD_FAILURE() << what << ": hosted without a frame";
      return {-1, -1};
    }
    const QRect shown(holder->pos(), holder->size());
    const bool whole = QRect(QPoint(0, 0), client->size()).contains(shown);
    EXPECT_TRUE(whole) << what << ": " << describe(shown) << " in a client area of "
                       << client->width() << "x" << client->height();
    const std::string cut = buttonsOutOfView(w, holder);
    EXPECT_TRUE(cut.empty()) << what << ": buttons out of view:" << cut;
    std::printf("[ place ] %s %s | in the frame %s | %s\n", configuration_.c_str(), what.c_str(),
                describe(shown).c_str(), whole && cut.empty() ? "whole" : "OFF");
    std::fflush(stdout);
    return shown.topLeft();
  }

  // Closes a window of the program and waits until it is gone.
  void closeWindow(WindowDriver& driver, const std::string& what) {
    const QPointer<QWidget> window = driver.window();
    driver.post(rt::event::CloseWindow);
    ASSERT_TRUE(rt::testing::waitUntil([&] { return !window || !window->isVisible(); },
                                       what + " to close"));
  }

  // The notice of a first start, answered with its default button, and the
  // settings window it opens, closed.
  void firstStartWindows(const std::string& start) {
    WindowDriver* notice = waitForWindowSince({}, start + ": the first start's notice");
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(dynamic_cast<core::MessageWindow*>(notice), nullptr) << titleOf(*notice);
    expectWhole(*notice, start + " message: " + titleOf(*notice));
    const QPointer<QWidget> noticeWindow = notice->window();
    const std::set<WindowDriver*> before = openNow();
    ASSERT_TRUE(rt::testing::click(*notice, "?BUTTON1"));
    ASSERT_TRUE(rt::testing::waitUntil([&] { return !noticeWindow || !noticeWindow->isVisible(); },
                                       "the notice to close"));
    WindowDriver* settings = waitForWindowSince(before, start + ": the settings");
    ASSERT_NE(settings, nullptr);
    expectWhole(*settings, start + " settings: " + titleOf(*settings));
    lookupsOf(*settings, start);
    closeWindow(*settings, "the settings");
  }

  // Opens the list of a menu command, its record form twice (it must reopen
  // where it was closed), the lookups of the form, and a closing question.
  void listAndForm(WindowDriver& frame, const char* command, const std::string& start) {
    SCOPED_TRACE(command);
    auto* main = static_cast<QMainWindow*>(frame.window());
    QAction* item = nullptr;
    for (QAction* a : main->findChildren<QAction*>())
      if (a->objectName() == QString::fromUtf8(command)) item = a;
    ASSERT_NE(item, nullptr) << command;
    std::set<WindowDriver*> before = openNow();
    item->trigger();
    WindowDriver* list = waitForWindowSince(before, start + ": the list of " + command);
    ASSERT_NE(list, nullptr);
    const std::string name = titleOf(*list);
    expectWhole(*list, start + " list: " + name);
    lookupsOf(*list, start);
    QAbstractButton* add = nullptr;
    rt::testing::waitUntil(
        [&] { return (add = buttonNamed(list->window(), "?INSERT")) != nullptr; },
        name + ": Agregar", 2s);
    if (add != nullptr) {
      QPoint first;
      for (int opening = 0; opening < 2; ++opening) {
        before = openNow();
        add->click();
        // A list whose Agregar needs a record chosen first (the planner
        // without physicians) opens no form.
        WindowDriver* form = nullptr;
        if (!openedWithin([&] { return (form = openedSince(before)) != nullptr; }, 3s)) {
          std::printf("[ place ] %s %s %s: Agregar opens no window\n", configuration_.c_str(),
                      start.c_str(), name.c_str());
          break;
        }
        const std::string what = start + " form: " + titleOf(*form);
        const QPoint at = expectWhole(*form, what);
        if (opening == 0) {
          first = at;
          lookupsOf(*form, start);
        } else {
          EXPECT_EQ(std::pair(at.x(), at.y()), std::pair(first.x(), first.y()))
              << what << " reopened elsewhere";
        }
        closeWindow(*form, what);
      }
    }
    closeWindow(*list, name);
  }

  // Every "..." button of the form, and its date buttons: the lookups and
  // calendars they open are windows of the program, and so is the file
  // chooser (the toolkit's own dialog, never the desktop's).
  void lookupsOf(WindowDriver& form, const std::string& start) {
    std::vector<QPointer<QAbstractButton>> buttons;
    for (auto* b : form.window()->findChildren<QAbstractButton*>()) {
      if ((b->text() == "..." || b->objectName().contains("CALEND", Qt::CaseInsensitive)) &&
          b->isVisible() && b->isEnabled())
        buttons.emplace_back(b);
    }
    for (const QPointer<QAbstractButton>& b : buttons) {
      if (!b || !b->isVisible()) continue;
      const std::string from =
          " from " + titleOf(form) + " (" + rt::fromQString(b->objectName()) + ")";
      const std::set<WindowDriver*> before = openNow();
      bool chooserSeen = false;
      ToolkitDialogCheck chooser(*this, start + " dialog" + from, chooserSeen);
      b->click();
      WindowDriver* lookup = nullptr;
      if (!openedWithin([&] { return chooserSeen || (lookup = openedSince(before)) != nullptr; },
                        3s)) {
        ADD_FAILURE() << start << from << ": opens no window";
        continue;
      }
      if (lookup == nullptr) continue;  // the file chooser, checked and left
      const std::string what = start + " lookup: " + titleOf(*lookup) + from;
      expectWhole(*lookup, what);
      // A lookup's list adds what the user looked for and did not find.
      const std::set<WindowDriver*> listed = openNow();
      if (use(lookup->window(), "?INSERT")) {
        WindowDriver* form = nullptr;
        if (openedWithin([&] { return (form = openedSince(listed)) != nullptr; }, 3s)) {
          const std::string added = start + " form: " + titleOf(*form) + " from " + what;
          expectWhole(*form, added);
          closeWindow(*form, added);
        }
      }
      closeWindow(*lookup, what);
    }
  }

  // While alive, a dialog of the toolkit that opens (a file chooser, the
  // printer's; it runs its own loop, in which the test waits) is checked as
  // every window is, and left with Cancelar.
  class ToolkitDialogCheck {
   public:
    ToolkitDialogCheck(FirstStartWindows& test, std::string what, bool& seen)
        : test_(test), what_(std::move(what)), seen_(seen) {
      timer_.setInterval(20);
      QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
      timer_.start();
    }

   private:
    void look() {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (dialog == nullptr || !dialog->isVisible() || isProgramWindow(dialog)) continue;
        timer_.stop();
        test_.expectWholeWindow(dialog, what_ + ": " + rt::fromQString(dialog->windowTitle()));
        dialog->reject();
        seen_ = true;
        return;
      }
    }

    FirstStartWindows& test_;
    std::string what_;
    bool& seen_;
    QTimer timer_;
  };

  // The window a message holds back while its set-up asks is either not
  // shown yet, or shown whole behind the message.
  void expectHeldBackUnseenOrWhole(const std::set<WindowDriver*>& before,
                                   const std::vector<WindowDriver*>& shown, const Step& step,
                                   const std::string& doing) {
    std::set<WindowDriver*> since = before;
    since.insert(shown.begin(), shown.end());
    WindowDriver* held = openedSince(since, step.opens);
    if (held == nullptr || !held->window()->isVisible()) return;
    expectWhole(*held, doing + ": behind the message, " + titleOf(*held));
  }

  // Walks a way twice: each window it opens must be whole, in front, and
  // open the second time where it did the first.
  void walk(WindowDriver& frame, const Way& way, const std::string& start) {
    SCOPED_TRACE(way.what);
    std::vector<QPoint> first;
    for (int opening = 0; opening < 2; ++opening) {
      const std::set<WindowDriver*> before = openNow();
      std::vector<WindowDriver*> shown{&frame};
      std::size_t opened = 0;
      for (std::size_t i = 0; i < way.steps.size(); ++i) {
        const Step& step = way.steps[i];
        const std::string doing = start + " " + way.what + ", " + step.does;
        const std::set<WindowDriver*> now = openNow();
        WindowDriver& front = *shown.back();
        const QPointer<QWidget> frontWindow = front.window();
        if (step.then == Step::Reveals) expectHeldBackUnseenOrWhole(before, shown, step, doing);
        ASSERT_TRUE(step.act(front)) << doing << ": nothing to do it with in " << titleOf(front);
        if (step.then == Step::Stays) continue;
        std::set<WindowDriver*> since = now;
        if (step.then == Step::Closes || step.then == Step::Reveals) {
          ASSERT_TRUE(rt::testing::waitUntil(
              [&] { return !frontWindow || !frontWindow->isVisible(); }, doing + ": to close"));
          shown.pop_back();
          if (step.then == Step::Closes) continue;
          since = before;
          since.insert(shown.begin(), shown.end());
        }
        WindowDriver* next = nullptr;
        if (!openedWithin([&] { return (next = openedSince(since, step.opens)) != nullptr; },
                          10s)) {
          std::string opened;
          for (WindowDriver* w : WindowDriver::openWindows())
            if (now.count(w) == 0) opened += " \"" + titleOf(*w) + "\"";
          FAIL() << doing << ": no window \"" << step.opens
                 << "\" opened; other windows:" << (opened.empty() ? " none" : opened);
        }
        const std::string what = start + " " + way.what + ": " + titleOf(*next);
        const QPoint at = expectWhole(*next, what);
        if (opening == 0) {
          first.push_back(at);
          lookupsOf(*next, start);
        } else if (opened < first.size()) {
          EXPECT_EQ(std::pair(at.x(), at.y()), std::pair(first[opened].x(), first[opened].y()))
              << what << " reopened elsewhere";
        }
        ++opened;
        shown.push_back(next);
      }
      // Left newest first; a question is answered No (nothing is kept).
      while (WindowDriver* w = openedSince(before)) {
        const QPointer<QWidget> window = w->window();
        const std::string what = start + " " + way.what + ": closing " + titleOf(*w);
        if (dynamic_cast<core::MessageWindow*>(w) == nullptr || !use(window, "?BUTTON2"))
          w->post(rt::event::CloseWindow);
        ASSERT_TRUE(rt::testing::waitUntil([&] { return !window || !window->isVisible(); }, what));
      }
    }
  }

  void tour(const std::string& start, bool firstStart) {
    WindowDriver* frame = startProgram(start);
    ASSERT_NE(frame, nullptr);
    if (firstStart) {
      ASSERT_NO_FATAL_FAILURE(firstStartWindows(start));
    }
    expectWhole(*frame, start + " frame" + (firstStart ? "" : " at its stored place"));
    if (firstStart) {
      // No place stored: centred on the screen, whatever window its start
      // showed over it meanwhile.
      const QRect placed = rt::testing::framePlace(x_, frame->window());
      const QRect area = rt::availableArea(frame->window());
      const QPoint centred = rt::pulledInto(
          area, area.center() - QPoint(placed.width() / 2, placed.height() / 2), placed.size());
      EXPECT_LE((placed.topLeft() - centred).manhattanLength(), 1)
          << start << " frame: " << describe(placed) << ", centred at " << centred.x() << ","
          << centred.y();
    }
    for (const char* command : kListCommands) {
      ASSERT_NO_FATAL_FAILURE(listAndForm(*frame, command, start));
    }
    for (const Way& way : otherWays()) {
      ASSERT_NO_FATAL_FAILURE(walk(*frame, way, start));
    }
    ASSERT_NO_FATAL_FAILURE(endProgram(*frame, start));
  }

  xcb_connection_t* x_ = nullptr;
  std::string configuration_;
  bool ended_ = false;
  rt::testing::Watchdog watchdog_{std::chrono::seconds(240)};
};

TEST_F(FirstStartWindows, EveryWindowOpensWholeOnTheScreenInFrontAndReopensInPlace) {
  ASSERT_NO_FATAL_FAILURE(tour("first start", true));
  // The second start finds the places the first one stored.
  ASSERT_NO_FATAL_FAILURE(tour("second start", false));
}

// Alt+C in the lists a person opens from the frame (the planner, the
// patients and the consultations), with the keyboard in the list: every
// letter the captions show is shown once, and C presses the control whose
// caption shows it, at the configuration's font (the default one and
// FontSize=20 among them). "&Cerrar" keeps its C where another caption marks
// it too.
TEST_F(FirstStartWindows, AltCInAListPressesTheControlWhoseCaptionShowsIt) {
  WindowDriver* frame = startProgram("a start");
  ASSERT_NE(frame, nullptr);
  // The practice the tour above started has no first start's windows.
  if (openedWithin(
          [] {
            WindowDriver* w = openedSince({});
            return w != nullptr && dynamic_cast<core::MessageWindow*>(w) != nullptr;
          },
          3s)) {
    ASSERT_NO_FATAL_FAILURE(firstStartWindows("first start"));
  }
  for (const char* command :
       {"?OPERACIONESTURNOS", "?OPERACIONESEXAMINARPACIENTES", "?OPERACIONESCONSULTAS"}) {
    SCOPED_TRACE(command);
    const std::set<WindowDriver*> before = openNow();
    ASSERT_TRUE(use(frame->window(), QString::fromUtf8(command)));
    WindowDriver* list = waitForWindowSince(before, std::string("the list of ") + command);
    ASSERT_NE(list, nullptr);
    rt::testing::waitIdle();
    QWidget* window = list->window();
    std::map<QChar, QWidget*> byLetter;
    for (const rt::MarkedControl& m : rt::markedControls(window)) {
      EXPECT_TRUE(byLetter.emplace(m.letter, m.control).second)
          << rt::fromQString(m.control->objectName()) << " and "
          << rt::fromQString(byLetter[m.letter]->objectName()) << " show "
          << rt::fromQString(QString(m.letter));
    }
    ASSERT_EQ(byLetter.count(QChar('C')), 1u) << "a caption shows C";
    const std::string showsC = rt::fromQString(byLetter[QChar('C')]->objectName());
    const std::string title = titleOf(*list);
    // The list has the keyboard, with its first row chosen when it has one.
    auto* view = window->findChild<QAbstractItemView*>();
    ASSERT_NE(view, nullptr);
    view->setFocus();
    if (view->model() != nullptr && view->model()->rowCount() > 0)
      view->setCurrentIndex(view->model()->index(0, 0));
    rt::testing::waitIdle();
    QString pressed;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
      QObject::connect(b, &QAbstractButton::pressed, window,
                       [&pressed, b] { pressed = b->objectName(); });
    QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view,
                    Qt::Key_C, Qt::AltModifier);
    rt::testing::waitIdle();
    EXPECT_EQ(rt::fromQString(pressed), showsC) << "Alt+C in " << title;
    while (WindowDriver* w = openedSince(before)) {
      const QPointer<QWidget> shown = w->window();
      w->post(rt::event::CloseWindow);
      ASSERT_TRUE(rt::testing::waitUntil([&] { return !shown || !shown->isVisible(); },
                                         "closing " + titleOf(*w)));
    }
  }
  ASSERT_NO_FATAL_FAILURE(endProgram(*frame, "a start"));
}

}  // namespace
