// The frame: its listing-mode cycle, its title, the timer gate that raises
// the reminders only while no other thread shows a window, the navigation
// toolbar relayed to the active window's thread, the edit commands reaching
// the control the user works in, a relogin left without a password, and the
// backup reminder's date rule.
#include "core/frame/frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/frame/backup_reminder.h"
#include "core/frame/global_settings.h"
#include "core/frame/globals.h"
#include "core/frame/program_startup.h"
#include "core/frame/session_rights.h"
#include "core/frame/users_windows.h"
#include "core/shapes/record_form.h"
#include "core/shapes/report_destination.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/password_digest.h"
#include "core/tables/table_managers.h"
#include "core/testing/practice_users.h"
#include "core/tests/running_frame.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/testing/x_server_probe.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

using rt::testing::waitUntil;
using testing::ListStandIn;
using testing::RunningFrame;
using testing::SecondCopyStandIn;

TEST(FrameRules, TheListingModeCyclesThroughItsFourModesWithTheirTexts) {
  const struct {
    const char* before;
    const char* after;
    const char* text;
  } cases[] = {{"A", "N", "Normal"},
               {"N", "M", "eMail"},
               {"M", "P", "Acrobat PDF"},
               {"P", "A", "Automático"_cp},
               {"A  ", "N", "Normal"}};
  for (const auto& c : cases) {
    const auto next = nextListingMode(c.before);
    ASSERT_TRUE(next) << c.before;
    EXPECT_EQ(next->mode, c.after);
    EXPECT_EQ(next->text, c.text);
  }
  EXPECT_FALSE(nextListingMode("X")) << "a mode outside the cycle stays";
  EXPECT_FALSE(nextListingMode(""));
}

TEST(FrameRules, TheTitleCarriesTheVersionTheUserAndTheLevel) {
  const std::string version = versionText(kBuildText);
  EXPECT_EQ(version.size(), 40u);
  EXPECT_EQ(version.rfind("Versión 9.0 (2025.09.29.4)"_cp, 0), 0u);
  EXPECT_EQ(titleText(version), "Varneta - " + version) << "all 40 characters";

  GLO::TituloSistema = titleText(version);
  GLO::Nombre_Usuario_Logueado = "";
  GLO::Nivel_Usuario_Logueado = 9;
  EXPECT_EQ(frameTitle(), "Varneta - Versión 9.0 (2025.09.29.4) - USUARIO:  <9>"_cp);
  GLO::Nombre_Usuario_Logueado = "Ana      ";
  GLO::Nivel_Usuario_Logueado = 5;
  EXPECT_EQ(frameTitle(), "Varneta - Versión 9.0 (2025.09.29.4) - USUARIO: Ana <5>"_cp);
  GLO::Nombre_Usuario_Logueado.clear();
  GLO::Nivel_Usuario_Logueado = 9;
}

TEST(FrameRules, TheBackupReminderShowsWhenOnAndTheLastBackupIsTwoDaysOld) {
  const rt::Date today = 82090;
  const struct {
    std::int64_t last, enabled;
    bool due;
  } cases[] = {{0, 1, true},      {today - 1, 1, false}, {today - 2, 1, true},
               {today, 1, false}, {today + 5, 1, false}, {today - 30, 0, false},
               {0, 0, false},     {today - 30, 2, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(backupReminderDue(today, c.last, c.enabled), c.due)
        << "last " << c.last << " enabled " << c.enabled;
  }
}

TEST(FrameRules, TheReminderTellsTheUserAndRunsTheBackupWindowWhenDue) {
  int backups = 0;
  rt::registerProcedure("Respaldo", [&](const rt::ProcedureArgs&) {
    ++backups;
    return rt::kCompleted;
  });
  const std::string ini = backupIniFile();
  for (const char* day : {"", "82089", "82088"}) {
    SCOPED_TRACE(day);
    rt::putIni("Respaldo", "Habilitado", "1", ini);
    rt::putIni("Respaldo", "Dia", day, ini);
    rt::testing::ScriptedMessages messages;
    const int before = backups;
    EXPECT_FALSE(AvisoRespaldo());
    const bool due = std::string_view(day) != "82089";  // yesterday is recent
    EXPECT_EQ(backups - before, due ? 1 : 0);
    ASSERT_EQ(messages.asked().size(), due ? 1u : 0u);
    if (due) {
      EXPECT_EQ(messages.asked()[0].caption, "Debe realizarse un respaldo");
    }
  }
  rt::unregisterProcedure("Respaldo");
  std::filesystem::remove(
      rt::resolvePath(ini));  // later frames of this process start without a reminder
}

TEST(FrameRules, TheResetEmptiesThePositionsOfEveryProcedureAndKeepsTheRest) {
  const std::string ini = ".\\varneta.INI";
  rt::putIni("ExaminarPacientes", "xpos", "120", ini);
  rt::putIni("ExaminarPacientes", "Orden", "2", ini);
  rt::putIni("AnyFont", "FontSize", "12", ini);
  rt::testing::ScriptedMessages messages;
  ResetearPosicionVentanas();
  ASSERT_EQ(windowPositionSections().size(), 79u);
  for (std::string_view section : windowPositionSections()) {
    for (const char* entry : {"maximize", "xpos", "ypos", "height", "width"}) {
      EXPECT_EQ(rt::getIni(section, entry, "missing", ini), "") << section << " " << entry;
    }
  }
  EXPECT_EQ(rt::getIni("ExaminarPacientes", "Orden", "", ini), "2");
  EXPECT_EQ(rt::getIni("AnyFont", "FontSize", "", ini), "12");
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text, "Proceso de Reseto de Ventanas Finalizado");
}

// A form: a window of its own with an entry and a button marked with the
// letter of one of the frame's menus ("&Operaciones").
class FormStandIn : public rt::WindowDriver {
 public:
  bool hostable() const override { return false; }
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Formulario");
    auto* layout = new QVBoxLayout(w);
    entry = new QLineEdit(w);
    layout->addWidget(entry);
    layout->addWidget(new QPushButton("&Ordenar", w));
    Open(w);
    return rt::level::Benign;
  }
  int TakeAccepted() override {
    if (qobject_cast<QPushButton*>(field()) != nullptr) ++pressed;
    return rt::level::Benign;
  }
  QLineEdit* entry = nullptr;
  int pressed = 0;
};

// A window of another thread with an entry and a text box, shown in the
// frame as a list is, or in a window of its own as a form over its list is.
class EntriesStandIn : public rt::WindowDriver {
 public:
  explicit EntriesStandIn(bool inFrame) : inFrame_(inFrame) {}
  bool hostable() const override { return inFrame_; }
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Domicilio");
    auto* entry = new QLineEdit(w);
    entry->setObjectName("?Direccion");
    auto* notes = new QPlainTextEdit(w);
    notes->setObjectName("?Notas");
    notes->move(0, 40);
    Open(w);
    return rt::level::Benign;
  }

 private:
  bool inFrame_;
};

TEST_F(RunningFrame, TheTimerRunsTheRemindersOnlyWhileNoOtherThreadShowsAWindow) {
  EXPECT_EQ(GLO::ModoListado, "A");
  frame_->post(rt::event::Timer);
  ASSERT_TRUE(waitUntil([&] { return agendaRuns_ == 1; }, "the reminders"));

  ListStandIn* list = openList();
  ASSERT_NE(list, nullptr);
  frame_->post(rt::event::Timer);
  ASSERT_TRUE(waitUntil([&] { return frame_->openWindowCount() == 1; }, "the count"));
  EXPECT_EQ(agendaRuns_, 1) << "a list is open";

  list->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the list to close"));
  frame_->post(rt::event::Timer);
  ASSERT_TRUE(waitUntil([&] { return agendaRuns_ == 2; }, "the first tick after it closed"));
  EXPECT_EQ(frame_->openWindowCount(), 0);
}

TEST_F(RunningFrame, TheNavigationToolbarReachesTheActiveWindowOfAnotherThread) {
  ListStandIn* list = openList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->hosted()) << "a main window is shown inside the frame";
  ASSERT_EQ(frame_->mdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(frame_->mdiArea()->subWindowList().front()->widget(), list->window());
  ASSERT_TRUE(
      waitUntil([&] { return activeWindowThread() == list->thread(); }, "the list to be active"));
  frame_->post(rt::event::Accepted, frame_->control("?TOOLBAR:DOWN"));
  frame_->post(rt::event::Accepted, frame_->control("?TOOLBAR:INSERT"));
  ASSERT_TRUE(waitUntil([&] { return list->relayed.size() == 2; }, "the relayed presses"));
  EXPECT_EQ(list->relayed, (std::vector<int>{3009, 3001}));
  list->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the list to close"));
  ASSERT_TRUE(
      waitUntil([&] { return frame_->mdiArea()->subWindowList().empty(); }, "its holder to go"));
}

TEST_F(RunningFrame, TheListingModeButtonCyclesAndTheTitleShowsTheUser) {
  auto* mode = frame_->control<QToolButton>("?TIPOLISTADO");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->text(), "Automatico") << "the text set at start";
  const char* texts[] = {"Normal", "eMail", "Acrobat PDF", "Automático"_cp};
  for (const char* text : texts) {
    ASSERT_TRUE(rt::testing::click(*frame_, "?TIPOLISTADO"));
    ASSERT_TRUE(waitUntil([&] { return mode->text() == rt::toQString(text); }, text));
  }
  EXPECT_EQ(GLO::ModoListado, "A");

  // A listing that ends on its own thread puts the mode back to automatic:
  // the button says so at once, and one press goes one step on from it.
  for (int press = 0; press < 3; ++press) ASSERT_TRUE(rt::testing::click(*frame_, "?TIPOLISTADO"));
  ASSERT_TRUE(waitUntil([&] { return mode->text() == "Acrobat PDF"; }, "Acrobat PDF"));
  ASSERT_TRUE(rt::testing::runOnThread([] { finishReportGlobals(listingModeChoice()); }));
  EXPECT_EQ(GLO::ModoListado, "A");
  EXPECT_EQ(mode->text(), rt::toQString("Automático"_cp));
  ASSERT_TRUE(rt::testing::click(*frame_, "?TIPOLISTADO"));
  ASSERT_TRUE(waitUntil([&] { return mode->text() == "Normal"; }, "Normal"));
  EXPECT_EQ(GLO::ModoListado, "N");
  setListingMode("A");
  EXPECT_TRUE(frame_->window()->windowTitle().endsWith(" - USUARIO:  <9>"))
      << frame_->window()->windowTitle().toStdString();
  EXPECT_TRUE(std::filesystem::is_directory(rt::workingFolder() / "PDF"));
}

TEST_F(RunningFrame, ClosingTheFrameClosesAChangedFormThroughItsOwnQuestion) {
  // Cancel keeps the form and the program; No closes the form unsaved, then
  // the frame.
  rt::testing::ScriptedMessages answers({rt::button::Cancel, rt::button::No});
  bool formOpen = false;
  int response = 0;
  rt::testing::WindowScript script;
  openChangedUserForm(script, formOpen, response);
  if (HasFatalFailure()) return;
  frame_->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return answers.asked().size() == 1; }, "the form's question"));
  EXPECT_EQ(answers.asked()[0].text, "¿ Desea guardar los cambios?"_cp);
  EXPECT_EQ(answers.asked()[0].caption, "Guardar Registro");
  rt::testing::waitIdle();
  EXPECT_TRUE(formOpen);
  EXPECT_FALSE(ended_) << "Cancel keeps the program";
  ASSERT_TRUE(frame_->isOpen());

  frame_->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return ended_; }, "the program to end"));
  EXPECT_EQ(answers.asked().size(), 2u);
  EXPECT_FALSE(formOpen);
  EXPECT_EQ(response, rt::kCancelled) << "nothing saved";
}

TEST_F(RunningFrame, YesToAChangedFormsQuestionStoresItAndTheFrameStillCloses) {
  rt::testing::ScriptedMessages answers({rt::button::Yes});
  bool formOpen = false;
  int response = 0;
  std::int64_t users = 0;
  rt::testing::WindowScript script;
  openChangedUserForm(script, formOpen, response, [&users] {
    users = Usuarios::table().records().number().value();
    // The practice's folder serves the later tests: the user goes again.
    Usuarios::table().setToStart(Usuarios::USU01);
    while (Usuarios::table().next() == rt::Step::Record) Usuarios::table().remove();
  });
  if (HasFatalFailure()) return;
  frame_->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return ended_; }, "the program to end"));
  ASSERT_EQ(answers.asked().size(), 1u);
  EXPECT_EQ(answers.asked()[0].caption, "Guardar Registro");
  EXPECT_FALSE(formOpen);
  EXPECT_EQ(response, rt::kCompleted);
  EXPECT_EQ(users, 1);
}

// Edición > Cortar, Copiar and Pegar act on the control the user works in,
// in a window shown in the frame or in one of its own, however the frame's
// menu took the focus.
TEST_F(RunningFrame, TheEditCommandsReachTheControlOfTheWindowTheUserWorksIn) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  for (bool inFrame : {true, false}) {
    for (const char* name : {"?Notas", "?Direccion"}) {
      SCOPED_TRACE(std::string(inFrame ? "a window in the frame, " : "a window of its own, ") +
                   name);
      EntriesStandIn* window = openStandIn<EntriesStandIn>(inFrame);
      ASSERT_NE(window, nullptr);
      QWidget* control = window->control(name);
      auto* notes = qobject_cast<QPlainTextEdit*>(control);
      auto textOf = [&] {
        return notes != nullptr ? notes->toPlainText().toStdString()
                                : static_cast<QLineEdit*>(control)->text().toStdString();
      };
      ASSERT_NO_FATAL_FAILURE(focusThenTurnToTheFrame(*window, control));
      // A text box keeps its selection without the focus (an entry drops it
      // when the focus leaves it other than for another window).
      if (notes != nullptr) {
        notes->setPlainText("Calle 12");
        notes->selectAll();
        clipboard->setText("otra cosa");
        choose("?COPY");
        EXPECT_EQ(clipboard->text().toStdString(), "Calle 12");
        clipboard->setText("otra cosa");
        choose("?CUT");
        EXPECT_EQ(clipboard->text().toStdString(), "Calle 12");
        EXPECT_EQ(textOf(), "");
      }
      clipboard->setText("Av. Mitre 55");
      choose("?PASTE");
      EXPECT_EQ(textOf(), "Av. Mitre 55");
      window->post(rt::event::CloseWindow);
      ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the window to close"));
    }
  }
}

// Under X with nothing owning the clipboard, Edición > Pegar into a text box
// pastes nothing, and the program goes on.
TEST_F(RunningFrame, PegarWithNothingOnTheClipboardPastesNothing) {
  if (rt::testing::xServerForTest(false) == nullptr) return;
  for (bool inFrame : {true, false}) {
    SCOPED_TRACE(inFrame ? "a window in the frame" : "a window of its own");
    EntriesStandIn* window = openStandIn<EntriesStandIn>(inFrame);
    ASSERT_NE(window, nullptr);
    auto* notes = window->control<QPlainTextEdit>("?Notas");
    notes->setPlainText("antes");
    ASSERT_NO_FATAL_FAILURE(focusThenTurnToTheFrame(*window, notes));
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(
        waitUntil([] { return QGuiApplication::clipboard()->mimeData()->formats().isEmpty(); },
                  "the clipboard to be owned by no program"));
    choose("?PASTE");
    EXPECT_EQ(notes->toPlainText().toStdString(), "antes");
    window->post(rt::event::CloseWindow);
    ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the window to close"));
  }
  EXPECT_TRUE(frame_->isOpen());
}

class RunningFrameWithLogin : public RunningFrame {
 protected:
  void SetUp() override {
    registerUserProcedures();
    RunningFrame::SetUp();
  }
  void TearDown() override {
    RunningFrame::TearDown();
    rt::unregisterProcedure("VentanaPresentacionLogin");
    GLO::Cod_Usuario_Logueado = 0;  // the program ended: nobody works in it
  }
  const char* loginSwitch() const override { return "1"; }
};

TEST_F(RunningFrameWithLogin, TheLoginRunsOnOpeningAndTheReloginButtonShows) {
  // Without users the login window lets everyone in at once.
  const QString expected = rt::toQString(" - USUARIO: Sin Restricción"_cp);
  ASSERT_TRUE(waitUntil([&] { return frame_->window()->windowTitle().endsWith(expected); },
                        "the title after the login"));
  EXPECT_TRUE(frame_->window()->windowTitle().contains(" - USUARIO:  <0>"))
      << "the title set before the login";
  EXPECT_TRUE(frame_->control("?BUTTON22")->isVisibleTo(frame_->window()));
}

// With login on the frame never runs with nobody logged in: a login that
// ends without letting anybody in (whatever way it ended) ends the program.
TEST(FrameWithLogin, ALoginThatLetsNobodyInEndsTheProgram) {
  ASSERT_EQ(openPracticeDatabase(rt::workingFolder()), 0);
  GLO::Cod_Usuario_Logueado = 0;
  GLO::Nivel_Usuario_Logueado = 0;
  GLO::PrimeraEjecucion = 0;
  ASSERT_TRUE(rt::putIni("Usuario", "Usuario", "Consultorio", inProgramFolder("Dezedu.ini")));
  ASSERT_TRUE(rt::putIni("Login", "Login", "1", inProgramFolder("Dezedu.ini")));
  std::filesystem::remove(rt::iniFilePath(backupIniFile()));
  rt::registerProcedure("ProcesoAgenda", [](const rt::ProcedureArgs&) { return rt::kCompleted; });
  rt::registerProcedure("VentanaPresentacionLogin",
                        [](const rt::ProcedureArgs&) { return rt::kCancelled; });
  int halted = -1;
  const rt::HaltHandler previous = rt::setHaltHandler([&](int code) { halted = code; });
  rt::testing::Watchdog watchdog;
  bool framed = false;
  bool ended = false;
  rt::start([&] {
    TableManagersInit();
    Frame f;
    framed = true;
    f.Run();
    TableManagersKill();
    ended = true;
  });
  EXPECT_TRUE(waitUntil([&] { return halted >= 0 || ended; }, "the program to end"));
  rt::testing::waitIdle();
  EXPECT_TRUE(framed);
  EXPECT_EQ(halted, 1) << "the frame went on without a login";
  if (!ended && halted < 0) {
    for (rt::WindowDriver* w : rt::WindowDriver::openWindows()) w->post(rt::event::CloseWindow);
    waitUntil([&] { return ended; }, "the frame to close");
  }
  rt::setHaltHandler(previous);
  rt::unregisterProcedure("VentanaPresentacionLogin");
  rt::unregisterProcedure("ProcesoAgenda");
  rt::closeDatabase();
}

// The login window's steps, taken from inside its loop.
void logIn(rt::WindowDriver& login) {
  for (const auto& [entry, text] : {std::pair{"?LOC:LOGIN", "ana"}, {"?LOC:PASSWORD", "clave"}}) {
    login.control<QLineEdit>(entry)->setText(text);
    login.post(rt::event::Accepted, login.control(entry));
  }
  login.post(rt::event::Accepted, login.control("?OK"));
}
void cancelLogin(rt::WindowDriver& login) {
  login.post(rt::event::Accepted, login.control("?BUTTON2"));
}

// The open login window; null when none is open.
LoginWindow* openLogin() {
  for (rt::WindowDriver* w : rt::WindowDriver::openWindows()) {
    if (auto* login = dynamic_cast<LoginWindow*>(w); login && login->isOpen()) return login;
  }
  return nullptr;
}

// Login on, with one user, who logs in at the start.
class RunningFrameWithAUser : public RunningFrameWithLogin {
 protected:
  void SetUp() override {
    ASSERT_EQ(openPracticeDatabase(rt::workingFolder()), 0);
    rt::putIni("Sistema", "Usuario", "", "win.ini");
    // A test that ended early may have left its users in the practice's
    // folder: every test starts from Ana alone.
    ASSERT_TRUE(rt::testing::runOnThread([] {
      testing::removeEveryUser();
      EXPECT_TRUE(testing::addFirstUser("Ana", "ana", "clave", 9));
    }));
    rt::closeDatabase();
    // The login of "Relogin" runs on a thread of its own, with the tables
    // the program gives every thread.
    registerTableManagers();
    installThreadRoutines();
    previousHalt_ = rt::setHaltHandler([this](int) { halted_ = true; });
    startLogin_.emplace();
    startLogin_->on("", logIn);  // the login window has no title
    RunningFrameWithLogin::SetUp();
    ASSERT_TRUE(waitUntil([] { return GLO::Cod_Usuario_Logueado == 1; }, "the login"));
  }

  void TearDown() override {
    // The practice's folder serves the later tests, whichever way this one
    // ended: its users go again, or a later login would wait for a password.
    EXPECT_TRUE(rt::testing::runOnThread([] { testing::removeEveryUser(); }));
    RunningFrameWithLogin::TearDown();
    rt::setHaltHandler(previousHalt_);
    removeThreadRoutines();
  }

  std::optional<rt::testing::WindowScript> startLogin_;
  rt::HaltHandler previousHalt_;
  bool halted_ = false;
};

// A relogin left without a password ends the program as the frame's close
// does: a changed form asks its question first, and Cancel there goes back
// to the login, whose correct password then asks nothing more.
TEST_F(RunningFrameWithAUser, AReloginLeftWithoutAPasswordAsksTheChangedFormsFirst) {
  rt::testing::ScriptedMessages answers({rt::button::Cancel, rt::button::No});
  bool formOpen = false;
  int response = 0;
  rt::testing::WindowScript script;
  openChangedUserForm(script, formOpen, response, [] {
    // The practice's folder serves the later tests: the user goes again.
    Usuarios::table().setToStart(Usuarios::USU01);
    while (Usuarios::table().next() == rt::Step::Record) Usuarios::table().remove();
  });
  if (HasFatalFailure()) return;
  script.on("", cancelLogin);
  ASSERT_TRUE(rt::testing::click(*frame_, "?BUTTON22"));  // Relogin
  ASSERT_TRUE(
      waitUntil([&] { return answers.asked().size() == 1 || halted_; }, "the form's question"));
  ASSERT_FALSE(halted_) << "the program ended without asking";
  EXPECT_EQ(answers.asked()[0].caption, "Guardar Registro");
  rt::testing::waitIdle();
  EXPECT_FALSE(ended_) << "Cancel keeps the program";
  EXPECT_TRUE(formOpen);
  LoginWindow* login = openLogin();
  ASSERT_NE(login, nullptr) << "back in the login";
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);

  logIn(*login);
  ASSERT_TRUE(waitUntil([] { return openLogin() == nullptr; }, "the login to close"));
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
  rt::testing::waitIdle();
  EXPECT_EQ(answers.asked().size(), 1u) << "a relogin that succeeds asks nothing";
  EXPECT_TRUE(formOpen);
  EXPECT_FALSE(ended_);

  frame_->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return ended_; }, "the program to end"));
  EXPECT_EQ(response, rt::kCancelled);
}

// While a relogin is under way nobody works, as at start while the login is
// up: the frame (its menus and toolbar) and every open window take no input,
// and the login is a window of its own over them. What was typed in them is
// still there after the login; the title stays as it was meanwhile.
TEST_F(RunningFrameWithAUser, AReloginClosesTheFrameAndEveryWindowUntilSomebodyLogsIn) {
  EntriesStandIn* hosted = openStandIn<EntriesStandIn>(true);
  FormStandIn* own = openStandIn<FormStandIn>();
  ASSERT_TRUE(hosted != nullptr && own != nullptr);
  hosted->control<QLineEdit>("?Direccion")->setText("Calle 1");
  own->entry->setText("escrito");
  auto* main = static_cast<QMainWindow*>(frame_->window());
  const QString title = main->windowTitle();
  ASSERT_TRUE(rt::testing::click(*frame_, "?BUTTON22"));  // Relogin
  LoginWindow* login = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (login = openLogin()) != nullptr; }, "the relogin"));
  rt::testing::waitIdle();
  EXPECT_FALSE(login->hosted()) << "a window of its own, over the frame";
  EXPECT_TRUE(login->window()->isEnabled());
  EXPECT_FALSE(main->menuBar()->isEnabled());
  EXPECT_FALSE(frame_->control("?BUTTON18:2")->isEnabled()) << "Pacientes";
  EXPECT_FALSE(hosted->window()->isEnabled());
  EXPECT_FALSE(own->window()->isEnabled());
  EXPECT_EQ(main->windowTitle(), title);

  logIn(*login);
  ASSERT_TRUE(waitUntil([] { return openLogin() == nullptr; }, "the login to close"));
  rt::testing::waitIdle();
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
  EXPECT_TRUE(main->menuBar()->isEnabled());
  EXPECT_TRUE(frame_->control("?BUTTON18:2")->isEnabled());
  EXPECT_TRUE(hosted->window()->isEnabled());
  EXPECT_TRUE(own->window()->isEnabled());
  EXPECT_EQ(hosted->control<QLineEdit>("?Direccion")->text(), "Calle 1");
  EXPECT_EQ(own->entry->text(), "escrito");
  for (rt::WindowDriver* w :
       {static_cast<rt::WindowDriver*>(hosted), static_cast<rt::WindowDriver*>(own)}) {
    w->post(rt::event::CloseWindow);
  }
  ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the windows to close"));
}

// A province's form: a record form of its own, with no rule of its own
// about the person's rights.
class ProvinceForm : public RecordForm {
 public:
  ProvinceForm() : RecordForm("FormularioProvincia", Provincias::def(), false) {}
  // A window of its own, as a form over its list is.
  bool hostable() const override { return false; }

 protected:
  QWidget* buildWindow() override {
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setWindowTitle("Provincia");
    auto* layout = new QVBoxLayout(w);
    auto* name = new QLineEdit(w);
    name->setObjectName("?PRV:PROVINCIA");
    layout->addWidget(name);
    for (const char* button : {"?OK", "?CANCEL"}) {
      auto* b = new QPushButton(QString::fromLatin1(button).mid(1), w);
      b->setObjectName(button);
      layout->addWidget(b);
    }
    fields().bind(name, "PRV:Provincia");
    return w;
  }
};

// The provinces stored, by name.
std::vector<std::string> storedProvinces() {
  std::vector<std::string> names;
  rt::testing::OtherWorkstation reader(rt::dataFilePath(rt::workingFolder(), mainDataFile()));
  const std::string sql = "SELECT Provincia FROM \"" + Provincias::def().storageName + "\"";
  sqlite3_exec(
      reader.connection(), sql.c_str(),
      [](void* found, int, char** values, char**) {
        static_cast<std::vector<std::string>*>(found)->push_back(values[0] ? values[0] : "");
        return 0;
      },
      &names, nullptr);
  return names;
}

int provincesNamed(const std::string& name) {
  const std::vector<std::string> stored = storedProvinces();
  return static_cast<int>(std::count(stored.begin(), stored.end(), name));
}

// A province's form opened on a thread of its own to add one, "Mendoza"
// typed in; `open` says whether it is still open.
class AddedProvince {
 public:
  explicit AddedProvince(rt::testing::WindowScript& script) {
    script.on("Provincia", [this](rt::WindowDriver& w) {
      form_ = &w;
      w.control<QLineEdit>("?PRV:PROVINCIA")->setText("Mendoza");
    });
    rt::start([this] {
      TableManagersInit();
      rt::ThreadRequest() = request::Insert;
      open_ = true;
      ProvinceForm().Run();
      open_ = false;
      form_ = nullptr;
      TableManagersKill();
      ended_ = true;
    });
  }
  rt::WindowDriver* form() const { return open_ ? form_ : nullptr; }
  bool ended() const { return ended_; }

 private:
  rt::WindowDriver* form_ = nullptr;
  bool open_ = false;
  bool ended_ = false;
};

// Adds user 2, the receptionist (login "recep", password "r", level 1).
void addReceptionist() {
  ASSERT_TRUE(rt::testing::runOnThread([] {
    TableManagersInit();
    relate(Usuarios::def()).open();
    access(Usuarios::def()).primeRecord();
    USU().Cod_Usuario = 2;
    USU().Nombre_Usuario = "Recepcion";
    USU().Login_Usuario = "recep";
    USU().Password_Usuario = passwordDigest("r");
    USU().NivelAcceso = 1;
    EXPECT_EQ(Usuarios::table().add(), 0);
    relate(Usuarios::def()).close();
    TableManagersKill();
  }));
}

// Ana, user 1, stored again as she was added, active.
void restoreAna() {
  rt::testing::OtherWorkstation other(rt::dataFilePath(rt::workingFolder(), mainDataFile()));
  ASSERT_TRUE(other.run("UPDATE Usuario SET Inactivo = 0, _rv = _rv + 1 WHERE Cod_Usuario = 1"));
  ASSERT_TRUE(rt::testing::runOnThread([] {
    TableManagersInit();
    relate(Usuarios::def()).open();
    USU().Cod_Usuario = 1;
    const bool stored = Usuarios::table().fetch(Usuarios::USU01) == rt::Fetch::Found;
    relate(Usuarios::def()).close();
    TableManagersKill();
    if (!stored) {
      EXPECT_TRUE(testing::addFirstUser("Ana", "ana", "clave", 9));
    }
  }));
}

// A user deleted or made inactive on another workstation ends his session
// there within the minute, whatever he does: the frame's minute reads his
// user again (windows open or not), so does a window's opening (it does not
// open) and a save (refused before its transaction, the form kept with what
// was typed). He is told once why, nobody works until somebody logs in, and
// whoever logs in then works on.
TEST_F(RunningFrameWithAUser, AUserRemovedElsewhereEndsTheSessionWithinTheMinute) {
  struct Removal {
    const char* what;
    const char* sql;
    const char* told;
  };
  const Removal removals[] = {
      {"deleted", "DELETE FROM Usuario WHERE Cod_Usuario = 1", "Su usuario ya no existe"},
      {"made inactive", "UPDATE Usuario SET Inactivo = 1, _rv = _rv + 1 WHERE Cod_Usuario = 1",
       "Su usuario fue marcado como Inactivo"},
  };
  enum class Found { Minute, Opening, Save };
  const std::pair<Found, const char*> ways[] = {{Found::Minute, "the frame's minute"},
                                                {Found::Opening, "a window's opening"},
                                                {Found::Save, "a save"}};
  // Somebody else stays a user: without users the login lets everybody in.
  ASSERT_NO_FATAL_FAILURE(addReceptionist());
  rt::testing::OtherWorkstation other(rt::dataFilePath(rt::workingFolder(), mainDataFile()));
  for (const Removal& removal : removals) {
    for (const auto& [way, wayName] : ways) {
      SCOPED_TRACE(std::string(removal.what) + ", found by " + wayName);
      rt::testing::ScriptedMessages told;
      rt::testing::WindowScript script;
      std::optional<AddedProvince> province;
      if (way == Found::Save) {
        province.emplace(script);
        ASSERT_TRUE(waitUntil([&] { return province->form() != nullptr; }, "the form"));
        ASSERT_TRUE(other.run(removal.sql)) << other.error();
        province->form()->post(rt::event::Accepted, province->form()->control("?OK"));
      } else {
        ASSERT_TRUE(other.run(removal.sql)) << other.error();
        if (way == Found::Minute) {
          frame_->post(rt::event::Timer);
        } else {
          province.emplace(script);
        }
      }
      LoginWindow* login = nullptr;
      ASSERT_TRUE(waitUntil([&] { return (login = openLogin()) != nullptr; }, "the login"));
      rt::testing::waitIdle();
      EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
      EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 0);
      EXPECT_EQ(provincesNamed("Mendoza"), 0) << "a save went through";
      if (way == Found::Opening) {
        EXPECT_EQ(script.pending(), 1u) << "the form opened";
      }
      if (way == Found::Save) {
        ASSERT_NE(province->form(), nullptr) << "the refused save closed the form";
        EXPECT_EQ(province->form()->control<QLineEdit>("?PRV:PROVINCIA")->text(), "Mendoza");
      }
      ASSERT_EQ(told.asked().size(), 1u) << "told once";
      EXPECT_EQ(told.asked()[0].caption, "Permisos del Usuario");
      EXPECT_EQ(told.asked()[0].text.cp1252().rfind(removal.told, 0), 0u) << told.asked()[0].text;

      ASSERT_NO_FATAL_FAILURE(restoreAna());
      logIn(*login);
      ASSERT_TRUE(waitUntil([] { return openLogin() == nullptr; }, "the login to close"));
      EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
      rt::testing::ScriptedMessages unsaved({rt::button::No});  // what was typed is dropped
      if (province && province->form() != nullptr) {
        province->form()->post(rt::event::Accepted, province->form()->control("?CANCEL"));
      }
      if (province) {
        ASSERT_TRUE(waitUntil([&] { return province->ended(); }, "the form's end"));
      }
    }
  }
}

// The frame's minute reads the user once: files another workstation holds
// keep the rights as they were, and the frame never waits on them.
TEST_F(RunningFrameWithAUser, TheMinuteNeverWaitsOnAHeldUsersTable) {
  rt::testing::OtherWorkstation other(rt::dataFilePath(rt::workingFolder(), mainDataFile()));
  ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
  std::vector<int> waits;
  rt::TimerHook previous = rt::setTimerHook([&waits](int ms, std::function<void()> fire) {
    waits.push_back(ms);
    fire();
  });
  rt::testing::ScriptedMessages told;
  ASSERT_TRUE(rt::testing::runOnThread([] { readSessionOnTimer(); }));
  rt::setTimerHook(std::move(previous));
  ASSERT_TRUE(other.run("ROLLBACK")) << other.error();
  EXPECT_TRUE(waits.empty()) << waits.size() << " waits";
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9);
  EXPECT_TRUE(told.asked().empty());
}

// While a relogin is under way nothing is saved: no close box, Alt+F4 or
// Esc reaches a changed form (the login comes to the front instead), and
// leaving the program then asks the form whether to drop its changes or go
// back to the login, never whether to save them. Whoever logs in is named
// in the frame's title at once, the form still open.
TEST_F(RunningFrameWithAUser, NothingIsSavedDuringAReloginAndTheTitleNamesWhoLogsIn) {
  ASSERT_NO_FATAL_FAILURE(addReceptionist());
  rt::testing::WindowScript script;
  AddedProvince province(script);
  ASSERT_TRUE(waitUntil([&] { return province.form() != nullptr; }, "the form"));
  QWidget* formWindow = province.form()->window();
  // Whatever is asked is answered as its first button: "Si" to a save.
  std::vector<rt::MessageRequest> asked;
  const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& m) {
    asked.push_back(m);
    return m.labels.empty() ? int{rt::button::Yes} : 2;  // back to the login
  });
  ASSERT_TRUE(rt::testing::click(*frame_, "?BUTTON22"));  // Relogin
  LoginWindow* login = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (login = openLogin()) != nullptr; }, "the relogin"));
  rt::testing::waitIdle();
  const std::pair<const char*, std::function<void()>> tries[] = {
      {"the form's close box or Alt+F4", [&] { formWindow->windowHandle()->close(); }},
      {"Esc on the form", [&] { QTest::keyClick(formWindow, Qt::Key_Escape); }},
      {"the login window's close", [&] { login->post(rt::event::CloseWindow); }},
      {"the frame's close box", [&] { frame_->window()->windowHandle()->close(); }},
  };
  for (const auto& [what, act] : tries) {
    SCOPED_TRACE(what);
    act();
    rt::testing::waitIdle();
    EXPECT_EQ(openLogin(), login) << "the login was left";
    EXPECT_NE(province.form(), nullptr) << "the form closed";
    EXPECT_EQ(provincesNamed("Mendoza"), 0) << "saved with nobody logged in";
    EXPECT_FALSE(ended_);
    for (const rt::MessageRequest& m : asked) {
      EXPECT_FALSE(m.labels.empty()) << "asked whether to save: " << m.text;
    }
  }
  EXPECT_EQ(asked.size(), 2u) << "the program's ends ask the form";
  for (const auto& [entry, text] : {std::pair{"?LOC:LOGIN", "recep"}, {"?LOC:PASSWORD", "r"}}) {
    login->control<QLineEdit>(entry)->setText(text);
    login->post(rt::event::Accepted, login->control(entry));
  }
  login->post(rt::event::Accepted, login->control("?OK"));
  ASSERT_TRUE(waitUntil([] { return openLogin() == nullptr; }, "the login to close"));
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 2);
  EXPECT_TRUE(frame_->window()->windowTitle().endsWith(" - USUARIO: Recepcion <1>"))
      << frame_->window()->windowTitle().toStdString();
  ASSERT_NE(province.form(), nullptr);
  EXPECT_EQ(province.form()->control<QLineEdit>("?PRV:PROVINCIA")->text(), "Mendoza");
  rt::setMessageHandler(previous);
  rt::testing::ScriptedMessages unsaved({rt::button::No});  // what was typed is dropped
  province.form()->post(rt::event::Accepted, province.form()->control("?CANCEL"));
  ASSERT_TRUE(waitUntil([&] { return province.ended(); }, "the form's end"));
}

// With login on, the backup reminder and its window wait until somebody
// has logged in: nobody copies the practice without logging in.
TEST_F(RunningFrameWithAUser, WithLoginOnTheBackupReminderComesAfterTheLogin) {
  frame_->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return ended_; }, "the first frame to close"));
  ASSERT_TRUE(rt::putIni("Respaldo", "Habilitado", "1", backupIniFile()));
  std::vector<std::string> steps;
  rt::registerProcedure("Respaldo", [&](const rt::ProcedureArgs&) {
    steps.push_back(GLO::Cod_Usuario_Logueado == 1 ? "respaldo tras el ingreso"
                                                   : "respaldo sin ingreso");
    return rt::kCompleted;
  });
  rt::testing::WindowScript login;
  login.on("", [&](rt::WindowDriver& w) {
    steps.push_back("ingreso");
    logIn(w);
  });
  // The frame shows its messages in its own window.
  login.on("Debe realizarse un respaldo", [&](rt::WindowDriver& w) {
    steps.push_back("aviso");
    w.post(rt::event::CloseWindow);
  });
  startFrame();
  ASSERT_TRUE(waitUntil([&] { return steps.size() == 3; }, "the login and the backup"));
  rt::unregisterProcedure("Respaldo");
  std::filesystem::remove(rt::iniFilePath(backupIniFile()));
  EXPECT_EQ(steps, (std::vector<std::string>{"ingreso", "aviso", "respaldo tras el ingreso"}));
}

// A window of a report's run: it opens (with a window of its own above it
// when `nested`) and closes again at once.
class ReportStepStandIn : public rt::WindowDriver {
 public:
  explicit ReportStepStandIn(bool nested) : nested_(nested) {}
  bool hostable() const override { return !nested_; }
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Paso del listado");
    auto* entry = new QLineEdit(w);
    entry->setObjectName("?ENTRY");
    Open(w);
    return rt::level::Benign;
  }
  int TakeWindowEvent() override {
    if (event() == rt::event::OpenWindow) {
      if (!nested_) ReportStepStandIn(true).Run();
      post(rt::event::CloseWindow);
    }
    return WindowDriver::TakeWindowEvent();
  }

 private:
  bool nested_;
};

// A report runs on a thread of its own, its windows one after another (the
// destination, the progress, the preview): when it ends, the list that
// started it is the active window again, not the list opened first.
TEST_F(RunningFrame, TheListThatStartedAReportIsActiveWhenTheReportEnds) {
  ListStandIn* patients = openList();
  ListStandIn* visits = openList();
  ASSERT_TRUE(patients != nullptr && visits != nullptr);
  ASSERT_TRUE(waitUntil([&] { return activeWindowThread() == visits->thread(); },
                        "the second list to be active"));
  bool reportEnded = false;
  rt::start([&] {
    for (int step = 0; step < 3; ++step) ReportStepStandIn(false).Run();
    reportEnded = true;
  });
  ASSERT_TRUE(waitUntil([&] { return reportEnded; }, "the report to end"));
  rt::testing::waitIdle();
  // Under a window manager the frame is activated when the window manager
  // answers the request, after the report's last window went.
  waitUntil([&] { return activeWindowThread() != 0; }, "a window to be active",
            std::chrono::seconds(5));
  EXPECT_EQ(activeWindowThread(), visits->thread()) << "the list that started the report";
  EXPECT_EQ(frame_->mdiArea()->activeSubWindow()->widget(), visits->window());
  patients->post(rt::event::CloseWindow);
  visits->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the lists to close"));
}

}  // namespace
}  // namespace core

namespace core {
namespace {

// The frame's menus open from a form, a window of its own, by the keys a
// person uses in the frame; the form's own letters come first, and a key
// no menu and no control marks opens nothing.
TEST_F(RunningFrame, TheFramesMenusOpenFromAFormByItsKeys) {
  FormStandIn* form = openStandIn<FormStandIn>();
  ASSERT_NE(form, nullptr);
  ASSERT_FALSE(form->hosted());
  xcb_connection_t* x = rt::testing::windowManagedX();
  if (x != nullptr) {
    ASSERT_TRUE(rt::testing::waitUntilPlaced(x, *form, "the form"));
  }
  form->bringToFront();
  form->entry->setFocus();
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == form->entry; }, "the focus"));
  const auto opened = []() -> QString {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu != nullptr ? menu->title() : QString();
  };
  struct Case {
    const char* what;
    std::function<void(QWidget*)> keys;
    QString menu;  // empty: none opens
  } cases[] = {
      {"Alt+G", [](QWidget* e) { QTest::keyClick(e, Qt::Key_G, Qt::AltModifier); }, "&General"},
      {"Alt+E", [](QWidget* e) { QTest::keyClick(e, Qt::Key_E, Qt::AltModifier); },
       QString::fromUtf8("&Edición")},
      {"F10", [](QWidget* e) { QTest::keyClick(e, Qt::Key_F10); }, "&General"},
      {"Alt alone",
       [](QWidget* e) {
         QTest::keyPress(e, Qt::Key_Alt);
         QTest::keyRelease(e, Qt::Key_Alt, Qt::AltModifier);
       },
       "&General"},
      {"Alt+O, the form's own button",
       [](QWidget* e) {
         QTest::keyPress(e, Qt::Key_Alt);
         QTest::keyClick(e, Qt::Key_O, Qt::AltModifier);
         QTest::keyRelease(e, Qt::Key_Alt, Qt::AltModifier);
       },
       {}},
      {"Alt+Z, no menu's letter",
       [](QWidget* e) { QTest::keyClick(e, Qt::Key_Z, Qt::AltModifier); },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.keys(form->entry);
    if (c.menu.isEmpty()) {
      rt::testing::waitIdle();
      EXPECT_EQ(opened(), QString());
      continue;
    }
    ASSERT_TRUE(waitUntil([&] { return opened() == c.menu; }, "the menu"));
    auto* menu = static_cast<QMenu*>(QApplication::activePopupWidget());
    EXPECT_NE(menu->activeAction(), nullptr) << "its first item chosen";
    if (x != nullptr) {
      EXPECT_TRUE(waitUntil([&] { return rt::testing::viewable(x, menu); }, "the menu shown"));
    }
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }, "closed"));
  }
  EXPECT_TRUE(waitUntil([&] { return form->pressed == 1; }, "Alt+O to press the form's button"));
  EXPECT_EQ(form->entry->text(), "") << "no letter was typed";
  form->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the form to close"));
}

// A message stays in sight until it is answered, even when its thread's
// work is behind another thread's: a second copy of a window that runs once
// brings the first copy forward and says so.
TEST_F(RunningFrame, AMessageOfAThreadWhoseWorkIsBehindIsShownUntilAnswered) {
  ListStandIn* first = openList();
  ASSERT_NE(first, nullptr);
  const rt::ThreadNumber firstThread = first->thread();
  bool ended = false;
  rt::start([&] {
    SecondCopyStandIn second(firstThread);
    second.Run();
    ended = true;
  });
  rt::WindowDriver* message = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (rt::WindowDriver* w : rt::WindowDriver::openWindows()) {
          if (w->window() && w->window()->windowTitle() == "Ya abierta") message = w;
        }
        return message != nullptr;
      },
      "the message"));
  // The first copy in front in the frame; the message, a window of its own
  // over the frame, may well be the active window by then.
  ASSERT_TRUE(waitUntil(
      [&] {
        QMdiSubWindow* inFront = frame_->mdiArea()->activeSubWindow();
        return inFront != nullptr && inFront->widget() == first->window();
      },
      "the first copy in front"));
  rt::testing::waitIdle();
  EXPECT_TRUE(message->window()->isVisible());
  EXPECT_FALSE(message->setAside());
  if (xcb_connection_t* x = rt::testing::windowManagedX()) {
    EXPECT_TRUE(waitUntil([&] { return rt::testing::viewable(x, message->window()); },
                          "the message on the screen"));
  }
  message->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return ended; }, "the second copy to end"));
  first->post(rt::event::CloseWindow);
  ASSERT_TRUE(waitUntil([&] { return lists_ == 0; }, "the list to close"));
}

}  // namespace
}  // namespace core
