#pragma once
// The program's frame running on a thread of its own over the practice's
// folder of the test run, as the program's start runs it, for the tests of
// what the frame does with the windows of the other threads; and a list
// standing in for one the frame shows for another thread.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/frame/backup_reminder.h"
#include "core/frame/frame.h"
#include "core/frame/global_settings.h"
#include "core/frame/globals.h"
#include "core/frame/users_windows.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/data/database.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/window.h"

namespace core::testing {

using rt::testing::waitUntil;

// A window of another thread that records the navigation it receives.
class ListStandIn : public rt::WindowDriver {
 public:
  int Init() override {
    auto* w = new QWidget;
    w->setObjectName("ListStandIn");
    Open(w);
    return rt::level::Benign;
  }
  int TakeWindowEvent() override {
    if (event() == rt::event::Accepted) relayed.push_back(currentEvent().controlNumber);
    return WindowDriver::TakeWindowEvent();
  }
  std::vector<int> relayed;
};

// A second copy of a window that runs once: on opening it brings the first
// copy forward and says so in a message, then ends.
class SecondCopyStandIn : public rt::WindowDriver {
 public:
  explicit SecondCopyStandIn(rt::ThreadNumber first) : first_(first) {}
  int Init() override {
    Open(new QWidget);
    return rt::level::Benign;
  }
  int TakeWindowEvent() override {
    if (event() != rt::event::OpenWindow) return WindowDriver::TakeWindowEvent();
    rt::post(rt::event::GainFocus, first_);
    rt::showMessage({"Ya hay una instancia de la ventana abierta.",
                     "Ya abierta",
                     rt::MessageIcon::Information,
                     rt::button::Ok,
                     {},
                     rt::button::Ok});
    return rt::level::Fatal;
  }

 private:
  rt::ThreadNumber first_;
};

class RunningFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openPracticeDatabase(rt::workingFolder()), 0);
    // Nobody logged in yet, whatever an earlier test of the process left.
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nombre_Usuario_Logueado.clear();
    GLO::Nivel_Usuario_Logueado = 0;
    // Not a first run: the settings file is there, whatever a first run's
    // frame before left in the flag.
    GLO::PrimeraEjecucion = 1;
    ASSERT_TRUE(rt::putIni("Usuario", "Usuario", "Consultorio", inProgramFolder("Dezedu.ini")));
    ASSERT_TRUE(rt::putIni("Login", "Login", loginSwitch(), inProgramFolder("Dezedu.ini")));
    // No backup reminder, whatever backup setting an earlier test saved.
    std::filesystem::remove(rt::iniFilePath(backupIniFile()));
    rt::registerProcedure("ProcesoAgenda", [this](const rt::ProcedureArgs&) {
      ++agendaRuns_;
      return rt::kCompleted;
    });
    startFrame();
    ASSERT_TRUE(waitUntil([&] { return frame_ && frame_->isOpen(); }, "the frame"));
  }
  // Runs the frame on a thread of its own, as the program's start does.
  void startFrame() {
    ended_ = false;
    rt::start([this] {
      TableManagersInit();
      Frame f;
      frame_ = &f;
      f.Run();
      frame_ = nullptr;
      TableManagersKill();
      ended_ = true;
    });
  }
  void TearDown() override {
    if (frame_) frame_->post(rt::event::CloseWindow);
    waitUntil([&] { return ended_; }, "the frame to close");
    rt::unregisterProcedure("ProcesoAgenda");
    for (const std::string& procedure : standIns_) rt::unregisterProcedure(procedure);
    rt::closeDatabase();
  }

  // A list the frame starts by the procedure's name (its toolbar, its
  // menu), standing in for the program's during this test: `run` runs on
  // the started thread.
  void standIn(const std::string& procedure, std::function<void()> run) {
    rt::registerProcedure(procedure, [run = std::move(run)](const rt::ProcedureArgs&) {
      run();
      return rt::kCompleted;
    });
    standIns_.push_back(procedure);
  }

  virtual const char* loginSwitch() const { return "0"; }

  // Starts a stand-in window on a thread of its own; lists_ counts those
  // still open.
  template <class StandIn, class... Args>
  StandIn* openStandIn(Args... args) {
    StandIn* window = nullptr;
    rt::start([&window, args..., this] {
      StandIn w(args...);
      window = &w;
      ++lists_;
      w.Run();
      --lists_;
    });
    waitUntil([&] { return window && window->isOpen(); }, "the stand-in window");
    return window;
  }
  ListStandIn* openList() { return openStandIn<ListStandIn>(); }

  // Opens a new user's form on a thread of its own and types a name into
  // it; `formOpen` says whether it is still open and `response` what it
  // answered; `afterForm` runs on that thread, the users table still open.
  void openChangedUserForm(rt::testing::WindowScript& script, bool& formOpen, int& response,
                           std::function<void()> afterForm = {}) {
    script.on("Actualizando un registro de Usuarios", [](rt::WindowDriver& w) {
      w.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana");
    });
    rt::start([&formOpen, &response, afterForm] {
      TableManagersInit();
      relate(Usuarios::def()).open();
      rt::ThreadRequest() = 1;
      formOpen = true;
      FormularioUsuario();
      formOpen = false;
      response = rt::ThreadResponse();
      if (afterForm) afterForm();
      relate(Usuarios::def()).close();
      TableManagersKill();
    });
    ASSERT_TRUE(waitUntil([&] { return script.pending() == 0; }, "the form"));
  }

  // Gives the focus to a control of a window of another thread, then, for a
  // window of its own, takes it to the frame as a click on its menu does.
  void focusThenTurnToTheFrame(rt::WindowDriver& window, QWidget* control) {
    // A window of its own is active once the window manager has placed it.
    if (xcb_connection_t* x = rt::testing::windowManagedX(); x != nullptr && !window.hosted()) {
      ASSERT_TRUE(rt::testing::waitUntilPlaced(x, window, "the window"));
    }
    // A request to activate a window that is active already could be
    // answered after the frame has been made active below.
    if (QApplication::activeWindow() != window.window()->window()) window.bringToFront();
    control->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == control; }, "the focus"));
    if (window.hosted()) return;
    // The frame becomes the active window as a click on its menu makes it,
    // whatever the window manager does with a program's own requests.
    QApplication::setActiveWindow(frame_->window());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == frame_->window(); },
                          "the frame to be active"));
  }

  // Chooses an item of the frame's menu and waits until the frame took it.
  void choose(const char* item) {
    auto* action = frame_->window()->findChild<QAction*>(item);
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
    rt::testing::waitIdle();
  }

  rt::testing::Watchdog watchdog_;
  Frame* frame_ = nullptr;
  bool ended_ = false;
  int agendaRuns_ = 0;
  int lists_ = 0;
  std::vector<std::string> standIns_;
};

}  // namespace core::testing
