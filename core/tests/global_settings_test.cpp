// The settings read at every start: the first run writes the defaults, a
// missing entry gives its default, and consultation type 1 is seeded (giving
// it to every consultation without a type) only while it is missing.
#include "core/frame/global_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/testing/practice_folder.h"
#include "core/testing/practice_users.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/base/registry_store.h"
#include "platform/base/safe_file.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_environment.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"

namespace core {
namespace {

class GlobalSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(core::testing::openFreshPractice("settings", folder_));
    TableManagersInit();
    GLO::ArchivoIni = rt::runtimeName(folder_ / "Dezedu.ini");
    GLO::PrimeraEjecucion = 0;
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 0;
  }
  void TearDown() override {
    TableManagersKill();
    rt::closeDatabase();
  }
  // Consultations (code, type) added straight to the table.
  void addConsultations(std::initializer_list<std::pair<int, int>> rows) {
    TableAccess& a = access(Consultas::def());
    ASSERT_EQ(a.open(), level::Benign);
    for (auto [code, type] : rows) {
      a.table().clear();
      CON().Cod_Consulta = code;
      CON().Cod_TipoConsulta = type;
      ASSERT_EQ(a.table().add(), 0);
    }
    a.close();
  }
  std::vector<int> consultationTypes() {
    std::vector<int> types;
    TableAccess& a = access(Consultas::def());
    EXPECT_EQ(a.open(), level::Benign);
    a.table().setToStart(Consultas::CON01);
    while (a.table().next() == rt::Step::Record) types.push_back(CON().Cod_TipoConsulta);
    a.close();
    return types;
  }
  void addTypeOne(const char* description) {
    TableAccess& a = access(TiposConsultas::def());
    ASSERT_EQ(a.open(), level::Benign);
    a.table().clear();
    TIC().Cod_TipoConsulta = 1;
    TIC().Descripcion = description;
    ASSERT_EQ(a.table().add(), 0);
    a.close();
  }
  bool typeOneStored() {
    TableAccess& a = access(TiposConsultas::def());
    EXPECT_EQ(a.open(), level::Benign);
    a.table().clear();
    TIC().Cod_TipoConsulta = 1;
    const bool found = a.table().fetch(TiposConsultas::TIC01) == rt::Fetch::Found;
    a.close();
    return found;
  }
  std::filesystem::path folder_;
};

TEST_F(GlobalSettings, AFirstRunIsToldByTheSettingsFilesEntries) {
  const std::filesystem::path file = folder_ / "Dezedu.ini";
  struct Case {
    const char* content;  // nullptr: no file
    bool first;
  };
  const Case cases[] = {{nullptr, true},
                        {"", true},
                        {"\n[Usuario]\n", true},
                        {"[Usuario]\nUsuario=Clinica\n", false}};
  for (const Case& c : cases) {
    std::filesystem::remove(file);
    if (c.content) std::ofstream(file, std::ios::binary) << c.content;
    EXPECT_EQ(isFirstRun(GLO::ArchivoIni), c.first) << (c.content ? c.content : "(no file)");
  }
}

// A settings file that is not text is named and the program ends: it is
// never read as no settings (no login, every right to whoever starts) nor
// written over by a first run's defaults.
TEST_F(GlobalSettings, ASettingsFileThatIsNotTextIsNamedAndTheProgramEndsLeavingIt) {
  const std::filesystem::path file = folder_ / "Dezedu.ini";
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
  std::ofstream(file, std::ios::binary) << bytes;
  GLO::PrimeraEjecucion = isFirstRun(GLO::ArchivoIni) ? 1 : 0;  // as the frame sets it
  bool halted = false;
  const rt::HaltHandler previous = rt::setHaltHandler([&](int) { halted = true; });
  rt::testing::ScriptedMessages messages;
  rt::testing::runOnThread([] {
    TableManagersInit();
    InicializaVariablesGlobales();
    TableManagersKill();
  });
  rt::setHaltHandler(previous);
  EXPECT_TRUE(halted);
  ASSERT_EQ(messages.asked().size(), 1u);
  EXPECT_EQ(messages.asked()[0].text.cp1252().rfind(
                "El archivo de configuración "_cp + GLO::ArchivoIni, 0),
            0u)
      << "the file named in the program's code page";
  EXPECT_EQ(rt::readWholeFile(file), bytes) << "written over";
}

// The start's settings step as the frame runs it: the first-run flag from
// the file, then the settings, on a thread of the program's own. Answers
// whether the program ended.
bool startWithSettings() {
  GLO::PrimeraEjecucion = isFirstRun(GLO::ArchivoIni) ? 1 : 0;
  bool halted = false;
  const rt::HaltHandler previous = rt::setHaltHandler([&](int) { halted = true; });
  rt::testing::runOnThread([] {
    TableManagersInit();
    InicializaVariablesGlobales();
    TableManagersKill();
  });
  rt::setHaltHandler(previous);
  return halted;
}

// The users table emptied, then holding one user of level 9 with `password`
// (none when null).
void storeTheOnlyUser(const char* password) {
  rt::testing::runOnThread([&] {
    testing::removeEveryUser();
    if (password != nullptr) {
      EXPECT_TRUE(testing::addFirstUser("Ana", "ana", password, 9));
    }
  });
}

// A settings file that exists but cannot be read, or that holds no entry
// beside data files with users, would read as no settings (no login, every
// right to whoever starts) and a first run would write over it: it is named
// and the program ends, writing nothing. A missing one is a first start, and
// so is an empty one while there are no users (a first start cut short).
TEST_F(GlobalSettings, ASettingsFileThatCannotBeReadOrIsEmptyBesideUsersEndsTheProgram) {
  const std::filesystem::path file = folder_ / "Dezedu.ini";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool users;
    const char* caption;  // of the message that names it; null for a first start
  };
  const auto content = [&](const char* text) {
    return [&file, text] { std::ofstream(file, std::ios::binary) << text; };
  };
  const Case cases[] = {
      {"empty", content(""), true, "Archivo de configuración vacío"},
      {"a section without entries", content("\r\n[Login]\r\n"), true,
       "Archivo de configuración vacío"},
      {"a folder", [&] { std::filesystem::create_directory(file); }, true,
       "Archivo de configuración ilegible"},
      {"a link to itself", [&] { std::filesystem::create_symlink("Dezedu.ini", file); }, false,
       "Archivo de configuración ilegible"},
      {"missing", [] {}, false, nullptr},
      {"empty without users", content(""), false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(file);
    c.make();
    storeTheOnlyUser(c.users ? "clave" : nullptr);
    std::error_code ec;
    const auto before = std::filesystem::symlink_status(file, ec).type();
    const std::optional<std::string> bytes = rt::readWholeFile(file);
    rt::testing::ScriptedMessages messages;
    const bool halted = startWithSettings();
    EXPECT_EQ(halted, c.caption != nullptr);
    if (c.caption != nullptr) {
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_EQ(messages.asked()[0].caption, rt::utf8ToCp1252(c.caption));
      EXPECT_EQ(messages.asked()[0].text.cp1252().rfind(
                    "El archivo de configuración "_cp + GLO::ArchivoIni, 0),
                0u);
      EXPECT_EQ(std::filesystem::symlink_status(file, ec).type(), before) << "replaced";
      EXPECT_EQ(rt::readWholeFile(file), bytes) << "written over";
    } else {
      EXPECT_EQ(GLO::PrimeraEjecucion, 1);
      EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), "0")
          << "the first start's entries";
      EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9);
    }
  }
  // Without the permission to read it, as another account's file is (the
  // system's administrator reads every file: there the folder stands in).
  if (::geteuid() != 0) {
    std::filesystem::remove_all(file);
    std::ofstream(file) << "[Login]\nLogin=1\n";
    std::filesystem::permissions(file, std::filesystem::perms::none);
    rt::testing::ScriptedMessages messages;
    EXPECT_TRUE(startWithSettings());
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].caption, "Archivo de configuración ilegible"_cp);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
}

// Beside users with passwords, a login switch that is not plainly 0 or 1 (the
// settings file lost, cut before its [Login] section, a value a byte would
// cut to 0) reads as login on, is written back so and is named; without such
// users, and for a plain 0 or 1, the switch is as the file gives it.
TEST_F(GlobalSettings, ALostLoginSwitchBesideUsersWithPasswordsReadsAsOn) {
  const std::filesystem::path file = folder_ / "Dezedu.ini";
  struct Case {
    const char* what;
    const char* content;   // nullptr: no file
    const char* password;  // nullptr: no users
    int login;
    const char* named;  // in the message; nullptr: nothing told
  };
  const Case cases[] = {
      {"missing", nullptr, "clave", 1, "no existía"},
      {"cut before [Login]", "[Usuario]\nUsuario=Clinica\n", "clave", 1,
       "no tiene valor en la entrada Login de la sección [Login]"},
      {"Login=256", "[Usuario]\nUsuario=Clinica\n[Login]\nLogin=256\n", "clave", 1,
       "el valor \"256\", que no es 0 ni 1"},
      {"Login=0", "[Usuario]\nUsuario=Clinica\n[Login]\nLogin=0\n", "clave", 0, nullptr},
      {"Login=1", "[Usuario]\nUsuario=Clinica\n[Login]\nLogin= 1\n", "clave", 1, nullptr},
      {"Login=256 with users without a password",
       "[Usuario]\nUsuario=Clinica\n[Login]\nLogin=256\n", "", 0, nullptr},
      {"missing without users", nullptr, nullptr, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(file);
    if (c.content) std::ofstream(file, std::ios::binary) << c.content;
    storeTheOnlyUser(c.password);
    GLO::Nivel_Usuario_Logueado = 0;
    rt::testing::ScriptedMessages messages;
    EXPECT_FALSE(startWithSettings());
    EXPECT_EQ(GLO::LoginRequerido, c.login);
    EXPECT_EQ(GLO::Nivel_Usuario_Logueado, c.login == 1 ? 0 : 9) << "login on: left for it";
    const bool firstRun = c.content == nullptr;
    const std::string stored = rt::getIni("Login", "Login", "", GLO::ArchivoIni);
    if (c.named != nullptr) {
      EXPECT_EQ(stored, "1") << "written as read";
    }
    if (firstRun) {
      EXPECT_EQ(stored, c.login == 1 ? "1" : "0");
    }
    std::vector<std::string> told;
    for (const auto& m : messages.asked()) told.push_back(m.text.cp1252());
    if (c.named == nullptr) {
      EXPECT_TRUE(told.empty()) << told.front();
      continue;
    }
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("El archivo de configuración "_cp + GLO::ArchivoIni, 0), 0u) << told[0];
    EXPECT_NE(told[0].find(rt::utf8ToCp1252(c.named)), std::string::npos) << told[0];
  }
}

// The lost switch read as on in a settings file that cannot be written (it
// and its folder read-only): the login is on for the session, and the
// message says that the file still holds what it held.
TEST_F(GlobalSettings, ALostLoginSwitchThatCannotBeWrittenIsSaidNotSaved) {
  const std::filesystem::path folder = rt::testing::freshFolder("ajustes-de-solo-lectura");
  const std::filesystem::path file = folder / "Dezedu.ini";
  std::ofstream(file, std::ios::binary) << "[Usuario]\nUsuario=Clinica\n[Login]\nLogin=256\n";
  GLO::ArchivoIni = rt::runtimeName(file);
  storeTheOnlyUser("clave");
  rt::testing::FolderLimit limit(folder, rt::testing::FolderLimit::ReadOnly);
  ASSERT_TRUE(limit.active());
  rt::testing::ScriptedMessages messages;
  EXPECT_FALSE(startWithSettings());
  EXPECT_EQ(GLO::LoginRequerido, 1);
  EXPECT_EQ(rt::getIni("Login", "Login", "", GLO::ArchivoIni), "256");
  ASSERT_EQ(messages.asked().size(), 1u);
  const std::string told = messages.asked()[0].text.cp1252();
  EXPECT_EQ(told.find("se guardó así en el archivo (entrada"_cp), std::string::npos) << told;
  EXPECT_NE(told.find("El Login queda activado en esta sesión, pero no se guardó así en el "
                      "archivo. No se pudo guardar la configuración en el archivo Dezedu.ini: "_cp),
            std::string::npos)
      << told;
}

// What an old editor, an earlier version or Windows left in a sound
// settings file (an end-of-file mark, a line break pasted into the
// practice's name, UTF-16) starts the program with its settings right.
TEST_F(GlobalSettings, ASettingsFileAnEditorLeftStartsWithItsSettings) {
  const std::filesystem::path file = folder_ / "Dezedu.ini";
  // The activity log in a temp folder of the test's own.
  std::filesystem::create_directories(folder_ / "tmp");
  setenv("TEMP", rt::runtimeName(folder_ / "tmp").c_str(), 1);
  BuildArchivoLog();
  const std::string practice = "[Usuario]\r\nUsuario=Consultorio Norte";
  std::string utf16 = "\xFF\xFE";
  for (const char c : practice + " Dra. Gomez\r\n[Login]\r\nLogin=1\r\n") {
    utf16 += c;
    utf16 += '\0';
  }
  for (const std::string& content :
       {practice + " Dra. Gomez\r\n[Login]\r\nLogin=1\r\n\x1A",
        practice + "\x0B" + "Dra. Gomez\r\n[Login]\r\nLogin=1\r\n", utf16}) {
    SCOPED_TRACE(::testing::PrintToString(content));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    rt::testing::ScriptedMessages messages;
    EXPECT_FALSE(startWithSettings());
    EXPECT_TRUE(messages.asked().empty());
    EXPECT_EQ(GLO::PrimeraEjecucion, 0);
    EXPECT_EQ(rt::clip(GLO::UsuarioSistema), "Consultorio Norte Dra. Gomez");
    EXPECT_EQ(GLO::LoginRequerido, 1);

    // The next write stores the file mended and says so once in the log.
    const std::filesystem::path log = rt::resolvePath(GLO::ArchivoLog);
    std::filesystem::remove(log);
    EXPECT_TRUE(rt::putIni("Atencion", "RespetaTurnos", "1", GLO::ArchivoIni));
    EXPECT_TRUE(rt::putIni("Atencion", "RespetaTurnos", "0", GLO::ArchivoIni));
    const std::string lines = rt::readWholeFile(log).value_or("");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << lines;
    EXPECT_NE(lines.find(" se guardó corregido"), std::string::npos) << lines;
    EXPECT_EQ(rt::getIni("Usuario", "Usuario", "", GLO::ArchivoIni),
              "Consultorio Norte Dra. Gomez");
  }
  unsetenv("TEMP");
}

TEST_F(GlobalSettings, AFirstRunWritesTheDefaultsSeedsTypeOneAndGivesItToUntypedConsultations) {
  addConsultations({{1, 0}, {2, 3}, {3, 0}});
  GLO::PrimeraEjecucion = 1;
  InicializaVariablesGlobales();
  const auto entries = [&](const char* section) {
    return rt::getIniSection(section, GLO::ArchivoIni);
  };
  EXPECT_EQ(entries("Usuario").at(0).second, "Su Razón Social"_cp);
  EXPECT_EQ(entries("Login").at(0).second, "0");
  EXPECT_EQ(entries("Adjuntos").at(0).second, inProgramFolder("Adjuntos"));
  ASSERT_EQ(entries("Pantalla").size(), 3u);
  EXPECT_EQ(entries("Pantalla")[1], (std::pair<std::string, std::string>{"Centrado", "0"}));

  EXPECT_EQ(GLO::UsuarioSistema.substr(0, 15), "Su Razón Social"_cp);
  EXPECT_EQ(GLO::LoginRequerido, 0);
  EXPECT_EQ(GLO::Cod_Usuario_Logueado, 0);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 9) << "no login: every right";
  EXPECT_EQ(DAT::RespetaOrdenTurnos, 1);
  EXPECT_EQ(GLO::ExportacionPropia, 1);
  EXPECT_EQ(GLO::TituloSistema, "Varneta - " + versionText(kBuildText));
  EXPECT_EQ(consultationTypes(), (std::vector<int>{1, 3, 1}));
  const auto color = rt::registryRead(rt::RegistryRoot::CurrentUser, kRegistryKey, "BackColor");
  ASSERT_TRUE(color);
  EXPECT_EQ(color->text, "16443110");

  TableAccess& tipos = access(TiposConsultas::def());
  ASSERT_EQ(tipos.open(), level::Benign);
  tipos.table().clear();
  TIC().Cod_TipoConsulta = 1;
  ASSERT_EQ(tipos.fetchByKey(TiposConsultas::TIC01), level::Benign);
  EXPECT_EQ(TIC().Descripcion.clipped(), "Consulta Normal");
  tipos.close();
}

TEST_F(GlobalSettings, MissingEntriesGiveTheirDefaultsAndAnExistingTypeOneLeavesConsultations) {
  rt::putIni("Login", "Login", "1", GLO::ArchivoIni);
  addTypeOne("Primera vez");
  addConsultations({{1, 0}});
  InicializaVariablesGlobales();
  EXPECT_EQ(GLO::UsuarioSistema.substr(0, 4), "xxx ");
  EXPECT_EQ(GLO::LoginRequerido, 1);
  EXPECT_EQ(GLO::Nivel_Usuario_Logueado, 0) << "left for the login";
  EXPECT_EQ(DAT::RespetaOrdenTurnos, 1);
  EXPECT_EQ(GLO::DirectorioAdjuntos, "");
  EXPECT_EQ(consultationTypes(), (std::vector<int>{0}));
  EXPECT_TRUE(rt::getIniSection("Pantalla", GLO::ArchivoIni).empty()) << "not a first run";
}

// The main data file's change counter, which SQLite raises once per
// committed write transaction.
std::uint32_t changeCounter(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char bytes[4] = {};
  in.seekg(24);
  in.read(reinterpret_cast<char*>(bytes), 4);
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

TEST_F(GlobalSettings, GivingTypeOneToManyConsultationsCommitsOnce) {
  TableAccess& a = access(Consultas::def());
  ASSERT_EQ(a.open(), level::Benign);
  ASSERT_EQ(rt::beginTransaction(), 0);
  for (int code = 1; code <= 300; ++code) {
    a.table().clear();
    CON().Cod_Consulta = code;
    CON().Cod_TipoConsulta = code % 3 == 0 ? 2 : 0;
    ASSERT_EQ(a.table().add(), 0);
  }
  ASSERT_EQ(rt::commitTransaction(), 0);
  a.close();
  // The start has made every table before the settings are read (the users
  // are read when the settings file has no login switch).
  ASSERT_EQ(access(Usuarios::def()).open(), level::Benign);
  access(Usuarios::def()).close();
  const std::uint32_t before = changeCounter(folder_ / "Varneta.dat");
  InicializaVariablesGlobales();
  EXPECT_LE(changeCounter(folder_ / "Varneta.dat") - before, 2u)
      << "type 1 and the 200 untyped consultations in one commit";
  const std::vector<int> types = consultationTypes();
  ASSERT_EQ(types.size(), 300u);
  for (std::size_t i = 0; i < types.size(); ++i) {
    EXPECT_EQ(types[i], (i + 1) % 3 == 0 ? 2 : 1) << "consultation " << i + 1;
  }
}

// Type 1 is stored only with its pass: a start whose pass fails (here
// refused by the other workstation) stores neither, and the next start,
// finding type 1 missing, does both.
TEST_F(GlobalSettings, TypeOneIsStoredOnlyWithItsPassSoTheNextStartDoesBoth) {
  addConsultations({{1, 0}, {2, 3}});
  rt::testing::OtherWorkstation other(folder_ / "Varneta.dat");
  ASSERT_TRUE(other.refuse("UPDATE", "Consulta")) << other.error();
  InicializaVariablesGlobales();
  EXPECT_FALSE(typeOneStored()) << "stored without its pass";
  EXPECT_EQ(consultationTypes(), (std::vector<int>{0, 3}));
  ASSERT_TRUE(other.allow("UPDATE")) << other.error();
  InicializaVariablesGlobales();
  EXPECT_TRUE(typeOneStored());
  EXPECT_EQ(consultationTypes(), (std::vector<int>{1, 3}));
}

// Another workstation keeps a read transaction open as the start commits
// type 1: the commit is held, waited out as every write waits, and done
// once the reader ends, at this start.
TEST_F(GlobalSettings, TypeOneWaitsOutAnotherWorkstationsHold) {
  addConsultations({{1, 0}});
  // The start has made every table before the settings are read.
  for (const rt::TableDef* def : {&Usuarios::def(), &TiposConsultas::def()}) {
    ASSERT_EQ(access(*def).open(), level::Benign);
    access(*def).close();
  }
  rt::testing::OtherWorkstation reader(folder_ / "Varneta.dat");
  ASSERT_TRUE(reader.run("BEGIN; SELECT count(*) FROM sqlite_master;")) << reader.error();
  int waits = 0;
  const rt::TimerHook timers = rt::setTimerHook([&](int, std::function<void()> fire) {
    if (waits++ == 0) {
      EXPECT_TRUE(reader.run("COMMIT")) << reader.error();
    }
    fire();
  });
  rt::testing::ScriptedMessages none;
  ASSERT_TRUE(rt::testing::runOnThread([] {
    TableManagersInit();
    InicializaVariablesGlobales();
    TableManagersKill();
  }));
  rt::setTimerHook(timers);
  EXPECT_GT(waits, 0);
  EXPECT_TRUE(none.asked().empty());
  EXPECT_TRUE(typeOneStored());
  EXPECT_EQ(consultationTypes(), (std::vector<int>{1}));
}

}  // namespace
}  // namespace core
