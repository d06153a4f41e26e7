// The login window: no users, the last login offered, letter case, twin
// logins, a wrong password, Cancelar with and without a correct password, the
// activity log's file after a login, and the passwords an earlier version
// stored as typed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <filesystem>

#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/users_windows.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/password_digest.h"
#include "core/tables/table_managers.h"
#include "core/testing/practice_folder.h"
#include "core/testing/probed_window.h"
#include "platform/base/child_process.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/record_buffer.h"
#include "platform/data/structure_versions.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;

struct User {
  const char* name;
  const char* login;
  const char* password;
  int level;
  int inactive = 0;
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(core::testing::openFreshPractice("login", folder_));
    rt::putIni("Sistema", "Usuario", "", "win.ini");
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 0;
    GLO::Nombre_Usuario_Logueado.clear();
    BuildArchivoLog();  // as the start does, before anyone has logged in
    previous_ = rt::setHaltHandler([this](int) { halted_ = true; });
  }
  void TearDown() override {
    rt::setHaltHandler(previous_);
    rt::closeDatabase();
  }

  // The login as a start runs it, nobody logged in yet: whether its window
  // opened (halted_ tells whether the program ended).
  bool loginAtStart() {
    bool opened = false;
    halted_ = false;
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 0;
    EXPECT_TRUE(runOnThread([&] {
      TableManagersInit();
      testing::Probed<LoginWindow> window;
      window.probe([&](LoginWindow&) { opened = true; });
      window.Run();
      TableManagersKill();
    }));
    return opened;
  }

  // Stores the users (any given replace those stored before), then runs the
  // login with the script.
  void login(const std::vector<User>& users, std::vector<std::function<void(LoginWindow&)>> steps) {
    runOnThread([&] {
      TableManagersInit();
      relate(Usuarios::def()).open();
      if (!users.empty()) {
        ASSERT_EQ(rt::sql::Connection::get().exec("DELETE FROM main.Usuario"), SQLITE_OK);
      }
      // Stored as a file holds them: twins of a login date from before
      // logins were kept distinct, so they are written past the table's rules.
      std::uint16_t code = 0;
      for (const User& u : users) {
        access(Usuarios::def()).primeRecord();
        USU().Cod_Usuario = ++code;
        USU().Nombre_Usuario = u.name;
        USU().Login_Usuario = u.login;
        USU().Password_Usuario = passwordDigest(u.password);
        USU().NivelAcceso = static_cast<std::uint8_t>(u.level);
        USU().Inactivo = static_cast<std::uint8_t>(u.inactive);
        ASSERT_EQ(Usuarios::table().add(), 0);
      }
      relate(Usuarios::def()).close();
      testing::Probed<LoginWindow> window;
      for (auto& step : steps) window.probe(step);
      window.Run();
      TableManagersKill();
    });
  }

  std::filesystem::path folder_;
  bool halted_ = false;
  rt::HaltHandler previous_;
};

// A step that types into an entry and accepts it.
std::function<void(LoginWindow&)> type(const char* control, const char* text) {
  return [=](LoginWindow& w) {
    w.control<QLineEdit>(control)->setText(rt::toQString(text));
    w.post(rt::event::Accepted, w.control(control));
  };
}
std::function<void(LoginWindow&)> press(const char* control) {
  return [=](LoginWindow& w) { w.post(rt::event::Accepted, w.control(control)); };
}

const std::vector<User> kUsers = {
    {"Ana Perez", "ana", "Secreto", 5},
    {"Ana Gomez", "ANA", "otra", 9},  // the same login in the key's order: second
    {"Beto", "beto", "b", 9},
};

TEST_F(LoginTest, NoUsersMeansNoRestriction) {
  login({}, {});
  EXPECT_FALSE(halted_);
  EXPECT_EQ(GLO::Nombre_Usuario_Logueado, "Sin Restricción"_cp);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9);
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
}

// Another workstation holds the users' file as the login starts over no
// users, and commits at the login's first wait: the count waits it out and
// lets everyone in, never taking the held file for users nobody could log
// in as.
TEST_F(LoginTest, NoUsersWhileAnotherWorkstationCommitsIsStillNoRestriction) {
  login({}, {});
  GLO::Nombre_Usuario_Logueado.clear();
  GLO::Nivel_Usuario_Logueado = 0;
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  bool holding = false;
  int commits = 0;
  rt::TimerHook previous;
  previous = rt::setTimerHook([&](int ms, std::function<void()> fire) {
    if (holding && other.run("COMMIT")) {
      holding = false;
      ++commits;
    }
    if (previous) {
      previous(ms, std::move(fire));
    } else {
      fire();
    }
  });
  ASSERT_TRUE(runOnThread([&] {
    TableManagersInit();
    rt::resetTableStatements();
    holding = other.run("BEGIN EXCLUSIVE");
    ASSERT_TRUE(holding) << other.error();
    testing::Probed<LoginWindow> window;
    // A login that waits for somebody is left as a person would leave it.
    window.probe([](LoginWindow& w) {
      if (GLO::Nombre_Usuario_Logueado != "Sin Restricción"_cp) press("?CANCEL")(w);
    });
    window.Run();
    TableManagersKill();
  }));
  rt::setTimerHook(previous);
  EXPECT_EQ(commits, 1);
  EXPECT_FALSE(halted_);
  EXPECT_EQ(GLO::Nombre_Usuario_Logueado, "Sin Restricción"_cp);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9);
}

TEST_F(LoginTest, LoginInOtherCaseFindsTheFirstTwinAndOkRecordsIt) {
  ScriptedMessages messages;
  std::string logBefore;
  login(kUsers, {[&](LoginWindow& w) {
                   logBefore = GLO::ArchivoLog;
                   EXPECT_FALSE(w.control("?OK")->isEnabled());
                 },
                 type("?LOC:LOGIN", "aNa"), type("?LOC:PASSWORD", "otra"),  // the twin's: refused
                 type("?LOC:LOGIN", "ana"), type("?LOC:PASSWORD", "secreto"),  // case counts
                 type("?LOC:LOGIN", "ANA"), type("?LOC:PASSWORD", "Secreto"),
                 [](LoginWindow& w) { EXPECT_TRUE(w.control("?OK")->isEnabled()); }, press("?OK")});
  EXPECT_FALSE(halted_);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, " Error de Acceso...");
  EXPECT_EQ(messages.asked()[0].text.cp1252().substr(0, 31), " El password que ha ingresado n");
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 5);
  EXPECT_EQ(GLO::Nombre_Usuario_Logueado, "Ana Perez");
  EXPECT_EQ(rt::getIni("Sistema", "Usuario", "", "win.ini"), "ANA");
  EXPECT_NE(GLO::ArchivoLog.find("LogTL-0001-"), std::string::npos);
  EXPECT_NE(GLO::ArchivoLog, logBefore);
}

TEST_F(LoginTest, LastLoginIsOfferedWithTheFocusInThePassword) {
  rt::putIni("Sistema", "Usuario", "beto", "win.ini");
  login(kUsers,
        {[](LoginWindow& w) {
           EXPECT_EQ(w.control<QLabel>("?GLO:NOMBRE_USUARIO_LOGUEADO")->text(), "Beto");
           EXPECT_EQ(w.control<QLineEdit>("?LOC:LOGIN")->text(), "beto");
           EXPECT_EQ(w.window()->focusWidget(), w.control("?LOC:PASSWORD"));
           // A compact window, not the toolkit's default size.
           EXPECT_LT(w.window()->width(), 500);
           EXPECT_LT(w.window()->height(), 350);
         },
         type("?LOC:PASSWORD", "b"), press("?BUTTON2")});  // Cancelar after a correct password
  EXPECT_FALSE(halted_);
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 3);
  EXPECT_EQ(rt::getIni("Sistema", "Usuario", "", "win.ini"), "beto");  // not written again
}

// A users table that cannot be read is never taken for an empty one: nobody
// gets in without restriction, and leaving the window ends the program.
TEST_F(LoginTest, AnUnreadableUsersTableLetsNobodyIn) {
  ASSERT_TRUE(runOnThread([&] {
    TableManagersInit();
    relate(Usuarios::def()).open();
    access(Usuarios::def()).primeRecord();
    USU().Nombre_Usuario = "Ana";
    USU().Login_Usuario = "ana";
    USU().Password_Usuario = "x";
    USU().NivelAcceso = 5;
    access(Usuarios::def()).insertNumbered(false);
    access(Usuarios::def()).insert(false);
    relate(Usuarios::def()).close();
    TableManagersKill();
  }));
  rt::closeDatabase();
  // Zero the users table's root page, as a damaged disk would.
  const std::string file = (folder_ / "Varneta.dat").string();
  const std::string command =
      "/usr/bin/python3 -c \"import sqlite3,sys\n"
      "c=sqlite3.connect(sys.argv[1]); size=c.execute('pragma page_size').fetchone()[0]\n"
      "root=c.execute(\\\"select rootpage from sqlite_master where type='table' and "
      "name='Usuario'\\\").fetchone()[0]; c.close()\n"
      "f=open(sys.argv[1],'r+b'); f.seek((root-1)*size); f.write(bytes(size)); f.close()\" " +
      file;
  ASSERT_EQ(std::system(command.c_str()), 0);
  ASSERT_EQ(openPracticeDatabase(folder_), 0);
  ScriptedMessages messages;
  bool opened = false;
  ASSERT_TRUE(runOnThread([&] {
    TableManagersInit();
    testing::Probed<LoginWindow> window;
    window.probe([&](LoginWindow& w) {
      opened = true;
      w.post(rt::event::Accepted, w.control("?BUTTON2"));  // Cancelar
    });
    window.Run();
    TableManagersKill();
  }));
  EXPECT_NE(GLO::Nivel_Usuario_Logueado, 9);
  EXPECT_NE(GLO::Nombre_Usuario_Logueado, "Sin Restricción"_cp);
  EXPECT_TRUE(halted_) << "the window " << (opened ? "was left" : "could not open")
                       << ": the program ends";
}

TEST_F(LoginTest, CancelarWithoutACorrectPasswordEndsTheProgram) {
  ScriptedMessages messages;
  login(kUsers, {type("?LOC:LOGIN", "nadie"),
                 type("?LOC:PASSWORD", ""),  // after an unknown login nothing can match
                 press("?BUTTON2")});
  EXPECT_TRUE(halted_);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].text.cp1252().substr(0, 30), " El login de usuario que ha in");
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
}

// A login changed after its password was checked takes the check back: the
// code, name and level logged in are always one user's. The password typed
// again logs the new login in; one left unchecked logs nobody in.
TEST_F(LoginTest, ALoginChangedAfterThePasswordAsksForThePasswordAgain) {
  auto takenBack = [](LoginWindow& w) {
    EXPECT_FALSE(w.control("?OK")->isEnabled());
    EXPECT_EQ(w.control<QLineEdit>("?LOC:PASSWORD")->text(), "");
    EXPECT_EQ(w.LoggedIn, 0);
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
    EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 0);
  };
  {
    SCOPED_TRACE("the password typed again");
    login(kUsers, {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"),
                   type("?LOC:LOGIN", "ana"), takenBack,
                   [](LoginWindow& w) {
                     EXPECT_EQ(w.control<QLabel>("?GLO:NOMBRE_USUARIO_LOGUEADO")->text(),
                               "Ana Perez");
                     EXPECT_EQ(w.window()->focusWidget(), w.control("?LOC:PASSWORD"));
                   },
                   type("?LOC:PASSWORD", "Secreto"), press("?OK")});
    EXPECT_FALSE(halted_);
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
    EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 5);
    EXPECT_EQ(GLO::Nombre_Usuario_Logueado, "Ana Perez");
    EXPECT_EQ(rt::getIni("Sistema", "Usuario", "", "win.ini"), "ana");
  }
  struct Case {
    const char* name;
    const char* login;  // typed after beto's password was checked
  };
  for (const Case& c : {Case{"another user", "ana"}, Case{"an unknown login", "nadie"}}) {
    SCOPED_TRACE(c.name);
    halted_ = false;
    ScriptedMessages messages;
    login(kUsers, {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"),
                   type("?LOC:LOGIN", c.login), takenBack, press("?BUTTON2")});
    EXPECT_TRUE(halted_) << "nobody logged in: Cancelar ends the program";
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
    EXPECT_EQ(rt::getIni("Sistema", "Usuario", "", "win.ini"), "ana");
  }
  // The same user's login typed again keeps the check.
  login(kUsers, {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"), type("?LOC:LOGIN", "beto"),
                 [](LoginWindow& w) { EXPECT_TRUE(w.control("?OK")->isEnabled()); }, press("?OK")});
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 3);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9);
}

// A user kept, marked inactive, instead of deleted lets nobody in, not even
// with the right password, and is not offered as the last login.
TEST_F(LoginTest, AnInactiveUserCannotLogIn) {
  rt::putIni("Sistema", "Usuario", "carla", "win.ini");
  std::vector<User> users = kUsers;
  users.push_back({"Carla", "carla", "c", 9, 1});
  ScriptedMessages messages;
  login(users, {[](LoginWindow& w) {
                  EXPECT_EQ(w.control<QLineEdit>("?LOC:LOGIN")->text(), "");
                  EXPECT_EQ(GLO::Nombre_Usuario_Logueado, "");
                },
                type("?LOC:LOGIN", "Carla"), type("?LOC:PASSWORD", "c"), press("?BUTTON2")});
  EXPECT_TRUE(halted_);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, " Error de Acceso...");
  const std::string said = messages.asked()[0].text.cp1252();
  for (const char* words : {"está|marcado como Inactivo"_cp, "consulte con el Administrador"})
    EXPECT_NE(said.find(words), std::string::npos) << QString::fromLatin1(words).toStdString();
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
}

// A user whose password is empty logs in by keyboard: leaving the untouched
// password box forward (Tab, or Enter, which moves as Tab does) checks it.
// Leaving it backward checks nothing: nobody is told his password is wrong
// for a box he skipped.
TEST_F(LoginTest, AnEmptyPasswordIsCheckedWhenItsBoxIsLeftForward) {
  std::vector<User> users = kUsers;
  users.push_back({"Dora", "dora", "", 1});
  struct Case {
    const char* what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool checked;
  };
  for (const Case& c : {Case{"Tab", Qt::Key_Tab, Qt::NoModifier, true},
                        Case{"Enter", Qt::Key_Return, Qt::NoModifier, true},
                        Case{"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, false}}) {
    SCOPED_TRACE(c.what);
    halted_ = false;
    GLO::Cod_Usuario_Logueado = 0;
    ScriptedMessages messages;
    bool okEnabled = false;
    QString focusedAfter;
    login(users, {type("?LOC:LOGIN", "dora"),
                  [](LoginWindow& w) {
                    QApplication::setActiveWindow(w.window());
                    w.control("?LOC:PASSWORD")->setFocus(Qt::TabFocusReason);
                  },
                  [&](LoginWindow& w) {
                    EXPECT_EQ(QApplication::focusWidget(), w.control("?LOC:PASSWORD"));
                    QTest::keyClick(w.control("?LOC:PASSWORD"), c.key, c.modifiers);
                  },
                  [&](LoginWindow& w) {
                    okEnabled = w.control("?OK")->isEnabled();
                    if (QWidget* now = QApplication::focusWidget())
                      focusedAfter = now->objectName();
                  },
                  press(c.checked ? "?OK" : "?BUTTON2")});
    EXPECT_EQ(okEnabled, c.checked);
    EXPECT_EQ(halted_, !c.checked);
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, c.checked ? 4 : 0);
    EXPECT_TRUE(messages.asked().empty()) << "nothing told: " << messages.asked()[0].text;
    if (c.checked) {
      EXPECT_EQ(focusedAfter, "?OK");
    }
  }
}

// Another workstation in the middle of a commit: a process of its own holds
// the write lock of the file's pending byte, as SQLite's writer does while it
// commits, so no reader may begin; until release() or the end.
class HeldByAnotherProcess {
 public:
  explicit HeldByAnotherProcess(const std::filesystem::path& file) {
    int ready[2];
    int done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) return;
    // It ends with the test however that ends.
    child_ = rt::forkEndingWithThisProcess();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);  // the end of the parent's release
      const int fd = ::open(file.c_str(), O_RDWR);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 0x40000000;
      lock.l_len = 1;
      const char held = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
      char byte = 0;
      if (::write(ready[1], &held, 1) == 1) (void)!::read(done[0], &byte, 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    release_ = done[1];
    char held = '0';
    held_ = child_ > 0 && ::read(ready[0], &held, 1) == 1 && held == '1';
    ::close(ready[0]);
  }
  ~HeldByAnotherProcess() { release(); }
  HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
  HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;
  bool held() const { return held_; }
  void release() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// The login at a start while another workstation commits to the file of a
// table the users relate to: the open waits for it, says that the file could
// not be opened (not that a table could not be created), then asks whether
// to wait again. Retry, once the other is done, gives the login window; no
// answer ever gives the program without a login.
TEST_F(LoginTest, ATableHeldByAnotherWorkstationIsWaitedForAndNeverSkipsTheLogin) {
  for (const bool retry : {true, false}) {
    SCOPED_TRACE(retry ? "retry" : "cancel");
    login(kUsers, {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"), press("?OK")});
    halted_ = false;
    GLO::Cod_Usuario_Logueado = 0;
    // A start: nothing of the files read yet.
    rt::closeDatabase();
    ASSERT_EQ(openPracticeDatabase(folder_), 0);
    HeldByAnotherProcess other(folder_ / "VarnetaC.dat");
    ASSERT_TRUE(other.held());
    std::vector<rt::MessageRequest> asked;
    const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& m) {
      asked.push_back(m);
      if (m.buttons != (rt::button::Retry | rt::button::Cancel)) return int{rt::button::Ok};
      other.release();
      return int{retry ? rt::button::Retry : rt::button::Cancel};
    });
    bool opened = false;
    halted_ = false;
    ASSERT_TRUE(runOnThread(
        [&] {
          TableManagersInit();
          testing::Probed<LoginWindow> window;
          window.probe([&](LoginWindow&) { opened = true; });
          window.probe(type("?LOC:LOGIN", "beto"));
          window.probe(type("?LOC:PASSWORD", "b"));
          window.probe(press("?OK"));
          EXPECT_EQ(window.Run(), rt::kCompleted);
          TableManagersKill();
        },
        std::chrono::seconds(60)));  // the open waits out the lock first
    rt::setMessageHandler(previous);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, "Error de Acceso");
    EXPECT_EQ(
        asked[0].text.cp1252().rfind("Archivo (LogConsultas) no pudo ser abierto.  Error: ", 0), 0u)
        << asked[0].text;
    EXPECT_EQ(asked[1].caption, "Validación de Ingreso al Sistema"_cp);
    EXPECT_EQ(opened, retry);
    EXPECT_EQ(halted_, !retry);
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, retry ? 3 : 0);
  }
}

// Users that cannot be read at all (a related table that cannot be made)
// let nobody in: the program says why and ends.
TEST_F(LoginTest, UsersThatCannotBeReadEndTheProgramSayingWhy) {
  login(kUsers, {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"), press("?OK")});
  rt::closeDatabase();
  ASSERT_EQ(openPracticeDatabase(folder_), 0);
  rt::sql::Connection& c = rt::sql::Connection::get();
  const std::string table =
      c.schemaOf(clinicalDataFile()) + "." + rt::sql::quoteName(LogConsultas::def().storageName);
  ASSERT_EQ(c.exec("DROP TABLE " + table + "; CREATE VIEW " + table + " AS SELECT 1 AS x"),
            SQLITE_OK);
  ScriptedMessages messages;
  const bool opened = loginAtStart();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(halted_);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[1].caption, "Validación de Ingreso al Sistema"_cp);
  EXPECT_EQ(
      messages.asked()[1].text.cp1252().rfind("No se pueden leer los usuarios del sistema", 0), 0u);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 0);
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
}

// A reminders table a newer version of the program wrote keeps the login
// from opening the users with their relations: one message names that table
// and its file and says this workstation must be updated; the users are not
// blamed, and nobody is let in.
TEST_F(LoginTest, ANewerRemindersTableIsNamedOnceAndTheUsersAreNotBlamed) {
  login(kUsers, {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"), press("?OK")});
  const rt::TableDef& reminders = AgendaRecordatoria::def();
  rt::sql::Connection& c = rt::sql::Connection::get();
  ASSERT_EQ(c.exec("UPDATE " + c.schemaOf(*reminders.file) +
                   "._varneta_meta SET version = version + 1 WHERE tbl = '" +
                   reminders.storageName + "'"),
            SQLITE_OK);
  rt::closeDatabase();
  ASSERT_EQ(openPracticeDatabase(folder_), 0);
  ScriptedMessages messages;
  const bool opened = loginAtStart();
  EXPECT_FALSE(opened);
  EXPECT_TRUE(halted_);
  ASSERT_EQ(messages.asked().size(), 1u);
  const std::string text = messages.asked()[0].text.cp1252();
  EXPECT_EQ(messages.asked()[0].caption, "Datos de una versión más nueva del programa"_cp);
  EXPECT_NE(text.find("la tabla " + reminders.label + " del archivo " + reminders.file->fileName),
            std::string::npos)
      << text;
  EXPECT_NE(
      text.find("versión más nueva del programa: esta estación de trabajo debe actualizarse"_cp),
      std::string::npos)
      << text;
  EXPECT_EQ(text.find("(47)"), std::string::npos) << text;
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
}

// The users table as the previous version stored it: passwords as typed, in
// a field of 20 characters.
const rt::TableDef& usersAsStoredBefore() {
  static const rt::TableDef def = [] {
    rt::TableBuilder b("Usuarios", "USU", "Usuario", mainDataFile(), 1);
    b.field<rt::UShort>("Cod_Usuario")
        .field<rt::String<60>>("Nombre_Usuario")
        .field<rt::String<20>>("Login_Usuario")
        .field<rt::String<20>>("Password_Usuario")
        .field<rt::Byte>("NivelAcceso")
        .field<rt::Byte>("Inactivo")
        .key("USU01", "Cod_Usuario", rt::KeyKind::Primary, true, "Codigo Interno", 1)
        .key("USU02", "Nombre_Usuario", rt::KeyKind::Duplicates, true, "Nombre")
        .key("USU03", "Login_Usuario", rt::KeyKind::Duplicates, true, "Login")
        .memo("Notas", 1000);
    return b.build();
  }();
  return def;
}

// Each user's login and password as the file holds them, and the users
// table's structure version.
std::vector<std::pair<std::string, std::string>> storedPasswords() {
  std::vector<std::pair<std::string, std::string>> rows;
  rt::sql::Statement s(rt::sql::Connection::get().db(),
                       "SELECT Login_Usuario, Password_Usuario FROM main.Usuario ORDER BY _id");
  while (s.valid() && s.step() == SQLITE_ROW) {
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 1)));
  }
  return rows;
}
int storedUsersVersion() {
  return rt::storedTableVersion(rt::sql::Connection::get().db(), "main", "Usuario");
}

// A data file of the previous version keeps its users' passwords as typed:
// the first start turns them into digests, the same passwords still log in,
// and a later start leaves the digests as they are.
TEST_F(LoginTest, PasswordsStoredAsTypedBecomeDigestsOnceAndStillLogIn) {
  const std::vector<std::pair<std::string, std::string>> typed = {
      {"admin", "AdminPw1"}, {"ana", " con espacios"}, {"beto", ""}};
  ASSERT_TRUE(runOnThread([&] {
    rt::Table& before = rt::table(usersAsStoredBefore());
    ASSERT_EQ(before.open(), 0);
    const auto& fields = usersAsStoredBefore().fields;
    int code = 0;
    for (const auto& [login, password] : typed) {
      before.clear();
      rt::setFieldNumber(fields[0], before.record(), ++code);
      rt::setFieldText(fields[1], before.record(), "Usuario " + login);
      rt::setFieldText(fields[2], before.record(), login);
      rt::setFieldText(fields[3], before.record(), password);
      rt::setFieldNumber(fields[4], before.record(), 9);
      ASSERT_EQ(before.add(), 0);
    }
    before.close();
  }));
  ASSERT_EQ(storedUsersVersion(), 1);
  ASSERT_EQ(storedPasswords(), typed);
  rt::closeDatabase();
  ASSERT_EQ(openPracticeDatabase(folder_), 0);

  ScriptedMessages messages;
  login({}, {type("?LOC:LOGIN", "admin"), type("?LOC:PASSWORD", "adminpw1"),  // refused
             type("?LOC:LOGIN", "admin"), type("?LOC:PASSWORD", "AdminPw1"),
             [](LoginWindow& w) { EXPECT_TRUE(w.control("?OK")->isEnabled()); }, press("?OK")});
  EXPECT_FALSE(halted_);
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].caption, " Error de Acceso...");
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 1);
  EXPECT_EQ(GLO::Nombre_Usuario_Logueado, "Usuario admin");

  EXPECT_EQ(storedUsersVersion(), 2);
  const auto digested = storedPasswords();
  ASSERT_EQ(digested.size(), typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    SCOPED_TRACE(typed[i].first);
    EXPECT_EQ(digested[i].first, typed[i].first);
    EXPECT_NE(digested[i].second, typed[i].second);
    EXPECT_EQ(digested[i].second.rfind("pbkdf2-sha256$", 0), 0u) << digested[i].second;
    EXPECT_TRUE(passwordMatches(typed[i].second, digested[i].second));
  }
  // The others log in with their own passwords, leading spaces and all.
  for (const auto& [user, password] :
       {std::pair<const char*, const char*>{"ana", " con espacios"}, {"beto", ""}}) {
    GLO::Cod_Usuario_Logueado = 0;
    login({}, {type("?LOC:LOGIN", user), type("?LOC:PASSWORD", password), press("?OK")});
    EXPECT_NE(GLO::Cod_Usuario_Logueado, 0) << user;
  }
  EXPECT_EQ(messages.asked().size(), 1u);

  rt::closeDatabase();
  ASSERT_EQ(openPracticeDatabase(folder_), 0);
  ASSERT_TRUE(runOnThread([] {
    ASSERT_EQ(Usuarios::table().open(), 0);
    Usuarios::table().close();
  }));
  EXPECT_EQ(storedPasswords(), digested) << "a digest is never digested again";
}

// A form of another thread with a change: the first close asks whether to
// keep it, answered with Esc (the form stays); the next one closes it.
class ChangedForm : public rt::WindowDriver {
 public:
  int Init() override {
    auto* w = new QWidget;
    w->setWindowTitle("Actualizando un Registro de Pacientes");
    new QLineEdit(w);
    Open(w);
    return rt::level::Benign;
  }
  int TakeCloseEvent() override { return asked_++ == 0 ? rt::level::Notify : rt::level::Benign; }

 private:
  int asked_ = 0;
};

// Relogin with a changed form open, Cancelar, and Esc on the form's question:
// the login window comes back with the focus in its first empty box, where
// typing goes on.
TEST_F(LoginTest, CancelarKeptBackByAChangedFormLeavesTheFocusInTheFirstEmptyBox) {
  struct Case {
    const char* login;  // typed before Cancelar
    const char* focused;
  };
  for (const Case& c : {Case{"", "?LOC:LOGIN"}, Case{"beto", "?LOC:PASSWORD"}}) {
    SCOPED_TRACE(c.login);
    ChangedForm* form = nullptr;
    bool formEnded = false;
    rt::start([&] {
      ChangedForm f;
      form = &f;
      f.Run();
      form = nullptr;
      formEnded = true;
    });
    ASSERT_TRUE(rt::testing::waitUntil([&] { return form != nullptr && form->isOpen(); },
                                       "the changed form"));
    std::vector<std::function<void(LoginWindow&)>> steps;
    if (*c.login != '\0') steps.push_back(type("?LOC:LOGIN", c.login));
    steps.push_back([](LoginWindow& w) {
      w.control("?BUTTON2")->setFocus();
      w.post(rt::event::Accepted, w.control("?BUTTON2"));  // Cancelar
    });
    steps.push_back([](LoginWindow&) {});  // the close, and the form's answer
    std::string focused;
    steps.push_back([&](LoginWindow& w) {
      QWidget* now = w.window()->focusWidget();
      focused = now != nullptr ? rt::fromQString(now->objectName()) : "nothing";
    });
    for (auto& step : {type("?LOC:LOGIN", "beto"), type("?LOC:PASSWORD", "b"), press("?OK")})
      steps.push_back(step);
    login(kUsers, steps);
    EXPECT_EQ(focused, c.focused);
    EXPECT_FALSE(halted_) << "the changed form kept the program";
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, 3);
    ASSERT_NE(form, nullptr);
    form->post(rt::event::CloseWindow);
    ASSERT_TRUE(rt::testing::waitUntil([&] { return formEnded; }, "the form to close"));
  }
}

}  // namespace
}  // namespace core
