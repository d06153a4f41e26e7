// The settings window: it shows the owner from memory and the other
// settings from the files (the login switch read as the start reads it), "OK" writes all six
// (creating respaldo.ini); leaving it any other way changes nothing.
#include "core/frame/system_settings_window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/frame/administrator_rule.h"
#include "core/frame/backup_reminder.h"
#include "core/frame/global_settings.h"
#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/password_digest.h"
#include "core/testing/probed_window.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/base/safe_file.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

constexpr const char* kTitle = "Ventana de Configuración - Parametros del Sistema"_cp;

class SettingsWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    GLO::ArchivoIni = inProgramFolder("Dezedu.ini");
    std::filesystem::remove(rt::iniFilePath(GLO::ArchivoIni));
    std::filesystem::remove(rt::iniFilePath(backupIniFile()));
    rt::putIni("Usuario", "Usuario", "Viejo", GLO::ArchivoIni);
    // Login off, as this workstation read it at its start.
    rt::putIni("Login", "Login", "0", GLO::ArchivoIni);
    rt::putIni("Adjuntos", "Documentos", "/datos/adjuntos", GLO::ArchivoIni);
    rt::putIni("Email", "Listados", "listas@consultorio.test", GLO::ArchivoIni);
    GLO::UsuarioSistema = "Viejo";
    GLO::LoginRequerido = 0;
    GLO::Cod_Usuario_Logueado = 0;  // no user's record to read the rights from
    GLO::Nivel_Usuario_Logueado = 5;
  }
  static std::string text(rt::WindowDriver& w, const char* name) {
    return rt::fromQString(w.control<QLineEdit>(name)->text());
  }
  rt::testing::Watchdog watchdog_;
};

TEST_F(SettingsWindow, OkWritesEverySettingAndCreatesTheBackupFile) {
  rt::testing::WindowScript script;
  script.on(kTitle, [](rt::WindowDriver& w) {
    EXPECT_FALSE(w.control("?GLO:LoginRequerido")->isEnabled()) << "level 5";
    EXPECT_EQ(text(w, "?GLO:DirectorioAdjuntos"), "/datos/adjuntos");
    EXPECT_EQ(text(w, "?GLO:MailListado"), "listas@consultorio.test");
    EXPECT_TRUE(w.control<QCheckBox>("?DAT:RespetaOrdenTurnos")->isChecked()) << "default 1";
    EXPECT_FALSE(w.control<QCheckBox>("?RespaldoAutomatico")->isChecked()) << "default 0";
    w.control<QLineEdit>("?GLO:UsuarioSistema")->setText("Consultorio Norte");
    w.control<QCheckBox>("?RespaldoAutomatico")->setChecked(true);
    rt::testing::click(w, "?OK");
  });
  ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
  EXPECT_EQ(script.pending(), 0);
  const std::string& ini = GLO::ArchivoIni;
  EXPECT_EQ(rt::getIni("Usuario", "Usuario", "", ini), "Consultorio Norte");
  EXPECT_EQ(rt::getIni("Login", "Login", "", ini), "0");
  EXPECT_EQ(rt::getIni("Adjuntos", "Documentos", "", ini), "/datos/adjuntos");
  EXPECT_EQ(rt::getIni("Atencion", "RespetaTurnos", "", ini), "1");
  EXPECT_EQ(rt::getIni("Email", "Listados", "", ini), "listas@consultorio.test");
  EXPECT_EQ(rt::getIni("Respaldo", "Habilitado", "", backupIniFile()), "1");
}

// The window opens with the focus in its first entry, so typing goes
// somewhere; a visited field gets its own colour back when the focus moves on.
TEST_F(SettingsWindow, OpensOnItsFirstEntryAndUnmarksTheFieldsItLeaves) {
  rt::testing::WindowScript script;
  script.on(kTitle, [](rt::WindowDriver& w) {
    auto* first = w.control<QLineEdit>("?GLO:UsuarioSistema");
    auto* second = w.control<QLineEdit>("?GLO:DirectorioAdjuntos");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(w.window()->focusWidget(), first);
    const QColor lightBlue = rt::fromBgr(0xFEEDC9);
    second->setFocus();
    rt::testing::waitIdle();
    EXPECT_EQ(second->palette().color(QPalette::Base), lightBlue);
    EXPECT_NE(first->palette().color(QPalette::Base), lightBlue) << "left: its colour is back";
    first->setFocus();
    rt::testing::waitIdle();
    EXPECT_NE(second->palette().color(QPalette::Base), lightBlue);
    rt::testing::click(w, "?CANCEL");
  });
  ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
  EXPECT_EQ(script.pending(), 0);
}

// The globals the window shows, as a test compares them.
struct ShownGlobals {
  std::string owner;
  std::uint8_t login;
  std::string attachments;
  std::uint8_t attentionOrder;
  std::string listingMail;
  bool operator==(const ShownGlobals&) const = default;
};

ShownGlobals shownGlobals() {
  return {GLO::UsuarioSistema, GLO::LoginRequerido, GLO::DirectorioAdjuntos,
          DAT::RespetaOrdenTurnos, GLO::MailListado};
}

// Every control changed, then the window left without "OK": by its button,
// by Esc or by the close box. The globals stay as they were before it opened
// (those it reads from the files too), and no file is written.
TEST_F(SettingsWindow, LeavingWithoutOkLeavesEveryGlobalAndFileAsItWas) {
  struct Way {
    const char* name;
    void (*leave)(SystemSettingsWindow&);
  };
  const Way ways[] = {
      {"Cancelar", [](SystemSettingsWindow& w) { rt::testing::click(w, "?CANCEL"); }},
      {"Esc",
       [](SystemSettingsWindow& w) {
         QTest::keyClick(w.control("?GLO:MailListado"), Qt::Key_Escape);
       }},
      {"the close box", [](SystemSettingsWindow& w) { w.window()->close(); }},
  };
  GLO::Nivel_Usuario_Logueado = 9;
  GLO::DirectorioAdjuntos = "/en/memoria";
  GLO::MailListado = "memoria@consultorio.test";
  DAT::RespetaOrdenTurnos = 0;
  const ShownGlobals before = shownGlobals();
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    testing::Probed<SystemSettingsWindow> window;
    window.probe([](SystemSettingsWindow& w) {
      w.control<QLineEdit>("?GLO:UsuarioSistema")->setText("Nuevo");
      w.control<QCheckBox>("?GLO:LoginRequerido")->setChecked(true);
      w.control<QLineEdit>("?GLO:DirectorioAdjuntos")->setText("/otro/lugar");
      w.control<QCheckBox>("?RespaldoAutomatico")->setChecked(true);
      w.control<QCheckBox>("?DAT:RespetaOrdenTurnos")->setChecked(false);
      w.control<QLineEdit>("?GLO:MailListado")->setText("otro@consultorio.test");
      // A change the window has taken in, as any accepted control makes it.
      w.post(rt::event::Accepted, w.control("?GLO:UsuarioSistema"));
    });
    window.probe(way.leave);
    ASSERT_TRUE(rt::testing::runOnThread([&] { window.Run(); }));
    EXPECT_TRUE(shownGlobals() == before) << "owner \"" << rt::clip(GLO::UsuarioSistema)
                                          << "\", folder \"" << GLO::DirectorioAdjuntos << '"';
    EXPECT_EQ(rt::getIni("Usuario", "Usuario", "", GLO::ArchivoIni), "Viejo");
    EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), "0");
    EXPECT_EQ(rt::getIni("Adjuntos", "Documentos", "", GLO::ArchivoIni), "/datos/adjuntos");
    EXPECT_FALSE(std::filesystem::exists(rt::iniFilePath(backupIniFile())));
  }
}

// Leaving the folder chooser without a choice keeps the folder shown; a
// chosen folder replaces it.
TEST_F(SettingsWindow, TheFolderChooserKeepsTheFolderWhenLeftWithoutAChoice) {
  std::vector<rt::FileRequest> asked;
  std::vector<std::optional<std::string>> answers = {std::nullopt, "/nuevo/adjuntos"};
  rt::setFileChooser([&](const rt::FileRequest& r) {
    asked.push_back(r);
    auto answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  });
  std::vector<std::string> shown;
  testing::Probed<SystemSettingsWindow> window;
  for (int pick = 0; pick < 2; ++pick) {
    window.probe([](SystemSettingsWindow& w) { rt::testing::click(w, "?LOOKUPFILE"); });
    window.probe(
        [&](SystemSettingsWindow& w) { shown.push_back(text(w, "?GLO:DirectorioAdjuntos")); });
  }
  window.probe([](SystemSettingsWindow& w) { rt::testing::click(w, "?OK"); });
  ASSERT_TRUE(rt::testing::runOnThread([&] { window.Run(); }));
  rt::setFileChooser({});
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].purpose, rt::FileRequest::Purpose::Folder);
  EXPECT_EQ(asked[0].title, "Seleccione el Directorio");
  EXPECT_EQ(shown, (std::vector<std::string>{"/datos/adjuntos", "/nuevo/adjuntos"}));
  EXPECT_EQ(GLO::DirectorioAdjuntos, "/nuevo/adjuntos");
  EXPECT_EQ(rt::getIni("Adjuntos", "Documentos", "", GLO::ArchivoIni), "/nuevo/adjuntos");
}

TEST_F(SettingsWindow, EscNotTakenByAControlClosesTheWindowAsCancelDoes) {
  rt::testing::WindowScript script;
  script.on(kTitle, [](rt::WindowDriver& w) {
    auto* owner = w.control<QLineEdit>("?GLO:UsuarioSistema");
    owner->setText("Nuevo");
    QTest::keyClick(owner, Qt::Key_Escape);
  });
  ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
  EXPECT_EQ(script.pending(), 0);
  EXPECT_EQ(rt::getIni("Usuario", "Usuario", "", GLO::ArchivoIni), "Viejo") << "nothing written";
}

// Turning login on while the users table holds users but none who can
// administer them (active, level 9, a login and a password) is refused,
// saying why: the window stays open and login stays off. With such a user,
// or no users at all, it is turned on.
TEST_F(SettingsWindow, LoginIsTurnedOnOnlyWithSomebodyWhoCanAdministerTheUsers) {
  struct User {
    int level;
    int inactive;
  };
  struct Case {
    const char* what;
    std::vector<User> users;
    bool refused;
  };
  const Case cases[] = {
      {"an inactive administrator", {{9, 1}, {5, 0}}, true},
      {"clerks only", {{5, 0}, {8, 0}}, true},
      {"an administrator", {{9, 0}, {5, 0}}, false},
      {"no users", {}, false},
  };
  GLO::Nivel_Usuario_Logueado = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(openPracticeDatabase(rt::testing::freshFolder("ajustes")), 0);
    rt::Table& users = Usuarios::table();
    ASSERT_EQ(users.open(), 0);
    const std::string digest = passwordDigest("clave");
    for (const User& u : c.users) {
      users.clear();
      USU().Cod_Usuario = static_cast<std::uint16_t>(users.records().number().value() + 1);
      USU().Login_Usuario = "usuario" + std::to_string(USU().Cod_Usuario);
      USU().Password_Usuario = digest;
      USU().NivelAcceso = static_cast<std::uint8_t>(u.level);
      USU().Inactivo = static_cast<std::uint8_t>(u.inactive);
      ASSERT_EQ(users.add(), 0);
    }
    users.close();
    GLO::LoginRequerido = 0;
    rt::putIni("Login", "Login", "0", GLO::ArchivoIni);
    rt::testing::ScriptedMessages messages;
    rt::testing::WindowScript script;
    script.on(kTitle, [](rt::WindowDriver& w) {
      w.control<QCheckBox>("?GLO:LoginRequerido")->setChecked(true);
      rt::testing::click(w, "?OK");
      rt::testing::click(w, "?CANCEL");  // when OK left the window open
    });
    ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
    EXPECT_EQ(GLO::LoginRequerido, c.refused ? 0 : 1);
    EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), c.refused ? "0" : "1");
    EXPECT_EQ(messages.asked().size(), c.refused ? 1u : 0u);
    if (c.refused && !messages.asked().empty()) {
      EXPECT_EQ(messages.asked()[0].caption, "Usuarios del Sistema");
      EXPECT_EQ(messages.asked()[0].text.cp1252().rfind("No se puede activar el Login:|", 0), 0u);
    }
    rt::closeDatabase();
    std::filesystem::remove(rt::iniFilePath(GLO::ArchivoIni));
  }
  GLO::LoginRequerido = 0;
}

// The login switched while another workstation holds the files: the rights'
// read and the switch wait the hold out as one transaction and ask once;
// Cancelar keeps the window open with the switch as it was stored,
// Reintentar (the hold gone meanwhile) stores it.
TEST_F(SettingsWindow, TheLoginSwitchedBesideAHoldWaitsThenAsksOnce) {
  GLO::Nivel_Usuario_Logueado = 9;
  for (const int answer : {rt::button::Cancel, rt::button::Retry}) {
    const bool retried = answer == rt::button::Retry;
    SCOPED_TRACE(retried ? "Reintentar" : "Cancelar");
    const std::filesystem::path folder = rt::testing::freshFolder("ajustes-retenidos");
    ASSERT_EQ(openPracticeDatabase(folder), 0);
    ASSERT_EQ(Usuarios::table().open(), 0);  // no users: login may be turned on
    Usuarios::table().close();
    GLO::LoginRequerido = 0;
    rt::putIni("Login", "Login", "0", GLO::ArchivoIni);
    rt::testing::OtherWorkstation other(folder / "Varneta.dat");
    const rt::TimerHook timers = rt::setTimerHook([](int, std::function<void()> fire) { fire(); });
    std::vector<std::string> captions;
    const rt::MessageHandler previous = rt::setMessageHandler([&](const rt::MessageRequest& m) {
      captions.push_back(m.caption.cp1252());
      if (retried) other.release();
      return answer;
    });
    bool stayedOpen = false;
    rt::testing::WindowScript script;
    script.on(kTitle, [&](rt::WindowDriver& w) {
      w.control<QCheckBox>("?GLO:LoginRequerido")->setChecked(true);
      ASSERT_TRUE(other.holdWriteLock()) << other.error();
      rt::testing::click(w, "?OK");
      stayedOpen = w.isOpen();
      rt::testing::click(w, "?CANCEL");  // when OK left the window open
    });
    ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
    rt::setMessageHandler(previous);
    rt::setTimerHook(timers);
    other.release();
    EXPECT_EQ(captions, std::vector<std::string>{"Archivos de datos bloqueados"});
    if (!retried) {
      EXPECT_TRUE(stayedOpen);
    }
    EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), retried ? "1" : "0");
    rt::closeDatabase();
  }
  GLO::LoginRequerido = 0;
}

// The login switch as the settings file holds it is read one way by the
// start, this window and the administrator rule: a lost or cut entry (a
// restore, a write cut short) or a value other than 0 and 1 is login on
// beside users with a password. The box shows that reading, and OK below
// level 9 never writes the switch off: the file keeps, or gets back, what
// the start reads, without a word.
TEST_F(SettingsWindow, OkBelowLevelNineNeverWritesTheLoginSwitchOff) {
  struct Case {
    const char* what;
    const char* stored;  // null: no entry
    bool passwords;      // the users have passwords
    bool on;
    const char* written;
  };
  const Case cases[] = {
      {"no entry", nullptr, true, true, "1"},
      {"256, a byte's 0", "256", true, true, "1"},
      {"on", "1", true, true, "1"},
      {"off", "0", true, false, "0"},
      {"no entry, no password", nullptr, false, false, "0"},
      {"2, no password: off, as the frame reads it", "2", false, false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(openPracticeDatabase(rt::testing::freshFolder("ajustes")), 0);
    rt::Table& users = Usuarios::table();
    ASSERT_EQ(users.open(), 0);
    for (const auto& [login, level] : {std::pair{"admin", 9}, {"recep", 1}}) {
      users.clear();
      USU().Cod_Usuario = static_cast<std::uint16_t>(users.records().number().value() + 1);
      USU().Login_Usuario = login;
      USU().Password_Usuario = c.passwords ? passwordDigest(login) : std::string();
      USU().NivelAcceso = static_cast<std::uint8_t>(level);
      ASSERT_EQ(users.add(), 0);
    }
    users.close();
    std::filesystem::remove(rt::iniFilePath(GLO::ArchivoIni));
    rt::putIni("Usuario", "Usuario", "Viejo", GLO::ArchivoIni);
    if (c.stored != nullptr) rt::putIni("Login", "Login", c.stored, GLO::ArchivoIni);
    EXPECT_EQ(storedLoginSwitchOn(), c.on) << "the administrator rule's reading";
    // The receptionist works, logged in while login was on.
    GLO::LoginRequerido = 1;
    GLO::Cod_Usuario_Logueado = 2;
    GLO::Nivel_Usuario_Logueado = 1;
    rt::testing::ScriptedMessages messages;
    std::optional<bool> shown;
    rt::testing::WindowScript script;
    script.on(kTitle, [&](rt::WindowDriver& w) {
      EXPECT_FALSE(w.control("?GLO:LoginRequerido")->isEnabled());
      shown = w.control<QCheckBox>("?GLO:LoginRequerido")->isChecked();
      rt::testing::click(w, "?OK");
    });
    ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
    EXPECT_EQ(shown, std::optional<bool>(c.on)) << "the box";
    EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), c.written);
    EXPECT_EQ(GLO::LoginRequerido, c.on ? 1 : 0);
    EXPECT_TRUE(messages.asked().empty());
    rt::closeDatabase();
  }
  std::filesystem::remove(rt::iniFilePath(GLO::ArchivoIni));
  GLO::LoginRequerido = 0;
  GLO::Cod_Usuario_Logueado = 0;
}

// A settings file that cannot be written (a full disk, a read-only folder):
// OK says which file could not be written and why, the window stays open
// with what was typed, and the file keeps what it held.
TEST_F(SettingsWindow, OkOnAFileThatCannotBeWrittenSaysWhyAndKeepsTheWindowOpen) {
  using rt::testing::FolderLimit;
  struct Case {
    const char* what;
    FolderLimit::Kind kind;
    const char* why;  // after the file's name
  };
  const bool root = ::geteuid() == 0;
  const Case cases[] = {
      {"a full disk", FolderLimit::Tiny, "Dezedu.ini: no queda espacio en el disco."},
      {"a read-only folder", FolderLimit::ReadOnly,
       root ? "Dezedu.ini: el disco es de solo lectura."
            : "Dezedu.ini: no hay permiso para escribir en la carpeta."},
  };
  const std::string saved = GLO::ArchivoIni;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path folder = rt::testing::freshFolder("ajustes-sin-escribir");
    GLO::ArchivoIni = rt::runtimeName(folder / "Dezedu.ini");
    // The file as it stood: written before the folder is closed to writes,
    // or as the first page of the small file system.
    if (c.kind == FolderLimit::ReadOnly) {
      ASSERT_TRUE(rt::putIni("Usuario", "Usuario", "Viejo", GLO::ArchivoIni));
    }
    FolderLimit limit(folder, c.kind);
    if (!limit.active()) continue;
    if (c.kind == FolderLimit::Tiny) {
      ASSERT_TRUE(rt::putIni("Usuario", "Usuario", "Viejo", GLO::ArchivoIni));
    }
    const std::optional<std::string> before = rt::readWholeFile(folder / "Dezedu.ini");
    rt::testing::ScriptedMessages messages;
    rt::testing::WindowScript script;
    bool stayedOpen = false;
    script.on(kTitle, [&](rt::WindowDriver& w) {
      w.control<QLineEdit>("?GLO:UsuarioSistema")->setText("Consultorio Norte");
      rt::testing::click(w, "?OK");
      stayedOpen = w.isOpen() && text(w, "?GLO:UsuarioSistema") == "Consultorio Norte";
      rt::testing::click(w, "?CANCEL");
    });
    ASSERT_TRUE(rt::testing::runOnThread([] { VentanaParametrosSistema(); }));
    EXPECT_TRUE(stayedOpen);
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].caption, "Configuración no guardada"_cp);
    EXPECT_NE(
        messages.asked()[0].text.cp1252().find(
            "No se pudo guardar la configuración en el archivo "_cp + rt::utf8ToCp1252(c.why)),
        std::string::npos)
        << messages.asked()[0].text;
    EXPECT_EQ(rt::readWholeFile(folder / "Dezedu.ini"), before);
  }
  GLO::ArchivoIni = saved;
  GLO::UsuarioSistema = "Viejo";
}

}  // namespace
}  // namespace core
