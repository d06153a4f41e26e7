// Under a real X server with a window manager, at the screen and the font a
// practice has (the X-server step runs it on screens of 1366x768 and
// 1024x768, at the default font and at FontSize=16), every control of the
// windows a person opens stays usable once the window is placed, on every
// page of its sheets: each date and time entry shows a whole date or time,
// each text box shows six lines before its window scrolls, and each button
// lies in the window or in the part of it that scrolls.
//
// By hand: QT_QPA_PLATFORM=xcb DISPLAY=:1 VARNETA_X_FONT_SIZE=16
//   build/app/app_screen_tests --gtest_filter='LargeFontControls.*'
// with openbox running on that display. Without a window manager it skips.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/all_procedures.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/frame/settings_store.h"
#include "core/frame/window_font_start.h"
#include "core/shapes/record_form.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "platform/base/clock.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/database.h"
#include "platform/ui/testing/control_sight.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_hooks.h"

namespace {

using namespace std::chrono_literals;
using rt::WindowDriver;

// The widest text a date or time entry shows: a long month, wide digits.
QString widestText(const rt::Picture& picture) {
  if (picture.kind == rt::PictureKind::Date)
    return rt::toQString(rt::format(static_cast<double>(rt::makeDate(9, 28, 2088)), picture));
  if (picture.kind == rt::PictureKind::Time)
    return rt::toQString(rt::format(static_cast<double>(rt::makeTime(23, 58, 58)), picture));
  return {};
}

std::string nameOf(const QWidget* w) { return rt::fromQString(w->objectName()); }

class LargeFontControls : public ::testing::Test {
 protected:
  void SetUp() override {
    x_ = rt::testing::windowManagedX();
    if (x_ == nullptr)
      GTEST_SKIP() << "needs an X server (QT_QPA_PLATFORM=xcb) with a window manager";
    const std::filesystem::path folder = rt::testing::freshFolder("large-font");
    std::filesystem::create_directories(folder / "tmp");
    setenv("TEMP", rt::runtimeName(folder / "tmp").c_str(), 1);
    ASSERT_EQ(core::openPracticeDatabase(folder, true), 0);
    app::registerAllProcedures();
    core::registerTableManagers();
    core::installThreadRoutines();
    // Nobody logged in (login off), whatever an earlier test of the process left.
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 9;
    core::BuildArchivoLog();
    // The configuration's font, as a person sets it in the program's INI.
    core::setWindowFontStartValues();
    core::settingsStore().Init(core::kProgramIni);
    if (const char* size = std::getenv("VARNETA_X_FONT_SIZE"); size != nullptr && *size != '\0')
      core::settingsStore().update("AnyFont", "FontSize", size);
  }

  void TearDown() override {
    if (x_ == nullptr) return;
    rt::endAllThreads();
    rt::testing::waitIdle();
    core::removeThreadRoutines();
    core::settingsStore().Kill();
    std::filesystem::remove(rt::resolvePath(core::kProgramIni));
    core::setWindowFontStartValues();
    rt::closeDatabase();
    unsetenv("TEMP");
  }

  // Every control of the window as it stands now.
  void expectUsableAsShown(WindowDriver& driver, const std::string& what) {
    QWidget* window = driver.window();
    for (QLineEdit* entry : window->findChildren<QLineEdit*>()) {
      const QString text = widestText(rt::parsePicture(rt::fromQString(rt::picture(entry))));
      if (!entry->isVisible() || text.isEmpty()) continue;
      EXPECT_TRUE(rt::testing::showsWholeText(entry, text))
          << what << ": " << nameOf(entry) << " cuts \"" << rt::fromQString(text) << "\" at "
          << entry->width() << " px";
    }
    for (QAbstractScrollArea* box : window->findChildren<QAbstractScrollArea*>()) {
      if (!box->isVisible() || (qobject_cast<QTextEdit*>(box) == nullptr &&
                                qobject_cast<QPlainTextEdit*>(box) == nullptr))
        continue;
      EXPECT_GE(rt::testing::linesInView(box), 6)
          << what << ": " << nameOf(box) << " " << box->width() << "x" << box->height();
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || button->objectName().isEmpty()) continue;
      EXPECT_TRUE(rt::testing::reachable(button, window))
          << what << ": " << nameOf(button) << " cannot be brought into view";
    }
    // Every box, whole once scrolled to; a list's closed box shows each of
    // its choices whole.
    for (QWidget* box : window->findChildren<QWidget*>()) {
      const bool entry = qobject_cast<QLineEdit*>(box) != nullptr &&
                         qobject_cast<QComboBox*>(box->parentWidget()) == nullptr;
      auto* list = qobject_cast<QComboBox*>(box);
      if (!box->isVisible() || (!entry && list == nullptr)) continue;
      EXPECT_TRUE(rt::testing::reachable(box, window))
          << what << ": " << nameOf(box) << " cannot be brought whole into view";
      if (list == nullptr) continue;
      for (int i = 0; i < list->count(); ++i) {
        EXPECT_TRUE(rt::testing::showsWholeChoice(list, list->itemText(i)))
            << what << ": " << nameOf(list) << " cuts \"" << rt::fromQString(list->itemText(i))
            << "\" at " << list->width() << " px";
      }
    }
  }

  // ... on every page of its sheets.
  void expectUsable(WindowDriver& driver, const std::string& what) {
    ASSERT_TRUE(driver.hosted() || rt::testing::waitUntilPlaced(x_, driver, what));
    rt::testing::waitIdle();
    expectUsableAsShown(driver, what);
    for (QTabWidget* sheet : driver.window()->findChildren<QTabWidget*>()) {
      const int shown = sheet->currentIndex();
      for (int page = 0; page < sheet->count(); ++page) {
        if (page == shown || !sheet->isTabEnabled(page) || !sheet->isVisible()) continue;
        sheet->setCurrentIndex(page);
        rt::testing::waitIdle();
        expectUsableAsShown(driver, what + " / " + rt::fromQString(sheet->tabText(page)));
      }
      sheet->setCurrentIndex(shown);
    }
  }

  // Runs the procedure on a thread of its own as a person's command starts
  // it (a form to add a record), checks its window and closes it.
  void open(const char* procedure, bool form) {
    SCOPED_TRACE(procedure);
    rt::testing::ScriptedMessages messages;
    std::set<WindowDriver*> before(WindowDriver::openWindows().begin(),
                                   WindowDriver::openWindows().end());
    bool ended = false;
    rt::start([&] {
      if (form) rt::ThreadRequest() = core::request::Insert;
      rt::callProcedure(procedure);
      ended = true;
    });
    WindowDriver* opened = nullptr;
    ASSERT_TRUE(rt::testing::waitUntil(
        [&] {
          for (WindowDriver* w : WindowDriver::openWindows())
            if (before.count(w) == 0 && w->isOpen() && w->window() != nullptr) opened = w;
          return opened != nullptr;
        },
        std::string(procedure) + " to open"));
    expectUsable(*opened, procedure);
    const QPointer<QWidget> window = opened->window();
    opened->post(rt::event::CloseWindow);
    ASSERT_TRUE(rt::testing::waitUntil([&] { return ended; }, std::string(procedure) + " to end"));
  }

  xcb_connection_t* x_ = nullptr;
};

// The forms a person adds records with, each a window of its own.
TEST_F(LargeFontControls, EveryFormKeepsItsDatesNotesAndButtonsUsable) {
  for (const char* form :
       {"FormularioConsultas", "FormularioPacientes", "FormularioMedico", "FormularioPLanilla",
        "FormularioTurnos", "FormularioAgenda", "FormularioAgendaDirecciones", "FormularioTemas",
        "FormularioNotas", "FormularioUsuario", "FormularioMacros", "FormularioNotasConMacros"})
    open(form, true);
}

// The lists, each held by a frame with a menu, tool bars and a status bar,
// as the program's frame holds them.
TEST_F(LargeFontControls, EveryListInTheFrameKeepsItsDatesAndButtonsUsable) {
  QMainWindow frame;
  frame.setMenuBar(new QMenuBar);
  frame.menuBar()->addMenu("General");
  for (int bar = 0; bar < 2; ++bar) frame.addToolBar("Herramientas")->addAction("Pacientes");
  frame.setStatusBar(new QStatusBar);
  rt::testing::hostWindowsIn(frame);
  frame.showMaximized();
  rt::testing::waitIdle();
  for (const char* list : {"ExaminarTurnos", "ExaminarConsultas", "ExaminarPacientes",
                           "ExaminarMedicos", "ExaminarAgenda", "ExaminarTemas"})
    open(list, false);
  rt::setChildHost(0, {});
}

}  // namespace
