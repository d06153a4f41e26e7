#include "core/frame/system_settings_window.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/aids/control_colouring.h"
#include "core/aids/window_parts.h"
#include "core/frame/administrator_rule.h"
#include "core/frame/backup_reminder.h"
#include "core/frame/globals.h"
#include "core/frame/login_switch.h"
#include "core/frame/session_rights.h"
#include "core/frame/users_windows.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_access.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/data/database.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

QString q(std::string_view text) { return rt::toQString(text); }

QLineEdit* entry(const char* name, int maxLength, const char* tip = "") {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  e->setToolTip(q(tip));
  return e;
}

QCheckBox* check(const char* name, std::string_view text, const char* tip = "") {
  auto* c = new QCheckBox(q(text));
  c->setObjectName(name);
  c->setToolTip(q(tip));
  return c;
}

std::uint8_t byteOf(std::string_view text) {
  return static_cast<std::uint8_t>(rt::textToNumber(text));
}

}  // namespace

SystemSettingsWindow::SystemSettingsWindow() : AidedWindow("VentanaParametrosSistema") {
  // The login switch follows the person's rights as the users table gives
  // them now, login on or off.
  readRightsWithLoginOff();
}

int SystemSettingsWindow::Init() {
  AidedWindow::Init();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  auto* window = new QWidget;
  window->setObjectName("VentanaParametrosSistema");
  window->setWindowTitle(q("Ventana de Configuración - Parametros del Sistema"_cp));

  auto* tabs = new QTabWidget;
  auto* sheet = new QWidget;
  auto* form = new QFormLayout(sheet);
  form->addRow("Propietario del Sistema:", entry("?GLO:UsuarioSistema", 80));
  form->addRow(check("?GLO:LoginRequerido", "Se requiere Login para entrar al sistema?"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(entry("?GLO:DirectorioAdjuntos", 255));
  auto* lookup = new QPushButton("...");
  lookup->setObjectName("?LOOKUPFILE");
  folderRow->addWidget(lookup);
  form->addRow("Directorio para Adjuntos:", folderRow);
  form->addRow(check("?RespaldoAutomatico", "Respaldo Automatico",
                     "Marca que Habilita el control automatico de Respaldos"));
  form->addRow(check("?DAT:RespetaOrdenTurnos",
                     "Respetar el Orden de Confirmación para la Edición de Consultas?"_cp,
                     "Marca que indica que se respeta el Orden de Confirmación para la "
                     "Edición de Consultas"_cp));
  form->addRow("Mail para Listados:",
               entry("?GLO:MailListado", 255, "Mail de Destino para el listado"));
  tabs->addTab(sheet, "Parametros Generales");

  sheetAndButtons(window, tabs, {.icons = true, .okText = "OK", .cancelText = "Cancelar"});
  window->resize(rt::DialogUnits::of(window).size(371, 138));
  Open(window);

  control("?GLO:LoginRequerido")->setEnabled(GLO::Nivel_Usuario_Logueado == 9);
  // The owner as it stands in memory; the others as the files hold them,
  // the login switch read as the start and the administrator rule read it.
  const std::string& ini = GLO::ArchivoIni;
  edited_.owner = GLO::UsuarioSistema;
  edited_.login = storedLoginSwitch().on() ? 1 : 0;
  shownLogin_ = edited_.login;
  edited_.attachments = rt::getIni("Adjuntos", "Documentos", "", ini);
  edited_.backup = byteOf(rt::getIni("Respaldo", "Habilitado", "0", backupIniFile()));
  edited_.attentionOrder = byteOf(rt::getIni("Atencion", "RespetaTurnos", "1", ini));
  edited_.listingMail = rt::getIni("Email", "Listados", "", ini);
  showValues();
  ColorearControles(window);
  setUpAids(window);
  return rt::level::Benign;
}

void SystemSettingsWindow::showValues() {
  control<QLineEdit>("?GLO:UsuarioSistema")->setText(q(rt::clip(edited_.owner)));
  control<QCheckBox>("?GLO:LoginRequerido")->setChecked(edited_.login == 1);
  control<QLineEdit>("?GLO:DirectorioAdjuntos")->setText(q(rt::clip(edited_.attachments)));
  control<QCheckBox>("?RespaldoAutomatico")->setChecked(edited_.backup == 1);
  control<QCheckBox>("?DAT:RespetaOrdenTurnos")->setChecked(edited_.attentionOrder == 1);
  control<QLineEdit>("?GLO:MailListado")->setText(q(rt::clip(edited_.listingMail)));
}

void SystemSettingsWindow::takeControls() {
  auto text = [this](const char* name) {
    return rt::fromQString(control<QLineEdit>(name)->text());
  };
  auto ticked = [this](const char* name) -> std::uint8_t {
    return control<QCheckBox>(name)->isChecked() ? 1 : 0;
  };
  edited_.owner = rt::fixedWidth(text("?GLO:UsuarioSistema"), 80);
  edited_.login = ticked("?GLO:LoginRequerido");
  edited_.attachments = text("?GLO:DirectorioAdjuntos");
  edited_.backup = ticked("?RespaldoAutomatico");
  edited_.attentionOrder = ticked("?DAT:RespetaOrdenTurnos");
  edited_.listingMail = text("?GLO:MailListado");
}

std::string SystemSettingsWindow::keepSettings() {
  // Only a switch a level-9 user switched here is written as switched (the
  // store weighed it); any other keeps, or gets back, what the file reads
  // as now: what this workstation read at its start may be another's switch
  // since, and a lost or cut entry is login on beside users with passwords.
  const bool switched = edited_.login != shownLogin_ && GLO::Nivel_Usuario_Logueado == 9;
  const StoredLoginSwitch stored = switched ? StoredLoginSwitch{} : storedLoginSwitch();
  GLO::UsuarioSistema = edited_.owner;
  GLO::LoginRequerido = switched ? edited_.login : stored.value;
  GLO::DirectorioAdjuntos = edited_.attachments;
  DAT::RespetaOrdenTurnos = edited_.attentionOrder;
  GLO::MailListado = edited_.listingMail;
  const std::string& ini = GLO::ArchivoIni;
  std::string failed;
  const auto put = [&failed](std::string_view section, std::string_view entry,
                             std::string_view value, const std::string& file) {
    int failure = 0;
    if (!rt::putIni(section, entry, value, file, &failure) && failed.empty())
      failed = rt::iniWriteFailureText(file, failure);
  };
  put("Usuario", "Usuario", rt::clip(GLO::UsuarioSistema), ini);
  if (switched || !stored.plain) put("Login", "Login", std::to_string(GLO::LoginRequerido), ini);
  put("Adjuntos", "Documentos", rt::clip(GLO::DirectorioAdjuntos), ini);
  put("Respaldo", "Habilitado", std::to_string(edited_.backup), backupIniFile());
  put("Atencion", "RespetaTurnos", std::to_string(DAT::RespetaOrdenTurnos), ini);
  put("Email", "Listados", rt::clip(GLO::MailListado), ini);
  return failed;
}

namespace {

// The settings could not all be written: said, and the window stays open
// with what was typed, to be stored with OK once the file can be written.
void tellSettingsNotStored(const std::string& why) {
  rt::showMessage({why + "|Los cambios rigen en esta sesión; pulse Aceptar de nuevo para "
                         "guardarlos cuando el archivo pueda escribirse."_cp,
                   "Configuración no guardada"_cp,
                   rt::MessageIcon::Warning,
                   rt::button::Ok,
                   {},
                   0});
}

}  // namespace

int SystemSettingsWindow::TakeAccepted() {
  takeControls();
  const std::string name = rt::fromQString(field()->objectName());
  if (name == "?LOOKUPFILE") {
    rt::FileRequest folder;
    folder.purpose = rt::FileRequest::Purpose::Folder;
    folder.title = "Seleccione el Directorio";
    folder.current = "C:\\Mis Documentos";
    rt::chooseFileInto(folder, edited_.attachments);
    showValues();
  } else if (name == "?OK") {
    if (!storeSettings()) {
      control("?GLO:LoginRequerido")->setFocus();
      return rt::level::Benign;
    }
    Response = rt::kCompleted;
    return rt::level::Fatal;
  } else if (name == "?CANCEL") {
    Response = rt::kCancelled;
    return rt::level::Fatal;
  }
  return rt::level::Benign;
}

bool SystemSettingsWindow::storeSettings() {
  if (edited_.login == shownLogin_) {
    if (const std::string failed = keepSettings(); !failed.empty()) {
      tellSettingsNotStored(failed);
      return false;
    }
    return true;
  }
  // The rights read, the refusal weighed and the settings kept are one
  // transaction, another workstation's hold waited out and asked about once,
  // as every save: the users cannot change between the read and the switch.
  std::string changed;
  std::string refusal;
  const char* caption = kLockOutCaption;
  std::string notStored;
  const int rc = transactionWaitingOut(Usuarios::def().label, [&]() -> int {
    const RightsRead read = refreshLoggedInRights();
    if (read.held) return rt::error::FileLocked;
    // A change read once is told once, however often the hold makes this run.
    if (!read.note.empty()) changed = read.note;
    // A person who may no longer work changes nothing; the login is asked
    // for once this answer is told.
    if (read.sessionEnded) endSession({});
    refusal.clear();
    caption = kLockOutCaption;
    notStored.clear();
    if (GLO::Nivel_Usuario_Logueado != 9) {
      refusal =
          "Solo un usuario de Nivel 9 puede activar o desactivar el Login: no se guardó "
          "nada."_cp;
      caption = kRightsCaption;
    } else if (edited_.login == 1) {
      // Login on with nobody who can administer the users locks them out.
      refusal = lockOutReason({UsersChange::Kind::TurnLoginOn, {}});
    }
    if (refusal.empty()) notStored = keepSettings();
    return rt::error::NoError;
  });
  if (rc != rt::error::NoError) {
    // A hold the person gave up on was asked about already.
    if (rc != rt::error::FileLocked) {
      showTableMessage(TableMessage::TransactionCancelled,
                       MessageFill().File(Usuarios::def().label).ErrorText(currentErrorText()));
    }
    return false;
  }
  if (!changed.empty() || !refusal.empty()) {
    const std::string text = changed + (changed.empty() || refusal.empty() ? "" : "||") + refusal;
    rt::showMessage({text,
                     refusal.empty() ? kRightsCaption : caption,
                     rt::MessageIcon::Warning,
                     rt::button::Ok,
                     {},
                     0});
  }
  if (!notStored.empty()) {
    tellSettingsNotStored(notStored);
    return false;
  }
  return refusal.empty();
}

int VentanaParametrosSistema() { return runWindow<SystemSettingsWindow>(); }

}  // namespace core
