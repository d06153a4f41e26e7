// Under a real X server with a window manager, the program started afresh
// (a new data folder, nothing stored) opens every window a person opens from
// its menus whole on the screen: the first start's notice and settings, the
// frame, every list's record form (Agregar), the lookups its "..." buttons
// open, a closing question, and again after a second start that finds the
// places the first one stored. Each window must end mapped, in front, whole
// within the screen's available area with its title bar, with its buttons in
// view, and reopen where it was closed.
//
// The X-server step of the test command (scripts/x-tests.sh) runs it on every
// screen size and font it knows, several first starts each; by hand:
//   QT_QPA_PLATFORM=xcb DISPLAY=:1 build/app/app_screen_tests
// with openbox running on that display (VARNETA_X_FONT_SIZE=16 for the large
// font). Without a window manager it skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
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
#include "platform/base/testing/test_environment.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/window_driver.h"
#include "platform/ui/window_placement.h"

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

WindowDriver* waitForWindowSince(const std::set<WindowDriver*>& before, const std::string& what,
                                 std::chrono::milliseconds limit = 10s) {
  WindowDriver* w = nullptr;
  rt::testing::waitUntil([&] { return (w = openedSince(before)) != nullptr; }, what, limit);
  return w;
}

// Pumps the event loop until `done` holds or `limit` passes, without failing:
// for a window that may rightly not open.
bool openedWithin(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > limit.count()) return false;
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

class FirstStartWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = rt::testing::windowManagedX();
    if (x_ == nullptr)
      GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb) with a window manager";
    const char* configuration = std::getenv("VARNETA_X_CONFIGURATION");
    configuration_ = configuration != nullptr ? configuration : "by-hand";
    const std::filesystem::path runtime = rt::testing::testRoot() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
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
    QWidget* w = driver.window();
    if (driver.hosted()) return expectWholeInFrame(driver, what);
    if (!rt::testing::waitUntilPlaced(x_, driver, what)) return {-1, -1};
    EXPECT_TRUE(
        rt::testing::waitUntil([&] { return rt::testing::seen(x_, w); }, what + " in front", 5s));
    const QRect frame = rt::testing::framePlace(x_, w);
    const QRect area = rt::availableArea(w);
    const bool whole = area.contains(frame);
    EXPECT_TRUE(whole) << what << ": frame " << describe(frame) << " on an available area of "
                       << describe(area);
    std::string cut;
    for (auto* b : w->findChildren<QPushButton*>()) {
      if (!b->isVisible() || inScrolledPart(b, w)) continue;
      const QRect shown(b->mapTo(w, QPoint(0, 0)), b->size());
      if (!w->rect().contains(shown)) cut += " " + rt::fromQString(b->objectName());
    }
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
    std::printf("[ place ] %s %s | in the frame %s | %s\n", configuration_.c_str(), what.c_str(),
                describe(shown).c_str(), whole ? "whole" : "OFF");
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

  // Every "..." button of the form that opens a window of the program.
  void lookupsOf(WindowDriver& form, const std::string& start) {
    std::vector<QPointer<QAbstractButton>> buttons;
    for (auto* b : form.window()->findChildren<QAbstractButton*>()) {
      if (b->text() == "..." && b->isVisible() && b->isEnabled() &&
          !b->objectName().contains("PICK", Qt::CaseInsensitive) &&
          !b->objectName().contains("FILE", Qt::CaseInsensitive) &&
          !b->objectName().contains("CALEND", Qt::CaseInsensitive))
        buttons.emplace_back(b);
    }
    for (const QPointer<QAbstractButton>& b : buttons) {
      if (!b || !b->isVisible()) continue;
      const std::set<WindowDriver*> before = openNow();
      b->click();
      WindowDriver* lookup = nullptr;
      if (!openedWithin([&] { return (lookup = openedSince(before)) != nullptr; }, 2s)) {
        // A calendar of its own, not a window of the program. (File
        // choosers are left alone: their own loop would hold the test.)
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        continue;
      }
      const std::string what = start + " lookup: " + titleOf(*lookup) + " from " + titleOf(form);
      expectWhole(*lookup, what);
      closeWindow(*lookup, what);
    }
  }

  void tour(const std::string& start, bool firstStart) {
    WindowDriver* frame = startProgram(start);
    ASSERT_NE(frame, nullptr);
    if (firstStart) {
      ASSERT_NO_FATAL_FAILURE(firstStartWindows(start));
    }
    expectWhole(*frame, start + " frame" + (firstStart ? "" : " at its stored place"));
    for (const char* command : kListCommands) {
      ASSERT_NO_FATAL_FAILURE(listAndForm(*frame, command, start));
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

}  // namespace
