#include "core/frame/global_settings.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/frame/activity_log.h"
#include "core/frame/globals.h"
#include "core/frame/login_switch.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/registry_store.h"
#include "platform/base/runtime_errors.h"
#include "platform/base/safe_file.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace core {
namespace {

// The tables a windowless procedure works on, opened around its body and
// closed again only when they were opened.
class OpenTables {
 public:
  explicit OpenTables(std::initializer_list<const rt::TableDef*> defs) {
    for (const rt::TableDef* def : defs) {
      TableAccess& a = access(*def);
      if (a.open() == level::Benign) opened_.push_back(&a);
    }
  }
  ~OpenTables() {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) (*it)->close();
  }
  OpenTables(const OpenTables&) = delete;
  OpenTables& operator=(const OpenTables&) = delete;

 private:
  std::vector<TableAccess*> opened_;
};

std::uint8_t iniByte(std::string_view section, std::string_view entry, std::string_view def) {
  return static_cast<std::uint8_t>(
      rt::textToNumber(rt::getIni(section, entry, def, GLO::ArchivoIni)));
}

// The login switch as the settings file gives it (login_switch.h). Beside
// users with passwords, a switch that is not plainly 0 or 1 (the file or its
// entry lost to a full disk, an editor or a restore, or a value a byte would
// cut to 0) is no choice to open the program to everybody: it reads as on,
// the file is written so, and the person is told which file and entry it was.
std::uint8_t readLoginSwitch() {
  const std::string& ini = GLO::ArchivoIni;
  const StoredLoginSwitch stored = storedLoginSwitch();
  if (!stored.keptOn) return stored.value;
  const std::string named = "El archivo de configuración "_cp + std::string(rt::clip(ini)) + " ";
  const std::string found = GLO::PrimeraEjecucion == 1 ? "no existía"_cp
                            : stored.found.empty()
                                ? "no tiene valor en la entrada Login de la sección [Login]"_cp
                                : "tiene en la entrada Login de la sección [Login] el valor \""_cp +
                                      stored.found + "\", que no es 0 ni 1"_cp;
  int failure = 0;
  // A file that cannot be written keeps what it held: the login is on for
  // this session only, and the message says so.
  const std::string kept =
      rt::putIni("Login", "Login", "1", ini, &failure)
          ? "El Login queda activado y se guardó así en el archivo (entrada Login de la "
            "sección [Login]: 1). Para desactivarlo, use la Configuración del Sistema."_cp
          : "El Login queda activado en esta sesión, pero no se guardó así en el archivo. "_cp +
                rt::iniWriteFailureText(ini, failure);
  rt::showMessage(
      {named + found + ", y los archivos de datos tienen usuarios con contraseña.|"_cp + kept,
       "Login activado"_cp,
       rt::MessageIcon::Warning,
       rt::button::Ok,
       {},
       0});
  return 1;
}

void writeFirstRunEntries() {
  const std::string& ini = GLO::ArchivoIni;
  rt::putIni("Usuario", "Usuario", "Su Razón Social"_cp, ini);
  // Beside users with passwords the lost switch is read as on (and written
  // so) with the other entries.
  if (!usersWithPasswordsMayExist()) rt::putIni("Login", "Login", "0", ini);
  rt::putIni("Adjuntos", "Documentos", inProgramFolder("Adjuntos"), ini);
  rt::putIni("Pantalla", "Fondo", inProgramFolder("Wallpaper.jpg"), ini);
  rt::putIni("Pantalla", "Centrado", "0", ini);
  rt::putIni("Pantalla", "Estirado", "0", ini);
}

// Consultation type 1 as the program seeds it, in the buffer.
void primeTypeOne() {
  rt::Table& tipos = access(TiposConsultas::def()).table();
  tipos.clear();
  TIC().Cod_TipoConsulta = 1;
  TIC().Descripcion = "Consulta Normal";
  TIC().Color = 0;
}

// Consultation type 1 exists; when it had to be added, every consultation
// without a type gets it. The type and the pass are one transaction, another
// workstation's hold waited out as every write waits it: a start-up over a
// large folder commits once (not once per consultation), and type 1 is
// stored only with its pass, so a start that could not finish it leaves
// type 1 missing and the next start does it again.
void ensureConsultationTypeOne() {
  rt::Table& tipos = access(TiposConsultas::def()).table();
  tipos.clear();
  TIC().Cod_TipoConsulta = 1;
  // Found, or unreadable (a hold given up on, a failure): nothing to do now.
  if (fetchWaitingOut(tipos, TiposConsultas::TIC01) != rt::Fetch::Absent) return;
  transactionWaitingOut(TiposConsultas::def().label, [&tipos]() -> int {
    primeTypeOne();
    // Another workstation may have added it meanwhile.
    const rt::Fetch found = tipos.fetch(TiposConsultas::TIC01);
    if (found == rt::Fetch::Found) return rt::error::NoError;
    if (found != rt::Fetch::Absent) return rt::errorCode();
    if (const int e = tipos.add()) return e;
    // The consultations the code's key holds that have no type, through the
    // type's key in one statement: a folder whose consultations all have one
    // costs a single look in that key.
    rt::Table& consultas = access(Consultas::def()).table();
    consultas.clear();
    CON().Cod_TipoConsulta = 0;
    return consultas.putFieldInRange(Consultas::def().fieldIndex("CON:Cod_TipoConsulta"), 1,
                                     Consultas::CON08, 1, {Consultas::CON01});
  });
}

// What the settings file is at start.
enum class SettingsFile { Missing, Unreadable, NotText, NoEntry, Sound };

SettingsFile settingsFileState(const std::string& settingsFile) {
  const std::filesystem::path path = rt::resolvePath(settingsFile);
  std::error_code ec;
  if (std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found)
    return SettingsFile::Missing;
  const std::optional<std::string> content = rt::readWholeFile(path);
  if (!content) return SettingsFile::Unreadable;
  if (!rt::iniFileIsText(settingsFile)) return SettingsFile::NotText;
  return content->find('=') == std::string::npos ? SettingsFile::NoEntry : SettingsFile::Sound;
}

// Whether the users table may hold users: a held one is waited out, one
// that cannot be read counts as holding them.
bool usersMayExist() {
  OpenTables tables{&Usuarios::def()};
  return mayHoldRecords(Usuarios::table());
}

// A settings file that cannot be read as settings would read as none at all
// (no login, every right to whoever starts), and a first run would write its
// defaults over it: it is named, and the program ends leaving it as it is. A
// missing one is a first run; so is one without entries (a first run's write
// cut short) while no user exists, since the users are what the login keeps.
void endUnlessSettingsFileIsSound() {
  const SettingsFile state = settingsFileState(GLO::ArchivoIni);
  const std::string named =
      "El archivo de configuración "_cp + std::string(rt::clip(GLO::ArchivoIni));
  const std::string kept =
      "|El programa se cerrará sin modificarlo. Restáurelo desde una copia de respaldo; si lo "
      "borra, el programa empezará con la configuración inicial."_cp;
  rt::MessageRequest message;
  message.icon = rt::MessageIcon::Error;
  if (state == SettingsFile::Unreadable) {
    message.caption = "Archivo de configuración ilegible"_cp;
    message.text = named +
                   " no se puede leer: es una carpeta, o esta cuenta no tiene permiso para "
                   "leerlo."_cp +
                   kept;
  } else if (state == SettingsFile::NotText) {
    message.caption = "Archivo de configuración dañado"_cp;
    message.text = named + " no es un archivo de texto: está dañado o fue reemplazado."_cp + kept;
  } else if (state == SettingsFile::NoEntry && usersMayExist()) {
    message.caption = "Archivo de configuración vacío"_cp;
    message.text = named +
                   " no tiene ningún valor, y los archivos de datos tienen usuarios: pudo quedar "
                   "así por una escritura interrumpida o un disco lleno."_cp +
                   kept;
  } else {
    return;
  }
  rt::showMessage(message);
  rt::halt(1);
}

}  // namespace

std::string versionText(std::string_view build) {
  return rt::fixedWidth("Versión 9.0 ("_cp + std::string(rt::clip(build)) + ")", 40);
}

std::string titleText(const std::string& version) {
  return "Varneta - " + rt::fixedWidth(version, 40);
}

std::string programFolder() { return rt::runtimeName(rt::workingFolder()); }

std::string inProgramFolder(std::string_view name) {
  return programFolder() + "/" + std::string(name);
}

std::string localDataFolder() {
  std::filesystem::path folder;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    folder = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::filesystem::path(home) / ".local" / "share";
  }
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return {};
  return rt::runtimeName(std::filesystem::weakly_canonical(folder, ec));
}

void AltaTiposConsulta() {
  OpenTables tables{&TiposConsultas::def()};
  primeTypeOne();
  access(TiposConsultas::def()).table().add();  // code 1 may exist already: nothing to report
}

bool isFirstRun(const std::string& settingsFile) {
  const SettingsFile state = settingsFileState(settingsFile);
  return state == SettingsFile::Missing || state == SettingsFile::NoEntry;
}

void InicializaVariablesGlobales() {
  rt::ProcedureScope scope("InicializaVariablesGlobales");
  endUnlessSettingsFileIsSound();
  // What the reading of a settings file mended is stored at its next write:
  // said once, in the activity log.
  rt::setIniMendedObserver([](const std::filesystem::path& file) {
    AgregaLog("El archivo "_cp + rt::runtimeName(file) +
              " se guardó corregido: tenía caracteres de control (leídos como espacios), una "
              "marca de fin de archivo o la codificación UTF-16, y ahora es texto UTF-8."_cp);
  });
  rt::registryWriteString(rt::RegistryRoot::CurrentUser, kRegistryKey, "BackColor",
                          std::to_string(kBackColor));
  GLO::DirectorioExportacion = inProgramFolder("Exportados");
  GLO::DirectorioSistema = programFolder();
  GLO::ExportacionPropia = 1;
  GLO::OpcionExportacion = 1;
  if (GLO::PrimeraEjecucion == 1) writeFirstRunEntries();
  GLO::VersionSistema = versionText(kBuildText);
  GLO::TituloSistema = titleText(GLO::VersionSistema);

  GLO::UsuarioSistema =
      rt::fixedWidth(rt::getIni("Usuario", "Usuario", "xxx", GLO::ArchivoIni), 80);
  GLO::LoginRequerido = readLoginSwitch();
  if (GLO::LoginRequerido == 0) {
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 9;
  }
  GLO::DirectorioAdjuntos = rt::getIni("Adjuntos", "Documentos", "", GLO::ArchivoIni);
  DAT::RespetaOrdenTurnos = iniByte("Atencion", "RespetaTurnos", "1");

  {
    OpenTables tables{&TiposConsultas::def(), &Consultas::def()};
    ensureConsultationTypeOne();
    rt::callProcedure("AltaMacros");
    GLO::DirectorioDatosLocales = localDataFolder();
  }
}

void registerGlobalSettings() {
  rt::registerProcedure("InicializaVariablesGlobales", [](const rt::ProcedureArgs&) {
    InicializaVariablesGlobales();
    return rt::kCompleted;
  });
  rt::registerProcedure("AltaTiposConsulta", [](const rt::ProcedureArgs&) {
    AltaTiposConsulta();
    return rt::kCompleted;
  });
}

}  // namespace core
