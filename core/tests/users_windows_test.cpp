// The record form and the list window on the users form and list: requests,
// activity lines, the save question, protection, lookups, the level rules,
// the locator and paging, and the login window.
#include "core/frame/users_windows.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/aids/font_scaler.h"
#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/navigation_toolbar.h"
#include "core/frame/program_startup.h"
#include "core/frame/settings_store.h"
#include "core/frame/system_settings_window.h"
#include "core/frame/window_font_start.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/password_digest.h"
#include "core/tables/table_managers.h"
#include "core/testing/probed_window.h"
#include "core/testing/window_font_reset.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/text_box_paste.h"
#include "platform/ui/windows/window_placement.h"

namespace core {
namespace {

using rt::testing::click;
using rt::testing::runOnThread;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;

constexpr char kFormTitle[] = "Actualizando un registro de Usuarios";
constexpr char kListTitle[] = "Examinando el archivo de Usuarios";

class UsersWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = rt::testing::freshFolder("users");
    std::filesystem::create_directories(folder_ / "tmp");
    setenv("TEMP", rt::runtimeName(folder_ / "tmp").c_str(), 1);
    ASSERT_EQ(openPracticeDatabase(folder_), 0);
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 9;
    GLO::Nombre_Usuario_Logueado.clear();
    GLO::ArchivoIni = rt::runtimeName(folder_ / "Dezedu.ini");
    // Login off, as the settings file says: beside users with passwords a
    // file without the switch reads as login on.
    setLogin(0);
    BuildArchivoLog();
    // The log lies in the account's temp folder, shared by every test here.
    std::filesystem::remove(rt::resolvePath(GLO::ArchivoLog));
  }
  void TearDown() override {
    rt::closeDatabase();
    unsetenv("TEMP");
    GLO::LoginRequerido = 0;
  }

  // The login switch, as the settings file holds it and as this workstation
  // read it at its start.
  static void setLogin(int on) {
    GLO::LoginRequerido = static_cast<std::uint8_t>(on);
    ASSERT_TRUE(rt::putIni("Login", "Login", std::to_string(on), GLO::ArchivoIni));
  }

  // Runs the body on a logical thread that has its table managers.
  void onThread(const std::function<void()>& body) {
    ASSERT_TRUE(runOnThread([&] {
      TableManagersInit();
      relate(Usuarios::def()).open();
      body();
      relate(Usuarios::def()).close();
      TableManagersKill();
    }));
  }

  // On a thread: adds a user and answers its code.
  static int addUser(std::string_view name, std::string_view login, std::string_view password,
                     int level) {
    TableAccess& a = access(Usuarios::def());
    a.primeRecord();
    USU().Nombre_Usuario = name;
    USU().Login_Usuario = login;
    USU().Password_Usuario = password;
    USU().NivelAcceso = static_cast<std::uint8_t>(level);
    EXPECT_EQ(a.insertNumbered(false), level::Benign);
    EXPECT_EQ(a.insert(false), level::Benign);
    return USU().Cod_Usuario;
  }
  static void removeAllUsers() {
    rt::Table& users = Usuarios::table();
    while (users.records().number().value() > 0) {
      users.setToStart(Usuarios::USU01);
      ASSERT_EQ(users.next(), rt::Step::Record);
      ASSERT_EQ(users.remove(), 0);
    }
  }
  static void readUser(int code) {
    USU().Cod_Usuario = static_cast<std::uint16_t>(code);
    ASSERT_EQ(Usuarios::table().fetch(Usuarios::USU01), rt::Fetch::Found);
  }
  // On a thread: a user "Ana" stored, read and asked for change; answers
  // its code.
  static int userToChange() {
    const int code = addUser("Ana", "ana", "x", 5);
    readUser(code);
    rt::ThreadRequest() = request::Change;
    return code;
  }
  // On a thread: the session of the user `code` at `level`, which his
  // stored record gives him (the rights are read from it when used).
  static void logInAs(int code, int level) {
    readUser(code);
    USU().NivelAcceso = static_cast<std::uint8_t>(level);
    ASSERT_EQ(Usuarios::table().put(), 0);
    GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(code);
    GLO::Nivel_Usuario_Logueado = static_cast<std::uint8_t>(level);
  }

  // The activity lines without their date and time.
  std::vector<std::string> logLines() const {
    std::vector<std::string> lines;
    std::ifstream in(rt::resolvePath(GLO::ArchivoLog));
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line.size() > 22 ? line.substr(22) : line);
    }
    return lines;
  }

  std::filesystem::path folder_;
};

using testing::Probed;

// Opens the form under a request on the thread and returns ThreadResponse.
int runForm(int request) {
  rt::ThreadRequest() = static_cast<std::uint8_t>(request);
  FormularioUsuario();
  return rt::ThreadResponse();
}

TEST_F(UsersWindows, ViewModeSavesNothingAndAnswersCancelledWhateverTheButton) {
  onThread([&] {
    const int code = addUser("Ana", "ana", "x", 5);
    for (const char* button : {"?OK", "?CANCEL"}) {
      readUser(code);
      WindowScript script;
      script.on(kFormTitle, [&](rt::WindowDriver& w) {
        w.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Otra");
        click(w, button);
      });
      EXPECT_EQ(runForm(request::View), rt::kCancelled);
      readUser(code);
      EXPECT_EQ(USU().Nombre_Usuario, "Ana");
    }
  });
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "FORMULARIOUSUARIO - Ver - Cod. 1 - Ingreso",
                            "FORMULARIOUSUARIO - Indeterminado - Cod. 1 - Salida",
                            "FORMULARIOUSUARIO - Ver - Cod. 1 - Ingreso",
                            "FORMULARIOUSUARIO - Cancelado - Cod. 1 - Salida",
                        }));
}

TEST_F(UsersWindows, UnknownRequestIsIndeterminateAndInsertSavesANumberedRecord) {
  onThread([&] {
    addUser("Ana", "ana", "x", 5);
    readUser(1);
    WindowScript script;
    script.on(kFormTitle, [](rt::WindowDriver& w) { click(w, "?CANCEL"); });
    EXPECT_EQ(runForm(9), rt::kCancelled);

    WindowScript insert;
    insert.on(kFormTitle, [](rt::WindowDriver& w) {
      w.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Beto");
      w.control<QLineEdit>("?USU:LOGIN_USUARIO")->setText("beto");
      click(w, "?OK");
    });
    EXPECT_EQ(runForm(request::Insert), rt::kCompleted);
    readUser(2);
    EXPECT_EQ(USU().Login_Usuario, "beto");
    EXPECT_EQ(USU().NivelAcceso, 5);  // the table's default

    // An abandoned insert leaves no record behind.
    WindowScript abandon;
    abandon.on(kFormTitle, [](rt::WindowDriver& w) { click(w, "?CANCEL"); });
    EXPECT_EQ(runForm(request::Insert), rt::kCancelled);
    EXPECT_EQ(Usuarios::table().records().number(), 2);
  });
  const auto lines = logLines();
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "FORMULARIOUSUARIO - Indeterminado - Cod. 1 - Ingreso");
  EXPECT_EQ(lines[2], "FORMULARIOUSUARIO - Insertar - Cod. 2 - Ingreso");
  EXPECT_EQ(lines[3], "FORMULARIOUSUARIO - Aceptado - Cod. 2 - Salida");
  EXPECT_EQ(lines[4], "FORMULARIOUSUARIO - Insertar - Cod. 3 - Ingreso");
  EXPECT_EQ(lines[5], "FORMULARIOUSUARIO - Cancelado - Cod. 3 - Salida");
}

TEST_F(UsersWindows, CloseOverAChangedRecordAsksAndWritesAnExitLineEachTime) {
  ScriptedMessages answers({rt::button::Cancel, rt::button::Yes});
  onThread([&] {
    const int code = addUser("Ana", "ana", "x", 5);
    readUser(code);
    WindowScript script;
    script.on(kFormTitle, [](rt::WindowDriver& w) {
      w.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Maria");
      w.post(rt::event::CloseWindow);  // answered Cancel: the form stays
      w.post(rt::event::CloseWindow);  // answered Yes: saved and closed
    });
    EXPECT_EQ(runForm(request::Change), rt::kCompleted);
    readUser(code);
    EXPECT_EQ(USU().Nombre_Usuario, "Ana Maria");
  });
  ASSERT_EQ(answers.asked().size(), 2u);
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "FORMULARIOUSUARIO - Modificar - Cod. 1 - Ingreso",
                            "FORMULARIOUSUARIO - Indeterminado - Cod. 1 - Salida",
                            "FORMULARIOUSUARIO - Indeterminado - Cod. 1 - Salida",
                            "FORMULARIOUSUARIO - Aceptado - Cod. 1 - Salida",
                        }));
}

// A form over the users' table whose level (a byte) is typed in an entry and
// whose name is required but disabled.
class TypedLevelForm : public RecordForm {
 public:
  TypedLevelForm() : RecordForm("FormularioNivel", Usuarios::def(), false) {}

 protected:
  QWidget* buildWindow() override {
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setWindowTitle("Nivel tipeado");
    auto* layout = new QVBoxLayout(w);
    auto* name = new QLineEdit(w);
    name->setObjectName("?NOMBRE");
    rt::setRequired(name, true);
    name->setEnabled(false);
    auto* prompt = new QLabel("Nivel:", w);
    auto* level = new QLineEdit(w);
    level->setObjectName("?NIVEL");
    rt::setPicture(level, "@n3");
    prompt->setBuddy(level);
    for (const char* button : {"?OK", "?CANCEL"}) {
      auto* b = new QPushButton(QString::fromLatin1(button).mid(1), w);
      b->setObjectName(button);
      layout->addWidget(b);
    }
    for (QWidget* c : {static_cast<QWidget*>(name), static_cast<QWidget*>(prompt),
                       static_cast<QWidget*>(level)}) {
      layout->addWidget(c);
    }
    fields().bind(name, "USU:Nombre_Usuario");
    fields().bind(level, "USU:NivelAcceso");
    return w;
  }
};

TEST_F(UsersWindows, AValueTheFieldCannotHoldIsRefusedAndADisabledEntryIsNotRequired) {
  std::vector<std::string> said;
  QLineEdit* level = nullptr;
  const rt::MessageHandler before = rt::setMessageHandler([&](const rt::MessageRequest& m) {
    said.push_back(m.text.cp1252());
    if (said.size() > 1) return rt::button::Ok;
    // Mended after the refusal, then accepted again.
    level->setText("5");
    rt::WindowDriver::topWindow(rt::currentThreadNumber())
        ->post(rt::event::Accepted, level->window()->findChild<QWidget*>("?OK"));
    return rt::button::Ok;
  });
  int response = 0;
  onThread([&] {
    WindowScript script;
    script.on("Nivel tipeado", [&](rt::WindowDriver& w) {
      level = w.control<QLineEdit>("?NIVEL");
      level->setText("300");  // a byte holds up to 255; stored it would read 44
      click(w, "?OK");
    });
    rt::ThreadRequest() = request::Insert;
    TypedLevelForm form;
    response = form.Run();
    readUser(1);
    EXPECT_EQ(USU().NivelAcceso, 5);
  });
  rt::setMessageHandler(before);
  EXPECT_EQ(response, rt::kCompleted) << "the disabled, empty name did not block OK";
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "Nivel: el valor 300 está fuera del rango permitido (de 0 a 255)."_cp);
}

TEST_F(UsersWindows, DeleteAsksFirstAndEndsWithoutOpening) {
  ScriptedMessages answers({rt::button::No, rt::button::Yes});
  onThread([&] {
    const int code = addUser("Ana", "ana", "x", 5);
    readUser(code);
    EXPECT_EQ(runForm(request::Delete), rt::kCancelled);
    EXPECT_EQ(Usuarios::table().records().number(), 1);
    readUser(code);
    EXPECT_EQ(runForm(request::Delete), rt::kCompleted);
    EXPECT_EQ(Usuarios::table().records().number(), 0);
  });
  ASSERT_EQ(answers.asked().size(), 2u);
  EXPECT_EQ(answers.asked()[0].caption, "Confirmar Borrado");
  EXPECT_TRUE(logLines().empty());  // the window never opened
}

TEST_F(UsersWindows, ProtectedFormEscGoesToOkAndCloseIsGreyed) {
  onThread([&] {
    readUser(addUser("Ana", "ana", "x", 5));
    rt::ThreadRequest() = request::Change;
    Probed<UserForm> form;
    WindowScript script;
    script.on(kFormTitle, [&](rt::WindowDriver& w) {
      EXPECT_TRUE(w.closeCommandGreyed());
      EXPECT_FALSE(w.window()->windowFlags() & Qt::WindowCloseButtonHint);
      w.control("?USU:NOMBRE_USUARIO")->setFocus();
      QTest::keyClick(w.control("?USU:NOMBRE_USUARIO"), Qt::Key_Escape);
      form.probe([](UserForm& f) {
        EXPECT_TRUE(f.isOpen());
        EXPECT_EQ(f.window()->focusWidget(), f.control("?OK"));
        click(f, "?CANCEL");
      });
    });
    form.Run();
    EXPECT_EQ(form.closeMenu().toggle(), 0);
  });
}

// The window system's close requests (the window manager's close box and
// Alt+F4 reach the window as the toolkit's close) leave the protected form
// open with what was typed: no question, no exit line. Its own Cancel then
// closes it as always.
TEST_F(UsersWindows, TheWindowSystemsCloseLeavesTheProtectedFormOpenAsItWas) {
  ScriptedMessages answers({rt::button::No});
  onThread([&] {
    const int code = userToChange();
    Probed<UserForm> form;
    form.probe([](UserForm& f) {
      f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Maria");
      f.window()->windowHandle()->close();
      f.window()->close();
    });
    form.probe([&](UserForm& f) {
      EXPECT_TRUE(f.isOpen());
      EXPECT_TRUE(f.window()->isVisible());
      EXPECT_FALSE(f.hasQueued(rt::event::CloseWindow));
      EXPECT_EQ(f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->text(), "Ana Maria");
      EXPECT_TRUE(answers.asked().empty()) << "no closing question";
      click(f, "?CANCEL");
    });
    EXPECT_EQ(form.Run(), rt::kCancelled);
    readUser(code);
    EXPECT_EQ(USU().Nombre_Usuario.clipped(), "Ana");
  });
  ASSERT_EQ(answers.asked().size(), 1u) << "Cancel asks about the changed user";
  EXPECT_EQ(answers.asked()[0].caption, "Guardar Registro");
  EXPECT_EQ(logLines(), (std::vector<std::string>{
                            "FORMULARIOUSUARIO - Modificar - Cod. 1 - Ingreso",
                            "FORMULARIOUSUARIO - Cancelado - Cod. 1 - Salida",
                        }));
}

// The user form closes only through its buttons: its Cancel over a changed
// user asks whether to save it, Cancel the default; Cancel comes back to the
// first field, Yes stores as OK does.
TEST_F(UsersWindows, CancelOverAChangedUserAsksWhetherToSaveIt) {
  ScriptedMessages answers({rt::button::Cancel, rt::button::Yes});
  onThread([&] {
    const int code = userToChange();
    Probed<UserForm> form;
    form.probe([](UserForm& f) {
      f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Maria");
      f.control("?OK")->setFocus();
      click(f, "?CANCEL");
    });
    form.probe([](UserForm&) {});  // the close request Cancel posted
    form.probe([](UserForm& f) {
      ASSERT_TRUE(f.isOpen());
      EXPECT_EQ(f.window()->focusWidget(), f.control("?USU:NOMBRE_USUARIO"));
      click(f, "?CANCEL");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    readUser(code);
    EXPECT_EQ(USU().Nombre_Usuario.clipped(), "Ana Maria");
  });
  ASSERT_EQ(answers.asked().size(), 2u);
  for (const rt::MessageRequest& asked : answers.asked()) {
    EXPECT_EQ(asked.caption, "Guardar Registro");
    EXPECT_EQ(asked.text, "¿ Desea guardar los cambios?"_cp);
    EXPECT_EQ(asked.buttons, rt::button::Yes | rt::button::No | rt::button::Cancel);
    EXPECT_EQ(asked.defaultButton, rt::button::Cancel);
  }
}

TEST_F(UsersWindows, LevelRulesOfTheFormAndTheList) {
  onThread([&] {
    const int own = addUser("Ana", "ana", "x", 5);
    const int other = addUser("Beto", "beto", "y", 5);
    logInAs(own, 5);
    for (int code : {own, other}) {
      readUser(code);
      WindowScript script;
      script.on(kFormTitle, [&](rt::WindowDriver& w) {
        for (const char* c :
             {"?USU:NOMBRE_USUARIO", "?USU:LOGIN_USUARIO", "?USU:PASSWORD_USUARIO"}) {
          EXPECT_EQ(w.control(c)->isEnabled(), code == own) << c;
        }
        EXPECT_FALSE(w.control("?USU:NIVELACCESO")->isEnabled());
        EXPECT_FALSE(w.control("?USU:INACTIVO")->isEnabled());
        click(w, "?CANCEL");
      });
      runForm(request::Change);
    }
    // At level 9 another user's record may be marked inactive, never one's own.
    logInAs(own, 9);
    for (int code : {own, other}) {
      readUser(code);
      WindowScript script;
      script.on(kFormTitle, [&](rt::WindowDriver& w) {
        EXPECT_EQ(w.control("?USU:INACTIVO")->isEnabled(), code == other);
        if (code == other) qobject_cast<QAbstractButton*>(w.control("?USU:INACTIVO"))->click();
        click(w, "?OK");
      });
      runForm(request::Change);
      readUser(code);
      EXPECT_EQ(USU().Inactivo, code == other ? 1 : 0);
    }
    for (int level : {5, 9}) {
      logInAs(own, level);
      WindowScript script;
      script.on(kListTitle, [&](rt::WindowDriver& w) {
        EXPECT_EQ(w.control("?INSERT:6")->isVisible(), level == 9);
        EXPECT_EQ(w.control("?DELETE:6")->isVisible(), level == 9);
        EXPECT_TRUE(w.control("?CHANGE:6")->isVisible());
        EXPECT_FALSE(w.control("?SELECT:3")->isVisible());  // shown only to select
        click(w, "?CLOSE");
      });
      EXPECT_EQ(ExaminarUsuarios(), rt::kCompleted);  // browsing answers completed
    }
  });
}

// While login is on, no save or delete through the users form (the list's
// delete included) leaves users but nobody who can administer them: it is
// refused, saying why, and the stored user stays as he was. The other
// changes are made.
TEST_F(UsersWindows, NoSaveOrDeleteLeavesTheUsersWithoutAnAdministratorWhileLoginIsOn) {
  struct Case {
    const char* what;
    bool onAdministrator;  // else on a level 5 user
    int request;
    void (*edit)(rt::WindowDriver&);
    std::string refusal;  // how the message begins; empty when allowed
  };
  const Case cases[] = {
      {"Inactivo", true, request::Change,
       [](rt::WindowDriver& w) { w.control<QCheckBox>("?USU:INACTIVO")->setChecked(true); },
       "No se puede marcar como Inactivo a este usuario:|"},
      {"a lower level", true, request::Change,
       [](rt::WindowDriver& w) { w.control<QSpinBox>("?USU:NIVELACCESO")->setValue(8); },
       "No se puede bajar el Nivel de este usuario:|"},
      {"no login", true, request::Change,
       [](rt::WindowDriver& w) { w.control<QLineEdit>("?USU:LOGIN_USUARIO")->clear(); },
       "No se puede dejar sin Login a este usuario:|"},
      {"delete", true, request::Delete, nullptr, "No se puede borrar este usuario:|"},
      {"the name", true, request::Change,
       [](rt::WindowDriver& w) { w.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Otra"); },
       ""},
      {"another user's Inactivo", false, request::Change,
       [](rt::WindowDriver& w) { w.control<QCheckBox>("?USU:INACTIVO")->setChecked(true); }, ""},
      {"another user deleted", false, request::Delete, nullptr, ""},
  };
  setLogin(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool refused = !c.refusal.empty();
    // A refused save is then left without saving; an allowed delete is confirmed.
    ScriptedMessages answers(refused ? std::vector<int>{rt::button::Ok, rt::button::No}
                                     : std::vector<int>{rt::button::Yes});
    onThread([&] {
      removeAllUsers();
      const int administrator = addUser("Ana", "ana", passwordDigest("x"), 9);
      const int clerk = addUser("Beto", "beto", passwordDigest("y"), 5);
      const int code = c.onAdministrator ? administrator : clerk;
      readUser(code);
      std::vector<char> stored(USU().record(), USU().record() + Usuarios::def().recordSize);
      WindowScript script;  // a delete's form does not open
      if (c.edit) {
        script.on(kFormTitle, [&](rt::WindowDriver& w) {
          c.edit(w);
          click(w, "?OK");
          if (refused) click(w, "?CANCEL");
        });
      }
      EXPECT_EQ(runForm(c.request), refused ? rt::kCancelled : rt::kCompleted);
      USU().Cod_Usuario = static_cast<std::uint16_t>(code);
      const bool found = Usuarios::table().fetch(Usuarios::USU01) == rt::Fetch::Found;
      EXPECT_EQ(found, refused || c.request != request::Delete);
      if (refused) {
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), USU().record())) << "stored as was";
      } else if (found) {
        EXPECT_FALSE(std::equal(stored.begin(), stored.end(), USU().record())) << "changed";
      }
    });
    if (refused) {
      EXPECT_FALSE(answers.asked().empty());
      if (answers.asked().empty()) continue;
      EXPECT_EQ(answers.asked()[0].caption, "Usuarios del Sistema");
      EXPECT_EQ(answers.asked()[0].text.cp1252().rfind(c.refusal, 0), 0u)
          << answers.asked()[0].text;
    } else {
      for (const rt::MessageRequest& m : answers.asked()) EXPECT_EQ(m.caption, "Confirmar Borrado");
    }
  }
}

// Two workstations lower each other's administrator at once: the rule's
// read and the save are one write transaction, so the save that comes
// second sees the first and is refused. The other workstation saves its
// change at the moment this one's save begins its write transaction.
TEST_F(UsersWindows, TwoWorkstationsCannotLeaveNobodyToAdministerTheUsers) {
  setLogin(1);
  ScriptedMessages answers({rt::button::Ok, rt::button::No});
  rt::testing::OtherWorkstation other(rt::dataFilePath(folder_, mainDataFile()));
  struct Interleaving {
    rt::testing::OtherWorkstation* other;
    int lowered = 0;  // the other workstation's administrator
    bool saved = false;
  } at{&other};
  const auto beginning = [](unsigned, void* context, void*, void* sql) {
    auto* at = static_cast<Interleaving*>(context);
    if (!at->saved && std::string_view(static_cast<const char*>(sql)).starts_with("BEGIN")) {
      at->saved = at->other->change("Usuario", "NivelAcceso = 1",
                                    "Cod_Usuario = " + std::to_string(at->lowered));
    }
    return 0;
  };
  onThread([&] {
    removeAllUsers();
    const int uno = addUser("Admin Uno", "uno", passwordDigest("x"), 9);
    at.lowered = addUser("Admin Dos", "dos", passwordDigest("y"), 9);
    readUser(uno);
    WindowScript script;
    script.on(kFormTitle, [&](rt::WindowDriver& w) {
      w.control<QSpinBox>("?USU:NIVELACCESO")->setValue(1);
      sqlite3_trace_v2(rt::sql::Connection::get().db(), SQLITE_TRACE_STMT, beginning, &at);
      click(w, "?OK");
      click(w, "?CANCEL");
    });
    EXPECT_EQ(runForm(request::Change), rt::kCancelled);
    sqlite3_trace_v2(rt::sql::Connection::get().db(), 0, nullptr, nullptr);
  });
  ASSERT_TRUE(at.saved) << other.error();
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(other.connection(), "SELECT count(*) FROM Usuario WHERE NivelAcceso = 9",
                         -1, &count, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(count, 0), 1) << "an administrator is left";
  sqlite3_finalize(count);
  ASSERT_FALSE(answers.asked().empty());
  EXPECT_EQ(
      answers.asked()[0].text.cp1252().rfind("No se puede bajar el Nivel de este usuario:|", 0), 0u)
      << answers.asked()[0].text;
}

// Workstation A turns login on while B, started with login off, still holds
// "off" from its start: B's delete of the last administrator is weighed by
// the switch as the settings file holds it now, and refused.
TEST_F(UsersWindows, ASwitchTurnedOnElsewhereKeepsTheLastAdministrator) {
  setLogin(0);
  int administrator = 0;
  onThread([&] {
    administrator = addUser("Admin", "admin", passwordDigest("x"), 9);
    addUser("Ana", "ana", passwordDigest("y"), 1);
  });
  // Yes would confirm the delete, were it not refused.
  ScriptedMessages answers({rt::button::Yes, rt::button::No});
  WindowScript settings;
  settings.on("Ventana de Configuración - Parametros del Sistema"_cp, [](rt::WindowDriver& w) {
    w.control<QCheckBox>("?GLO:LoginRequerido")->setChecked(true);
    click(w, "?OK");
  });
  ASSERT_TRUE(runOnThread([] {
    TableManagersInit();
    EXPECT_EQ(VentanaParametrosSistema(), rt::kCompleted);
    TableManagersKill();
  }));
  EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), "1") << "A turned login on";
  GLO::LoginRequerido = 0;  // B's memory of its start
  onThread([&] {
    readUser(administrator);
    EXPECT_EQ(runForm(request::Delete), rt::kCancelled);
    USU().Cod_Usuario = static_cast<std::uint16_t>(administrator);
    EXPECT_EQ(Usuarios::table().fetch(Usuarios::USU01), rt::Fetch::Found)
        << "the last administrator deleted";
  });
  ASSERT_FALSE(answers.asked().empty());
  EXPECT_EQ(answers.asked()[0].text.cp1252().rfind("No se puede borrar este usuario:|", 0), 0u)
      << answers.asked()[0].text;
}

// A user deleted or made inactive on another workstation while he works
// ends his session there: the window that found it does not open, he is told,
// every window is closed to work and the login is asked for, as a relogin
// asks it; whoever logs in then works with his own rights. A deleted user's
// code is never handed to the next user added.
TEST_F(UsersWindows, AUserDeletedOrMadeInactiveElsewhereEndsHisSession) {
  setLogin(1);
  struct Case {
    const char* what;
    const char* change;  // %d: the user's code
    const char* told;
  };
  const Case cases[] = {
      {"deleted", "DELETE FROM Usuario WHERE Cod_Usuario = %d", "Su usuario ya no existe"},
      {"made inactive", "UPDATE Usuario SET Inactivo = 1, _rv = _rv + 1 WHERE Cod_Usuario = %d",
       "Su usuario fue marcado como Inactivo"},
  };
  // The login asked for runs on a thread of its own, with the tables the
  // program gives every thread.
  registerTableManagers();
  installThreadRoutines();
  struct Routines {
    ~Routines() { removeThreadRoutines(); }
  } routines;
  int admin = 0;
  int gone = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    onThread([&] {
      removeAllUsers();
      admin = addUser("Admin", "admin", passwordDigest("x"), 9);
      addUser("Ana", "ana", passwordDigest("y"), 1);
      gone = addUser("Admin Dos", "dos", passwordDigest("z"), 9);
    });
    GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(gone);
    GLO::Nivel_Usuario_Logueado = 9;
    rt::testing::OtherWorkstation other(rt::dataFilePath(folder_, mainDataFile()));
    char sql[120];
    std::snprintf(sql, sizeof sql, c.change, gone);
    ASSERT_TRUE(other.run(sql)) << other.error();

    ScriptedMessages told;
    WindowScript script;
    std::vector<bool> adding;  // whether each list opened offered Agregar
    auto list = [&](rt::WindowDriver& w) {
      adding.push_back(w.control("?INSERT:6")->isVisibleTo(w.window()));
      click(w, "?CLOSE");
    };
    bool nobodyWorks = false;
    script.on("", [&](rt::WindowDriver& w) {  // the login asked for (it has no title)
      nobodyWorks = GLO::Cod_Usuario_Logueado == 0 && GLO::Nivel_Usuario_Logueado == 0;
      for (const auto& [entry, text] : {std::pair("?LOC:LOGIN", "admin"), {"?LOC:PASSWORD", "x"}}) {
        w.control<QLineEdit>(entry)->setText(text);
        w.post(rt::event::Accepted, w.control(entry));
      }
      w.post(rt::event::Accepted, w.control("?OK"));
    });
    script.on(kListTitle, list);
    onThread([&] { ExaminarUsuarios(); });
    ASSERT_TRUE(rt::testing::waitUntil(
        [&] { return GLO::Cod_Usuario_Logueado == admin || script.pending() == 0; },
        "the login asked for"));
    EXPECT_TRUE(adding.empty()) << "the list opened for a user who is gone";
    EXPECT_TRUE(nobodyWorks);
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, admin);
    EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9);
    onThread([&] { ExaminarUsuarios(); });
    EXPECT_EQ(adding, (std::vector<bool>{true})) << "the administrator's own rights";
    ASSERT_EQ(told.asked().size(), 1u) << "told once";
    EXPECT_EQ(told.asked()[0].caption, "Permisos del Usuario");
    EXPECT_EQ(told.asked()[0].text.cp1252().rfind(c.told, 0), 0u) << told.asked()[0].text;
  }
  // "Admin Dos" deleted last time round, inactive now: deleted, his code is
  // not given again.
  rt::testing::OtherWorkstation other(rt::dataFilePath(folder_, mainDataFile()));
  ASSERT_TRUE(other.run("DELETE FROM Usuario WHERE Cod_Usuario = " + std::to_string(gone)));
  onThread([&] { EXPECT_EQ(addUser("Nuevo", "nuevo", passwordDigest("n"), 5), gone + 1); });
}

// Another workstation holding the users' file past the wait never takes the
// person's rights away: the opening says the file is held and offers to wait
// again; Cancelar leaves the window unopened and the rights as they were,
// Reintentar once the file is free opens it with them.
TEST_F(UsersWindows, AUsersTableHeldElsewhereIsWaitedForAndKeepsTheRights) {
  setLogin(1);
  int admin = 0;
  onThread([&] { admin = addUser("Ana", "ana", passwordDigest("x"), 9); });
  GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(admin);
  GLO::Nivel_Usuario_Logueado = 9;
  rt::testing::OtherWorkstation other(rt::dataFilePath(folder_, mainDataFile()));
  for (const bool retry : {false, true}) {
    SCOPED_TRACE(retry ? "Reintentar" : "Cancelar");
    ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
    std::vector<rt::MessageRequest> asked;
    const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& m) {
      asked.push_back(m);
      if (m.buttons != (rt::button::Retry | rt::button::Cancel)) return int{rt::button::Ok};
      if (!retry) return int{rt::button::Cancel};
      other.run("ROLLBACK");
      return int{rt::button::Retry};
    });
    std::vector<bool> adding;
    WindowScript script;
    script.on(kListTitle, [&](rt::WindowDriver& w) {
      adding.push_back(w.control("?INSERT:6")->isVisibleTo(w.window()));
      click(w, "?CLOSE");
    });
    ASSERT_TRUE(runOnThread(
        [&] {
          TableManagersInit();
          ExaminarUsuarios();
          TableManagersKill();
        },
        std::chrono::seconds(60)));  // the read waits out the lock first
    rt::setMessageHandler(previous);
    if (!retry) other.run("ROLLBACK");
    ASSERT_EQ(asked.size(), 1u) << "only the wait is asked about";
    EXPECT_EQ(asked[0].buttons, rt::button::Retry | rt::button::Cancel);
    EXPECT_EQ(asked[0].caption, "Permisos del Usuario");
    EXPECT_NE(asked[0].text.cp1252().find("usuarios del sistema para ver sus permisos"),
              std::string::npos)
        << asked[0].text;
    EXPECT_EQ(adding, retry ? std::vector<bool>{true} : std::vector<bool>{});
    EXPECT_EQ(GLO::Cod_Usuario_Logueado, admin);
    EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9) << "a lock took the rights away";
  }
}

// With login on over no users, the first user added must be one who can
// administer the users; with login off any user may come first.
TEST_F(UsersWindows, WithLoginOnTheFirstUserAddedMustAdministerTheUsers) {
  struct Case {
    int login;
    int level;
    bool refused;
  };
  for (const Case c : {Case{1, 5, true}, Case{1, 9, false}, Case{0, 5, false}}) {
    SCOPED_TRACE(std::to_string(c.login) + " " + std::to_string(c.level));
    setLogin(c.login);
    ScriptedMessages answers({rt::button::Ok, rt::button::No});
    onThread([&] {
      WindowScript script;
      script.on(kFormTitle, [&](rt::WindowDriver& w) {
        w.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Primero");
        w.control<QLineEdit>("?USU:LOGIN_USUARIO")->setText("primero");
        w.control<QLineEdit>("?USU:PASSWORD_USUARIO")->setText("clave");
        w.control<QSpinBox>("?USU:NIVELACCESO")->setValue(c.level);
        click(w, "?OK");
        if (c.refused) click(w, "?CANCEL");
      });
      EXPECT_EQ(runForm(request::Insert), c.refused ? rt::kCancelled : rt::kCompleted);
      EXPECT_EQ(Usuarios::table().records().number(), c.refused ? 0 : 1);
      removeAllUsers();
    });
    EXPECT_EQ(answers.asked().size(), c.refused ? 2u : 0u);
    if (c.refused) {
      EXPECT_EQ(answers.asked()[0].text.cp1252().rfind("No se puede agregar este usuario:|", 0),
                0u);
    }
  }
}

// A user below level 9 may change his own login, but not to one another user
// has: that would take the other's logins over.
TEST_F(UsersWindows, ALoginAnotherUserHasIsRefusedAndTheFormKeepsWhatWasTyped) {
  onThread([&] {
    const int director = addUser("Directora", "director", "d", 9);
    const int own = addUser("Ana", "ana", "x", 1);
    GLO::Nivel_Usuario_Logueado = 1;
    GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(own);
    readUser(own);
    ScriptedMessages messages;
    rt::ThreadRequest() = request::Change;
    Probed<UserForm> form;
    form.probe([](UserForm& f) {
      f.control<QLineEdit>("?USU:LOGIN_USUARIO")->setText("Director ");
      click(f, "?OK");
    });
    form.probe([&](UserForm& f) {
      EXPECT_TRUE(f.isOpen());
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_EQ(messages.asked()[0].caption, "Error Clave Duplicada");
      EXPECT_NE(messages.asked()[0].text.cp1252().find("Login \"Director\""), std::string::npos)
          << messages.asked()[0].text;
      EXPECT_EQ(f.control<QLineEdit>("?USU:LOGIN_USUARIO")->text(), "Director ");
      f.control<QLineEdit>("?USU:LOGIN_USUARIO")->setText("ana.m");
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    EXPECT_EQ(messages.asked().size(), 1u);
    USU().Login_Usuario = "DIRECTOR";
    ASSERT_EQ(Usuarios::table().fetch(Usuarios::USU03), rt::Fetch::Found);
    EXPECT_EQ(USU().Cod_Usuario, director);
    readUser(own);
    EXPECT_EQ(USU().Login_Usuario.clipped(), "ana.m");
  });
}

// A change that cannot be stored asks whether to try again: No keeps the
// form with what was typed, Yes tries again and closes once it is stored.
TEST_F(UsersWindows, AChangeThatCannotBeStoredAsksToTryAgain) {
  onThread([&] {
    const int own = addUser("Ana", "ana", "x", 5);
    rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
    ASSERT_TRUE(other.refuse("UPDATE", "Usuario")) << other.error();
    std::vector<std::string> captions;
    int retries = 0;  // the questions to answer Yes, the cause gone meanwhile
    rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& asked) {
      captions.push_back(asked.caption.cp1252());
      if (asked.caption == "Guardar Registro") return static_cast<int>(rt::button::No);
      if (asked.caption != "Error al Actualizar") return static_cast<int>(rt::button::Cancel);
      EXPECT_EQ(asked.text,
                "Un error se ha producido al grabar el registro. ¿Desea intentar grabarlo "
                "nuevamente?"_cp);
      if (retries == 0) return static_cast<int>(rt::button::No);
      --retries;
      EXPECT_TRUE(other.allow("UPDATE")) << other.error();
      return static_cast<int>(rt::button::Yes);
    });
    readUser(own);
    rt::ThreadRequest() = request::Change;
    Probed<UserForm> form;
    form.probe([](UserForm& f) {
      f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Beatriz");
      click(f, "?OK");
    });
    form.probe([&](UserForm& f) {
      EXPECT_TRUE(f.isOpen()) << "No keeps the form";
      EXPECT_EQ(f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->text(), "Ana Beatriz");
      EXPECT_EQ(captions,
                (std::vector<std::string>{"Registro no fue Actualizado", "Error al Actualizar"}));
      captions.clear();
      retries = 1;
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Registro no fue Actualizado", "Error al Actualizar"}));
    readUser(own);
    EXPECT_EQ(USU().Nombre_Usuario.clipped(), "Ana Beatriz");

    // A change another workstation stored meanwhile is shown, never stored
    // over by trying again: no question.
    captions.clear();
    rt::ThreadRequest() = request::Change;
    Probed<UserForm> again;
    again.probe([&](UserForm& f) {
      ASSERT_TRUE(other.change("Usuario", "Nombre_Usuario = 'Otra'")) << other.error();
      f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Carla");
      click(f, "?OK");
    });
    again.probe([&](UserForm& f) {
      EXPECT_EQ(f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->text(), "Otra");
      click(f, "?CANCEL");
    });
    again.Run();
    EXPECT_EQ(captions, (std::vector<std::string>{"Registro no Actualizado", "Guardar Registro"}));
    rt::setMessageHandler(previous);
  });
}

// A user saved while another workstation holds the lock: the form's rule,
// the write and the commit wait the hold out as one transaction and ask
// once; Cancelar keeps what was typed and asks nothing more, Reintentar
// (the lock gone meanwhile) stores it.
TEST_F(UsersWindows, ASaveBesideAHoldWaitsThenAsksOnceAndRunsWhole) {
  onThread([&] {
    const int own = addUser("Ana", "ana", "x", 5);
    rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
    const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
    std::vector<std::string> captions;
    int answer = rt::button::Cancel;
    rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& asked) {
      captions.push_back(asked.caption.cp1252());
      if (answer == rt::button::Retry) other.release();
      return answer;
    });
    readUser(own);
    rt::ThreadRequest() = request::Change;
    Probed<UserForm> form;
    form.probe([&](UserForm& f) {
      f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Beatriz");
      rt::resetTableStatements();
      ASSERT_TRUE(other.holdWriteLock()) << other.error();
      click(f, "?OK");
    });
    form.probe([&](UserForm& f) {
      EXPECT_TRUE(f.isOpen());
      EXPECT_EQ(f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->text(), "Ana Beatriz");
      EXPECT_EQ(captions, std::vector<std::string>{"Archivos de datos bloqueados"});
      captions.clear();
      answer = rt::button::Retry;
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    EXPECT_EQ(captions, std::vector<std::string>{"Archivos de datos bloqueados"});
    rt::setMessageHandler(previous);
    rt::setTimerHook(timers);
    other.release();
    readUser(own);
    EXPECT_EQ(USU().Nombre_Usuario.clipped(), "Ana Beatriz");
  });
}

// The code keys everything of a user: nobody changes it in the form, not
// even the administrator; passwords show as bullets to everybody.
TEST_F(UsersWindows, TheCodeIsShownOnlyAndPasswordsShowAsBullets) {
  onThread([&] {
    const int own = addUser("Ana", "ana", "x", 5);
    const int other = addUser("Beto", "beto", "clave", 5);
    for (int level : {5, 9}) {
      logInAs(own, level);
      readUser(other);
      WindowScript script;
      script.on(kFormTitle, [&](rt::WindowDriver& w) {
        auto* password = w.control<QLineEdit>("?USU:PASSWORD_USUARIO");
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        EXPECT_EQ(password->isEnabled(), level == 9) << "another user's password";
        auto* code = w.control<QLineEdit>("?USU:COD_USUARIO");
        code->setFocus();
        QTest::keyClicks(code, "77");
        QTest::keyClick(code, Qt::Key_Apostrophe, Qt::ControlModifier);
        EXPECT_EQ(code->text().toInt(), other);
        click(w, "?OK");
      });
      runForm(request::Change);
      readUser(other);
      EXPECT_EQ(USU().Nombre_Usuario.clipped(), "Beto") << level;
      EXPECT_EQ(Usuarios::table().records().number(), 2);
    }
  });
}

// Below level 9 nothing of another user's record is the user's to change:
// its notes are read-only too (read and copied, never typed, pasted or
// brought back by the history key), and OK stores nothing and closes as
// Cancel does, with no refusal of a change he could not have made.
TEST_F(UsersWindows, BelowLevelNineAnotherUsersNotesAreReadOnlyAndOkClosesQuietly) {
  setLogin(1);
  constexpr char kStoredNotes[] = "Atiende los martes.";
  for (int level : {1, 5}) {
    SCOPED_TRACE(level);
    // Were OK refused: the refusal, then No to keeping what was typed.
    ScriptedMessages messages({rt::button::Ok, rt::button::No});
    onThread([&] {
      removeAllUsers();
      const int director = addUser("Directora", "director", passwordDigest("d"), 9);
      const int clerk = addUser("Beto", "beto", passwordDigest("b"), 1);
      readUser(director);
      USU().Notas = kStoredNotes;
      ASSERT_EQ(Usuarios::table().put(), 0);
      logInAs(clerk, level);
      // His own record saved first: the history key has notes to bring back.
      readUser(clerk);
      WindowScript own;
      own.on(kFormTitle, [](rt::WindowDriver& w) {
        w.control<QPlainTextEdit>("?USU:NOTAS")->setPlainText("Mis notas");
        click(w, "?OK");
      });
      ASSERT_EQ(runForm(request::Change), rt::kCompleted);
      ASSERT_TRUE(messages.asked().empty());

      readUser(director);
      const std::vector<char> stored(USU().record(), USU().record() + Usuarios::def().recordSize);
      rt::ThreadRequest() = request::Change;
      Probed<UserForm> form;
      form.probe([](UserForm& f) {
        auto* notes = f.control<QPlainTextEdit>("?USU:NOTAS");
        EXPECT_TRUE(notes->isEnabled()) << "still read";
        EXPECT_EQ(rt::backgroundColor(notes), rt::backgroundColor(f.control("?USU:COD_USUARIO")))
            << "coloured as read-only";
        notes->setFocus();
        notes->moveCursor(QTextCursor::End);
        QTest::keyClicks(notes, " Nota perdida");
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete}) {
          QTest::keyClick(notes, key);
        }
        QGuiApplication::clipboard()->setText("pegado");
        QTest::keyClick(notes, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_Apostrophe, Qt::ControlModifier);
      });
      form.probe([&](UserForm& f) {
        auto* notes = f.control<QPlainTextEdit>("?USU:NOTAS");
        EXPECT_EQ(notes->toPlainText().toStdString(), kStoredNotes);
        QTest::keyClick(notes, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(notes, Qt::Key_C, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), kStoredNotes);
        click(f, "?OK");
      });
      form.probe([](UserForm& f) {
        if (f.hasQueued(rt::event::CloseWindow)) return;
        ADD_FAILURE() << "OK kept the form open";
        click(f, "?CANCEL");
      });
      EXPECT_EQ(form.Run(), rt::kCancelled) << "nothing stored";
      for (const rt::MessageRequest& m : messages.asked()) {
        ADD_FAILURE() << "asked: " << m.caption << ": " << m.text;
      }
      readUser(director);
      EXPECT_TRUE(std::equal(stored.begin(), stored.end(), USU().record())) << "stored as was";
      EXPECT_EQ(USU().Notas, kStoredNotes);
    });
  }
}

// The notes stay editable in the user's own record at any level, and in
// anybody's at level 9: what is typed there is stored.
TEST_F(UsersWindows, NotesTypedInOnesOwnRecordOrByTheAdministratorAreStored) {
  setLogin(1);
  struct Case {
    const char* what;
    int level;
    bool own;  // else the administrator in the clerk's record
  };
  const Case cases[] = {{"own at level 1", 1, true}, {"another's at level 9", 9, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMessages messages;
    onThread([&] {
      removeAllUsers();
      const int director = addUser("Directora", "director", passwordDigest("d"), 9);
      const int clerk = addUser("Beto", "beto", passwordDigest("b"), 1);
      logInAs(c.own ? clerk : director, c.level);
      readUser(clerk);
      WindowScript script;
      script.on(kFormTitle, [](rt::WindowDriver& w) {
        auto* notes = w.control<QPlainTextEdit>("?USU:NOTAS");
        EXPECT_FALSE(notes->isReadOnly());
        EXPECT_NE(rt::backgroundColor(notes), rt::backgroundColor(w.control("?USU:COD_USUARIO")));
        notes->setFocus();
        QTest::keyClicks(notes, "Vacaciones en enero");
        click(w, "?OK");
      });
      EXPECT_EQ(runForm(request::Change), rt::kCompleted);
      readUser(clerk);
      EXPECT_EQ(USU().Notas, "Vacaciones en enero");
    });
    EXPECT_TRUE(messages.asked().empty());
  }
  // A re-login as the administrator while another's record is open makes
  // its notes editable at the next action.
  ScriptedMessages messages;
  onThread([&] {
    const int director = addUser("Directora", "directora", passwordDigest("d"), 9);
    const int clerk = addUser("Carla", "carla", passwordDigest("c"), 1);
    logInAs(clerk, 1);
    readUser(director);
    rt::ThreadRequest() = request::Change;
    Probed<UserForm> form;
    form.probe([&](UserForm& f) {
      EXPECT_TRUE(f.control<QPlainTextEdit>("?USU:NOTAS")->isReadOnly());
      GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(director);
      GLO::Nivel_Usuario_Logueado = 9;
      // The next action: the box focused (what focusing a control posts).
      f.control("?USU:NOTAS")->setFocus();
      f.post(rt::event::Selected, f.control("?USU:NOTAS"));
    });
    form.probe([](UserForm& f) {
      auto* notes = f.control<QPlainTextEdit>("?USU:NOTAS");
      EXPECT_NE(rt::backgroundColor(notes), rt::backgroundColor(f.control("?USU:COD_USUARIO")));
      QTest::keyClicks(notes, "Firma las recetas");
      click(f, "?OK");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);
    readUser(director);
    EXPECT_EQ(USU().Notas, "Firma las recetas");
  });
  EXPECT_TRUE(messages.asked().empty());
}

// A list opened by the administrator, then a re-login as a level-5 user:
// the next action meets the new level, so the administrator cannot be deleted.
TEST_F(UsersWindows, AReLoginAtALowerLevelTakesTheListsRightsAway) {
  onThread([&] {
    const int admin = addUser("Admin", "admin", "x", 9);
    addUser("Recepcion", "recep", "y", 5);
    GLO::Nivel_Usuario_Logueado = 9;
    GLO::Cod_Usuario_Logueado = static_cast<std::uint16_t>(admin);
    rt::testing::ScriptedMessages messages({1});  // would confirm a delete
    Probed<UsersList> list;
    WindowScript script;
    script.on(kListTitle, [&](rt::WindowDriver&) {
      list.probe([&](UsersList& l) {
        EXPECT_TRUE(l.control("?DELETE:6")->isVisible());
        GLO::Nivel_Usuario_Logueado = 5;  // what a re-login on the frame does
        GLO::Cod_Usuario_Logueado = 2;
        l.post(rt::event::Accepted, l.control("?DELETE:6"));
      });
      list.probe([&](UsersList& l) {
        EXPECT_FALSE(l.control("?DELETE:6")->isVisible());
        EXPECT_FALSE(l.control("?INSERT:6")->isVisible());
        click(l, "?CLOSE");
      });
    });
    list.Run();
    EXPECT_EQ(Usuarios::table().records().number(), 2);
  });
}

TEST_F(UsersWindows, LookupAnswersTheChosenRowInTheCallersBuffer) {
  onThread([&] {
    addUser("Carla", "carla", "x", 5);
    addUser("Ana", "ana", "x", 5);
    addUser("Beto", "beto", "x", 5);
    rt::clearRecord(Usuarios::def(), Usuarios::table().buffer());
    WindowScript closeIt;
    closeIt.on(kListTitle, [](rt::WindowDriver& w) {
      EXPECT_TRUE(w.control("?SELECT:3")->isVisible());
      click(w, "?CLOSE");
    });
    rt::ThreadRequest() = request::Select;
    EXPECT_EQ(ExaminarUsuarios(), rt::kCancelled);

    WindowScript choose;
    choose.on(kListTitle, [](rt::WindowDriver& w) {
      auto* list = w.control<QTableView>("?BROWSE:5");
      list->setCurrentIndex(list->model()->index(1, 0));  // by name: Ana, Beto, Carla
      click(w, "?SELECT:3");
    });
    rt::ThreadRequest() = request::Select;
    EXPECT_EQ(ExaminarUsuarios(), rt::kCompleted);
    EXPECT_EQ(rt::ThreadResponse(), rt::kCompleted);
    EXPECT_EQ(USU().Nombre_Usuario, "Beto");
  });
}

// In select mode the list's menu chooses the row by its own word.
TEST_F(UsersWindows, TheSelectModeMenuChoosesTheRowAsElegir) {
  onThread([&] {
    addUser("Ana", "ana", "x", 5);
    addUser("Beto", "beto", "x", 5);
    rt::clearRecord(Usuarios::def(), Usuarios::table().buffer());
    QStringList items;
    WindowScript choose;
    choose.on(kListTitle, [&](rt::WindowDriver& w) {
      auto* list = w.control<QTableView>("?BROWSE:5");
      list->setCurrentIndex(list->model()->index(1, 0));
      emit list->customContextMenuRequested(QPoint(5, 5));
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr);
      for (QAction* item : menu->actions()) items << item->text();
      menu->actions().front()->trigger();
      menu->close();
    });
    rt::ThreadRequest() = request::Select;
    EXPECT_EQ(ExaminarUsuarios(), rt::kCompleted);
    EXPECT_EQ(items.value(0), "&Elegir") << items.join(",").toStdString();
    EXPECT_EQ(USU().Nombre_Usuario, "Beto");
  });
}

TEST_F(UsersWindows, TheListsLeftAndRightMoveBetweenControls) {
  onThread([&] {
    addUser("Ana", "ana", "x", 5);
    addUser("Beto", "beto", "x", 5);
    bool leftTheList = false;
    int column = -1;
    WindowScript script;
    script.on(kListTitle, [&](rt::WindowDriver& w) {
      auto* list = w.control<QTableView>("?BROWSE:5");
      list->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(list, Qt::Key_Right);
      column = list->currentIndex().column();
      leftTheList = w.window()->focusWidget() != list;
      click(w, "?CLOSE");
    });
    rt::ThreadRequest() = request::Change;
    ExaminarUsuarios();
    EXPECT_TRUE(leftTheList) << "Right moved to the next control";
    EXPECT_EQ(column, 0) << "not to the next cell";
  });
}

TEST_F(UsersWindows, ViewModeListOpensNoForm) {
  onThread([&] {
    addUser("Ana", "ana", "x", 5);
    GLO::Nivel_Usuario_Logueado = 5;
    WindowScript script;
    int answer = 0;
    script.on(kListTitle, [&](rt::WindowDriver& w) {
      auto& list = static_cast<UsersList&>(w);
      EXPECT_EQ(list.browser().INSERTCONTROL, nullptr);
      EXPECT_EQ(list.browser().DELETECONTROL, nullptr);
      answer = list.RunProcedure(1, request::Change);
      click(w, "?CLOSE");
    });
    rt::ThreadRequest() = request::View;
    ExaminarUsuarios();
    EXPECT_EQ(answer, rt::kCancelled);
  });
  EXPECT_TRUE(logLines().empty());  // no form was opened
}

// The columns share the list's width as it is once the window has its size
// (a list laid out wider and then narrowed pushed "Login" out of sight),
// until the user sets a width by hand.
TEST_F(UsersWindows, TheColumnsShareTheListsWidthAsItEndsUp) {
  onThread([&] {
    addUser("Ana", "ana", "x", 9);
    Probed<UsersList> list;
    WindowScript script;
    script.on(kListTitle, [&](rt::WindowDriver&) {
      list.probe([](UsersList& l) {
        auto* view = l.control<QTableView>("?BROWSE:5");
        QHeaderView* header = view->horizontalHeader();
        for (const int width : {1300, 700}) {
          SCOPED_TRACE(width);
          l.window()->resize(width, l.window()->height());
          const int shown = view->viewport()->width();
          ASSERT_GT(shown, width / 2);
          EXPECT_LE(header->length(), shown) << "every column in sight";
          EXPECT_NEAR(header->sectionSize(1), shown / 4, 2) << "Login keeps its share";
        }
        click(l, "?CLOSE");
      });
    });
    list.Run();
  });
}

TEST_F(UsersWindows, LocatorAndPagingOverManyRows) {
  onThread([&] {
    for (int i = 0; i < 250; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "user%03d", i);
      addUser(name, name, "x", 5);
    }
    addUser("Ángel"_cp, "angel", "x", 5);  // sorts with the A's, before "B"
    addUser("Bruno", "bruno", "x", 5);
    Probed<UsersList> list;
    WindowScript script;
    script.on(kListTitle, [&](rt::WindowDriver& w) {
      auto* view = w.control<QTableView>("?BROWSE:5");
      EXPECT_EQ(view->model()->rowCount(), ListBrowser::kPage);
      EXPECT_EQ(view->model()->data(view->model()->index(0, 0)).toString(),
                QString::fromUtf8("\u00C1ngel"));
      view->setFocus();
      QTest::keyClicks(view, "user2");
      list.probe([](UsersList& l) {
        EXPECT_EQ(l.browser().locatorText(), "user2");
        const ListRow* row = l.browser().selectedRow();
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->cells[0], "user200");
        // Backspace widens the locator again: "user" finds the first user.
        QTest::keyClick(l.browser().list(), Qt::Key_Backspace);
      });
      list.probe([](UsersList& l) {
        EXPECT_EQ(l.browser().selectedRow()->cells[0], "user000");
        // To the end: pages load as the list scrolls.
        QTableView* view = l.browser().list();
        view->scrollToBottom();
      });
      list.probe([](UsersList& l) {
        EXPECT_GT(l.browser().RecordsInView(), ListBrowser::kPage);
        l.browser().LoadWhole(true);
        EXPECT_EQ(l.browser().RecordsInView(), 252);
        click(l, "?CLOSE");
      });
    });
    list.Run();
  });
}

// Keys typed on a list at the given moments (milliseconds), one apart from
// the next by less than a pause.
unsigned long typeAt(QWidget* list, const char* text, unsigned long at) {
  for (const char* c = text; *c != 0; ++c, at += 300) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (std::toupper(*c) - 'A'), Qt::NoModifier,
                    QString(QLatin1Char(*c)));
    press.setTimestamp(at);
    QApplication::sendEvent(list, &press);
  }
  return at;
}

// A new search of the locator starts a new text: after the selection was
// moved by other means (the arrows here), after the list took the focus
// again and after a pause. Its text is selected then: the next key replaces
// it. Keys a moment apart go on with the text.
TEST_F(UsersWindows, TheLocatorStartsAfreshAfterAnotherMoveTheFocusOrAPause) {
  onThread([&] {
    for (const char* name : {"Ibarra", "Ohara", "Pena", "Zulueta"}) addUser(name, name, "x", 5);
    Probed<UsersList> list;
    WindowScript script;
    unsigned long at = 100000;
    auto shows = [](UsersList& l, const char* typed, const char* row) {
      EXPECT_EQ(l.browser().locatorText(), typed);
      const ListRow* selected = l.browser().selectedRow();
      ASSERT_NE(selected, nullptr);
      EXPECT_EQ(selected->cells[0], row);
    };
    auto locator = [](UsersList& l) {
      return l.control<QLineEdit>("?USU:USU02:USU:NOMBRE_USUARIO");
    };
    script.on(kListTitle, [&](rt::WindowDriver& w) {
      auto* view = w.control<QTableView>("?BROWSE:5");
      view->setFocus();
      at = typeAt(view, "oh", at);
      list.probe([&](UsersList& l) {
        shows(l, "oh", "Ohara");
        QTest::keyClick(l.browser().list(), Qt::Key_Down);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(locator(l)->selectedText(), "OH") << "moved by the arrow: the text is selected";
        at = typeAt(l.browser().list(), "i", at);
      });
      list.probe([&](UsersList& l) {
        shows(l, "i", "Ibarra");
        at = typeAt(l.browser().list(), "zu", at + 5000);
      });
      list.probe([&](UsersList& l) {
        shows(l, "zu", "Zulueta");
        EXPECT_EQ(locator(l)->selectedText(), "");
        // The focus comes back to the list (from a button, by Tab).
        QFocusEvent back(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(l.browser().list(), &back);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(locator(l)->selectedText(), "ZU") << "the list took the focus";
        at = typeAt(l.browser().list(), "p", at);
      });
      list.probe([&](UsersList& l) {
        shows(l, "p", "Pena");
        click(l, "?CLOSE");
      });
    });
    list.Run();
  });
}

// A paste into the list (Ctrl+V, the frame's Edición > Pegar) or into its
// locator box is typed into the locator as a new text, as many of its
// characters as the locator takes, and finds the row; a key typed after it
// goes on with it.
TEST_F(UsersWindows, APasteIntoTheListIsTypedIntoTheLocator) {
  onThread([&] {
    for (const char* name : {"Ibarra", "Ohara", "Pena", "Zulueta"}) addUser(name, name, "x", 5);
    Probed<UsersList> list;
    WindowScript script;
    auto shows = [](UsersList& l, const std::string& typed, const char* row) {
      EXPECT_EQ(l.browser().locatorText(), typed);
      const ListRow* selected = l.browser().selectedRow();
      ASSERT_NE(selected, nullptr);
      EXPECT_EQ(selected->cells[0], row);
    };
    script.on(kListTitle, [&](rt::WindowDriver& w) {
      auto* view = w.control<QTableView>("?BROWSE:5");
      view->setFocus();
      typeAt(view, "i", 100000);
      QGuiApplication::clipboard()->setText("zul");
      QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
      list.probe([&](UsersList& l) {
        shows(l, "zul", "Zulueta");
        typeAt(l.browser().list(), "u", 110000);
      });
      list.probe([&](UsersList& l) {
        shows(l, "zulu", "Zulueta");
        QGuiApplication::clipboard()->setText("Oh\x01");
        rt::pasteInto(l.browser().list());
      });
      list.probe([&](UsersList& l) {
        shows(l, "Oh", "Ohara");
        QGuiApplication::clipboard()->setText(QString(60, QLatin1Char('p')));
        rt::pasteInto(l.control<QLineEdit>("?USU:USU02:USU:NOMBRE_USUARIO"));
      });
      list.probe([&](UsersList& l) {
        shows(l, std::string(ListBrowser::kLocatorLimit, 'p'), "Zulueta");
        EXPECT_EQ(l.control<QLineEdit>("?USU:USU02:USU:NOMBRE_USUARIO")->text(),
                  QString(ListBrowser::kLocatorLimit, QLatin1Char('P')));
        click(l, "?CLOSE");
      });
    });
    list.Run();
  });
}

TEST_F(UsersWindows, QueryByExampleIsANamedFilterJoinedWithTheOthers) {
  // The configured font, read already: the query window takes it like every window.
  const WindowFontStart saved = windowFontStart();
  windowFontStart() = {"Roboto Medium", 9, -1, -1, -1, 0, 4 | saved.flags, saved.section};
  onThread([&] {
    addUser("Ana", "ana", "x", 9);
    addUser("Beto", "beto", "x", 9);
    addUser("Mariana", "mari", "x", 5);
    Probed<UsersList> list;
    WindowScript script;
    auto names = [](UsersList& l) {
      std::vector<std::string> shown;
      auto* model = l.browser().list()->model();
      for (int r = 0; r < model->rowCount(); ++r) {
        shown.push_back(rt::fromQString(model->data(model->index(r, 0)).toString()));
      }
      return shown;
    };
    script
        .on(kListTitle,
            [&](rt::WindowDriver&) {
              list.probe([](UsersList& l) { click(l, "?QUERY:2"); });
              list.probe([&](UsersList& l) {
                EXPECT_EQ(names(l), (std::vector<std::string>{"Ana", "Mariana"}));
                l.browser().SetFilter("USU:NivelAcceso = 9", "1 Nivel");
                l.browser().ApplyFilter();
                l.browser().ResetView();
                EXPECT_EQ(l.browser().filterText(),
                          "(USU:NivelAcceso = 9) AND (MATCH(USU:Nombre_Usuario,'*ana*',17))");
                EXPECT_EQ(names(l), (std::vector<std::string>{"Ana"}));
                click(l, "?QUERY:2");  // reopened with "ana", emptied
              });
              list.probe([&](UsersList& l) {
                EXPECT_EQ(names(l), (std::vector<std::string>{"Ana", "Beto"}));
                click(l, "?CLOSE");
              });
            })
        .on("Consulta",
            [](rt::WindowDriver& w) {
              EXPECT_EQ(w.window()->font().family(), "Roboto Medium") << "the configured font";
              EXPECT_TRUE(w.window()->property("rtFocusMarker").isValid()) << "the focus marker";
              w.control<QLineEdit>("?QUERYVALUE1")->setText("ana");
              click(w, "?OK");
            })
        .on("Consulta", [](rt::WindowDriver& w) {
          EXPECT_EQ(w.control<QLineEdit>("?QUERYVALUE1")->text(), "ana");
          w.control<QLineEdit>("?QUERYVALUE1")->clear();
          click(w, "?OK");
        });
    list.Run();
  });
  windowFontStart() = saved;
}

TEST_F(UsersWindows, HistoryKeyBringsBackTheFieldOfTheLastSavedRecord) {
  ScriptedMessages leaving({rt::button::No});  // the restored login: No to saving it on Cancel
  onThread([&] {
    readUser(addUser("Ana", "ana", "x", 5));
    WindowScript save;
    save.on(kFormTitle, [](rt::WindowDriver& w) {
      w.control<QLineEdit>("?USU:LOGIN_USUARIO")->setText("anita");
      click(w, "?OK");
    });
    ASSERT_EQ(runForm(request::Change), rt::kCompleted);

    rt::ThreadRequest() = request::Insert;
    Probed<UserForm> form;
    form.probe([](UserForm& f) {
      QWidget* login = f.control("?USU:LOGIN_USUARIO");
      login->setFocus();
      QTest::keyClick(login, Qt::Key_Apostrophe, Qt::ControlModifier);
    });
    form.probe([](UserForm& f) {
      EXPECT_EQ(f.control<QLineEdit>("?USU:LOGIN_USUARIO")->text(), "anita");
      EXPECT_EQ(f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->text(), "");  // only that field
      click(f, "?CANCEL");
    });
    form.Run();
  });
}

// The form never shows a stored password: the entry starts blank, a blank
// entry keeps the stored digest, a typed one replaces it with the digest of
// what was typed, and a new user left blank gets the empty password.
TEST_F(UsersWindows, TheFormNeverShowsAPasswordAndABlankEntryKeepsIt) {
  onThread([&] {
    const std::string secreto = passwordDigest("Secreto");
    const int code = addUser("Ana", "ana", secreto, 5);
    const auto stored = [&](int user) {
      readUser(user);
      return std::string(USU().Password_Usuario.clipped());
    };
    struct Step {
      int request;
      const char* typed;  // into the password entry; null: nothing typed
      const char* name;
      int user;              // whose password is then stored
      const char* password;  // the one stored
    };
    const Step steps[] = {{request::Change, nullptr, "Ana Maria", code, "Secreto"},
                          {request::Change, "Nueva", nullptr, code, "Nueva"},
                          {request::Insert, "Clave  ", "Beto", code + 1, "Clave"},
                          {request::Insert, nullptr, "Carla", code + 2, ""}};
    for (const Step& step : steps) {
      SCOPED_TRACE(step.typed ? step.typed : "(blank)");
      if (step.request == request::Change) readUser(code);
      rt::ThreadRequest() = static_cast<std::uint8_t>(step.request);
      Probed<UserForm> form;
      form.probe([&](UserForm& f) {
        auto* password = f.control<QLineEdit>("?USU:PASSWORD_USUARIO");
        EXPECT_EQ(password->text(), "");
        EXPECT_FALSE(f.recordChanged()) << "an untouched form holds no change";
        // The history key brings back no password of the last saved record.
        password->setFocus();
        QTest::keyClick(password, Qt::Key_Apostrophe, Qt::ControlModifier);
      });
      form.probe([&](UserForm& f) {
        EXPECT_EQ(f.control<QLineEdit>("?USU:PASSWORD_USUARIO")->text(), "");
        if (step.name) f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText(step.name);
        if (step.typed) f.control<QLineEdit>("?USU:PASSWORD_USUARIO")->setText(step.typed);
        click(f, "?OK");
      });
      EXPECT_EQ(form.Run(), rt::kCompleted);
      const std::string digest = stored(step.user);
      if (step.typed == nullptr && step.request == request::Change) {
        EXPECT_EQ(digest, secreto) << "a blank entry keeps the stored digest";
      }
      EXPECT_NE(digest, step.password);
      EXPECT_TRUE(isPasswordDigest(digest)) << digest;
      EXPECT_TRUE(passwordMatches(step.password, digest));
    }
    readUser(code);
    EXPECT_EQ(USU().Nombre_Usuario, "Ana Maria");
    EXPECT_FALSE(passwordMatches("Secreto", stored(code)));
    EXPECT_EQ(Usuarios::table().records().number(), 3);
  });
}

TEST_F(UsersWindows, ApplySavesAndKeepsTheFormOpen) {
  onThread([&] {
    const int code = addUser("Ana", "ana", "x", 5);
    readUser(code);
    rt::ThreadRequest() = request::Apply;
    Probed<UserForm> form;
    form.probe([](UserForm& f) {
      f.control<QLineEdit>("?USU:NOMBRE_USUARIO")->setText("Ana Maria");
      click(f, "?OK");
    });
    form.probe([code](UserForm& f) {
      EXPECT_TRUE(f.isOpen());
      rt::Table& other = Usuarios::table();
      const auto position = other.position();
      readUser(code);
      EXPECT_EQ(USU().Nombre_Usuario, "Ana Maria");
      static_cast<void>(other.fetchPosition(position));
      click(f, "?CANCEL");
    });
    EXPECT_EQ(form.Run(), rt::kCompleted);  // saved, though left with Cancelar
  });
}

// At font size 14 the users form is taller than a 1366x768 screen: it stays
// on the screen and its client area scrolls, so OK can still be reached.
TEST_F(UsersWindows, AtALargeFontTheFormStaysOnTheScreenWithOkReachable) {
  std::filesystem::remove(rt::resolvePath(kProgramIni));
  setWindowFontStartValues();
  settingsStore().Init(kProgramIni);
  settingsStore().update("AnyFont", "FontSize", "14");
  onThread([&] {
    readUser(addUser("Ana", "ana", "x", 5));
    WindowScript script;
    script.on(kFormTitle, [&](rt::WindowDriver& w) {
      const QRect area = rt::availableArea(w.window());
      EXPECT_TRUE(area.contains(w.window()->frameGeometry())) << "window within the screen";
      QPushButton* ok = w.control<QPushButton>("?OK");
      ASSERT_NE(ok, nullptr);
      EXPECT_EQ(w.window()->font().pointSize(), 14);
      if (auto* scroll = w.window()->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(ok);
      const QRect shown(ok->mapTo(w.window(), QPoint(0, 0)), ok->size());
      EXPECT_TRUE(w.window()->rect().contains(shown)) << "OK inside the window";
      EXPECT_TRUE(ok->isVisible() && ok->isEnabled());
      click(w, "?CANCEL");
    });
    runForm(request::Change);
  });
  settingsStore().Kill();
  std::filesystem::remove(rt::resolvePath(kProgramIni));
  setWindowFontStartValues();
}

// The frame relays its navigation toolbar to the active window's thread as
// accepted events naming the button; the list moves as the buttons say, and
// as Ctrl+End and Ctrl+Home say.
TEST_F(UsersWindows, NavigationToolbarAndCtrlEndHomeMoveThroughTheList) {
  onThread([&] {
    for (int i = 0; i < 250; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "user%03d", i);
      addUser(name, name, "x", 5);
    }
    addUser("Bruno", "bruno", "x", 5);
    Probed<UsersList> list;
    auto press = [](int button) {
      rt::post(rt::event::Accepted, rt::currentThreadNumber(), button);
    };
    auto selected = [](UsersList& l) {
      const ListRow* row = l.browser().selectedRow();
      return row ? row->cells[0] : QString();
    };
    WindowScript script;
    script.on(kListTitle, [&](rt::WindowDriver&) {
      list.probe([&](UsersList&) { press(navigation::Last); });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "user249");
        press(navigation::Previous);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "user248");
        press(navigation::First);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "Bruno");
        press(navigation::Next);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "user000");
        press(navigation::NextPage);
      });
      list.probe([&](UsersList& l) {
        const QString afterPage = selected(l);
        EXPECT_GT(afterPage, QString("user001")) << afterPage.toStdString();
        press(navigation::PreviousPage);
      });
      // Ctrl+End and Ctrl+Home reach the last and first record of the
      // order, not the ends of the rows loaded so far.
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "user000");
        EXPECT_EQ(l.browser().RecordsInView(), ListBrowser::kPage);
        QTest::keyClick(l.browser().list(), Qt::Key_End, Qt::ControlModifier);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "user249");
        QTest::keyClick(l.browser().list(), Qt::Key_Home, Qt::ControlModifier);
      });
      list.probe([&](UsersList& l) {
        EXPECT_EQ(selected(l), "Bruno");
        click(l, "?CLOSE");
      });
    });
    list.Run();
  });
}

}  // namespace
}  // namespace core
