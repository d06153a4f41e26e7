#include "core/frame/users_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/aids/control_colouring.h"
#include "core/aids/designed_font.h"
#include "core/aids/window_parts.h"
#include "core/frame/activity_log.h"
#include "core/frame/administrator_rule.h"
#include "core/frame/frame.h"
#include "core/frame/globals.h"
#include "core/frame/session_rights.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/password_digest.h"
#include "core/tables/table_managers.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window_hooks.h"

namespace core {
namespace {

QLineEdit* entry(QWidget* parent, const char* name, int length, const char* tip) {
  return namedEntry(parent, name, length, tip);
}

constexpr auto& kNoRestriction = "Sin Restricción"_cp;
constexpr char kAccessCaption[] = " Error de Acceso...";
constexpr char kUnknownLogin[] =
    " El login de usuario que ha ingresado no|corresponde a un usuario valido para el|"
    "sistema.||Por favor, ingreselo correctamente, o|consulte con el Admistrador del sistema.";
constexpr char kWrongPassword[] =
    " El password que ha ingresado no|corresponde al usuario indicado.||Por favor, reintente "
    "con los datos correctos, o|consulte con el Admistrador del sistema.";
constexpr auto& kInactiveUser =
    " El usuario que ha ingresado está|marcado como Inactivo y no puede|ingresar al "
    "sistema.||Por favor, consulte con el Administrador del sistema."_cp;
constexpr char kLastLoginFile[] = "win.ini";

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// Whether users may exist: a table held by another workstation is waited
// out, and one that cannot be read counts as holding users, so it never
// opens the program without restriction.
bool mayHaveUsers() { return core::mayHoldRecords(Usuarios::table()); }

// The thread that runs the program's frame; 0 when there is none.
rt::ThreadNumber frameThread() {
  for (const rt::WindowDriver* w : rt::WindowDriver::openWindows()) {
    if (w->window() != nullptr && w->window() == GLO::VentanaPrincipal) return w->thread();
  }
  return 0;
}

// Ends the program as the frame's close ends it: every other window closes
// first through its own close, so a changed form asks its question; false
// (the program kept) when one was kept. The frame itself is left to the end
// of the program: its own close would wait for the login.
bool endsTheProgram(int code) {
  if (!rt::closeOtherThreadsWindows(frameThread())) return false;
  rt::halt(code);
}

// Leaving the box forward (Tab, or Enter and the arrows that move as Tab
// does) takes it as typed even when nothing was typed: a user whose password
// is empty logs in by keyboard. Leaving it backward or by a click takes only
// a change, so nobody is told his password is wrong for a box he skipped.
class ForwardLeaving : public QObject {
 public:
  ForwardLeaving(QLineEdit* box, std::function<void()> accept)
      : QObject(box), box_(box), accept_(std::move(accept)) {
    box->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    // A changed box is taken by the window on its own as it is left.
    if (watched == box_ && e->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(e)->reason() == Qt::TabFocusReason && !box_->isModified()) {
      accept_();
    }
    return false;
  }

 private:
  QLineEdit* box_;
  std::function<void()> accept_;
};

constexpr auto& kUsersCaption = "Validación de Ingreso al Sistema"_cp;
constexpr auto& kUsersUnreadable =
    "No se pueden leer los usuarios del sistema para validar el ingreso (Error: %s).|Con el "
    "Login activado nadie trabaja sin validarse: el programa se cerrará."_cp;

}  // namespace

// ---------------------------------------------------------------- the form

UserForm::UserForm() : RecordForm("FormularioUsuario", Usuarios::def(), true) {
  readRightsWithLoginOff();
  setWriteRule([this] { return administratorKept(); });
  listedBy(Usuarios::USU02,
           "La lista de usuarios los muestra por nombre: un usuario grabado sin nombre no "
           "figuraría en ella, de donde se lo elige para un recordatorio; con un login, podría "
           "seguir ingresando, pero nadie podría abrirlo ni borrarlo."_cp);
}

QWidget* UserForm::buildWindow() {
  const auto [window, sheet, general] =
      formSheet("Actualizando un registro de Usuarios", "General");

  auto* code = entry(general, "?USU:COD_USUARIO", 6, "Código Interno de Usuario"_cp);
  rt::setPicture(code, "@n6");
  // The code is numbered by the table and keys the user's reminders and
  // logs: shown, never changed.
  code->setReadOnly(true);
  code->setFocusPolicy(Qt::NoFocus);
  code->setMaximumWidth(rt::DialogUnits::of(window).x(40));
  auto* name = entry(general, "?USU:NOMBRE_USUARIO", 60, "Nombre del Usuario");
  auto* login =
      entry(general, "?USU:LOGIN_USUARIO", 20, "Login del Usuario (Para ingreso al sistema)");
  auto* password =
      entry(general, "?USU:PASSWORD_USUARIO", 20, "Contraseña para ingreso al sistema"_cp);
  password->setEchoMode(QLineEdit::Password);
  auto* level = new QSpinBox(general);
  level->setObjectName("?USU:NIVELACCESO");
  level->setRange(0, 255);
  level->setToolTip(rt::toQString("Nivel de Acceso al Sistema"));
  level->setMaximumWidth(rt::DialogUnits::of(window).x(30));
  // A user the access log names is kept, marked inactive, instead of deleted.
  auto* inactive = new QCheckBox("Inactivo", general);
  inactive->setObjectName("?USU:INACTIVO");
  inactive->setToolTip(
      rt::toQString("Marca que indica que el usuario está inactivo y no puede "
                    "ingresar al sistema"_cp));
  auto* notesGroup = new QGroupBox("Notas", general);
  notesGroup->setObjectName("?GROUP1");
  auto* notes = new QPlainTextEdit(notesGroup);
  notes->setObjectName("?USU:NOTAS");
  (new QVBoxLayout(notesGroup))->addWidget(notes);

  auto* grid = new QGridLayout(general);
  const char* prompts[] = {"Código:"_cp, "Nombre:", "Login:", "Contraseña:"_cp, "Nivel:"};
  QWidget* controls[] = {code, name, login, password, level};
  for (int i = 0; i < 5; ++i) {
    auto* prompt = new QLabel(rt::toQString(prompts[i]), general);
    prompt->setBuddy(controls[i]);
    grid->addWidget(prompt, i, 0);
    grid->addWidget(controls[i], i, 1, Qt::AlignLeft);
  }
  name->setMinimumWidth(rt::DialogUnits::of(window).x(180));
  grid->addWidget(inactive, 5, 1, Qt::AlignLeft);
  grid->addWidget(notesGroup, 6, 0, 1, 2);
  grid->setColumnStretch(1, 1);

  core::sheetAndButtons(window, sheet, {.okTip = "Acepta y cierra."});

  fields().bind(code, "USU:Cod_Usuario", 0);  // no history to bring back
  fields().bind(name, "USU:Nombre_Usuario", 2);
  fields().bind(login, "USU:Login_Usuario", 3);
  // The stored password is a digest, never shown: a blank entry keeps it.
  fields().bindSealed(password, "USU:Password_Usuario", passwordDigest);
  fields().bind(level, "USU:NivelAcceso", 5);
  fields().bind(inactive, "USU:Inactivo", 6);
  fields().bind(notes, "USU:Notas", 7);
  return window;
}

void UserForm::OwnSetup() { applyLevel(); }

// A re-login on another window can change the level while this one is open:
// the rules are applied again before the user's next action is taken.
int UserForm::TakeEvent() {
  tellRightsNote();
  if (appliedLevel_ != GLO::Nivel_Usuario_Logueado) applyLevel();
  return RecordForm::TakeEvent();
}

int UserForm::Kill() {
  tellRightsNote();
  return RecordForm::Kill();
}

void UserForm::tellRightsNote() {
  if (rightsNote_.empty() || rt::transactionIsOpen()) return;
  rt::showMessage({std::exchange(rightsNote_, {}),
                   kRightsCaption,
                   rt::MessageIcon::Warning,
                   rt::button::Ok,
                   {},
                   0});
}

bool UserForm::mayChangeRecord() const {
  return GLO::Nivel_Usuario_Logueado == 9 || USU().Cod_Usuario == GLO::Cod_Usuario_Logueado;
}

void UserForm::applyLevel() {
  appliedLevel_ = GLO::Nivel_Usuario_Logueado;
  // Below level 9 a user changes only the name, login and password of his
  // own record, and nobody below level 9 changes a level.
  const bool all = GLO::Nivel_Usuario_Logueado == 9;
  const bool own = USU().Cod_Usuario == GLO::Cod_Usuario_Logueado;
  for (const char* name : {"?USU:NOMBRE_USUARIO", "?USU:LOGIN_USUARIO", "?USU:PASSWORD_USUARIO"}) {
    control(name)->setEnabled(mayChangeRecord());
  }
  control("?USU:NIVELACCESO")->setEnabled(all);
  // Nobody marks his own record inactive: he would lock himself out.
  control("?USU:INACTIVO")->setEnabled(all && !own);
  // Notes in a record he may not save would be lost at OK: they are only
  // read (and copied) there, not typed.
  auto* notes = control<QPlainTextEdit>("?USU:NOTAS");
  if (notes->isReadOnly() == mayChangeRecord()) {
    notes->setReadOnly(!mayChangeRecord());
    recolourControl(notes);
  }
}

// A record nothing of which was his to change: OK stores nothing and closes
// as Cancel does, rather than refuse a change he could not have made.
int UserForm::TakeAccepted() {
  if (field() != nullptr && field() == control("?OK") && !viewing() && !mayChangeRecord() &&
      !recordChanged()) {
    return TakeNow(rt::event::Accepted, control("?CANCEL"));
  }
  return RecordForm::TakeAccepted();
}

std::optional<rt::MessageRequest> UserForm::administratorKept() {
  using Kind = UsersChange::Kind;
  const Kind kind = REQUEST == request::Delete   ? Kind::Delete
                    : REQUEST == request::Insert ? Kind::Insert
                                                 : Kind::Change;
  // The rights the users table gives the person now: below level 9 only
  // his own record may be changed (another's may be saved as it was shown).
  const RightsRead read = refreshLoggedInRights();
  const std::string& changed = read.note;
  // A person who may no longer work saves nothing; the login is asked for
  // once this write's answer is told.
  if (read.sessionEnded) endSession({});
  const bool own = USU().Cod_Usuario == GLO::Cod_Usuario_Logueado && GLO::Cod_Usuario_Logueado != 0;
  const bool allowed = kind == Kind::Change && (own || !recordChanged());
  if (GLO::Nivel_Usuario_Logueado != 9 && !allowed) {
    return rt::MessageRequest{(changed.empty() ? std::string() : changed + "||") +
                                  "Solo un usuario de Nivel 9 puede agregar o borrar usuarios, o "
                                  "cambiar los de otros: no se guardó nada."_cp,
                              kRightsCaption,
                              rt::MessageIcon::Warning,
                              rt::button::Ok,
                              {},
                              0};
  }
  std::string reason = lockOutReason({kind, standingOf(USU())});
  if (reason.empty()) {
    rightsNote_ = changed;  // told once the write is done
    return std::nullopt;
  }
  if (!changed.empty()) reason = changed + "||" + reason;
  return rt::MessageRequest{
      std::move(reason), kLockOutCaption, rt::MessageIcon::Warning, rt::button::Ok, {}, 0};
}

int FormularioUsuario() { return runWindow<UserForm>(); }

// ---------------------------------------------------------------- the list

UsersList::UsersList() : ListWindow("ExaminarUsuarios", Usuarios::def()) {
  readRightsWithLoginOff();
}

QWidget* UsersList::buildWindow() {
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setFont(designedWindowFont());
  window->setWindowTitle("Examinando el archivo de Usuarios");
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  auto* list = new QTableView(window);
  list->setObjectName("?BROWSE:5");
  list->setMinimumSize(units.size(330, 120));
  auto* sheet = new QTabWidget(window);
  sheet->setObjectName("?CurrentTab");
  auto* byName = new QWidget;
  sheet->addTab(byName, "Por Nombre:");
  auto* locator = new QLineEdit(byName);
  locator->setObjectName("?USU:USU02:USU:NOMBRE_USUARIO");
  auto* tabLayout = new QVBoxLayout(byName);
  tabLayout->addWidget(locator);
  tabLayout->addWidget(list);

  auto* hint = new QLabel(rt::toQString("Ctrl-B: Buscar - F3: Próximo..."_cp), window);
  hint->setObjectName("?PROMPT1");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(namedButton(window, "?QUERY:2", "C&onsulta"));
  buttons->addStretch();
  buttons->addWidget(namedButton(window, "?SELECT:3", "&Seleccionar"));
  buttons->addWidget(namedButton(window, "?INSERT:6", "&Agregar"));
  buttons->addWidget(namedButton(window, "?CHANGE:6", "&Modificar"));
  buttons->addWidget(namedButton(window, "?DELETE:6", "&Borrar"));
  buttons->addWidget(namedButton(window, "?CLOSE", "&Cerrar"));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(sheet);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  return window;
}

void UsersList::setUpBrowser(ListBrowser& b) {
  QWidget* window = b.list()->window();
  b.AddSortOrder("Por Nombre:", Usuarios::USU02);
  b.SetLocator(window->findChild<QLineEdit*>("?USU:USU02:USU:NOMBRE_USUARIO"),
               "USU:Nombre_Usuario");
  b.AddColumn("USU:Nombre_Usuario", "Nombre", 60);
  b.AddColumn("USU:Login_Usuario", "Login", 20);
  b.AddHiddenColumn("USU:Cod_Usuario");
}

void UsersList::OwnSetup() { applyLevel(); }

int UsersList::TakeEvent() {
  if (appliedLevel_ != GLO::Nivel_Usuario_Logueado) applyLevel();
  return ListWindow::TakeEvent();
}

void UsersList::applyLevel() {
  appliedLevel_ = GLO::Nivel_Usuario_Logueado;
  ListBrowser& b = browser();
  QWidget* insert = control("?INSERT:6");
  QWidget* change = control("?CHANGE:6");
  QWidget* remove = control("?DELETE:6");
  const bool all = GLO::Nivel_Usuario_Logueado == 9;
  b.CHANGECONTROL = change;
  b.INSERTCONTROL = all ? insert : nullptr;
  b.DELETECONTROL = all ? remove : nullptr;
  insert->setEnabled(all);
  remove->setEnabled(all && b.RecordsInView() > 0);
  insert->setVisible(all);
  remove->setVisible(all);
}

void UsersList::callForm() { FormularioUsuario(); }

std::optional<ListSearchSettings> UsersList::searchSettings() const {
  return ListSearchSettings{
      {}, "No hay mas ocurrencias.", "No search criteria specified.", "Error"};
}

int ExaminarUsuarios() { return runWindow<UsersList>(); }

// ---------------------------------------------------------------- the login

int LoginWindow::Init() {
  AidedWindow::Init();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  openUsers();
  opened_ = true;

  auto* window = new QWidget(nullptr, Qt::Dialog);
  window->setFont(designedWindowFont());
  window->setWindowTitle(QString());
  auto* practice = new QLabel(rt::toQString(trimmed(GLO::UsuarioSistema)), window);
  practice->setObjectName("?GLO:USUARIOSISTEMA");
  practice->setFont(QFont("Arial", 12, QFont::Bold));
  practice->setAlignment(Qt::AlignCenter);
  auto* heading = new QLabel(rt::toQString("Validación de Ingreso al Sistema"_cp), window);
  heading->setObjectName("?STRING3");
  heading->setAlignment(Qt::AlignCenter);
  auto* login = entry(window, "?LOC:LOGIN", 20, "");
  auto* name = new QLabel(window);
  name->setObjectName("?GLO:NOMBRE_USUARIO_LOGUEADO");
  auto* password = entry(window, "?LOC:PASSWORD", 20, "Contraseña para ingreso al sistema"_cp);
  password->setEchoMode(QLineEdit::Password);
  new ForwardLeaving(password, [this, password] { post(rt::event::Accepted, password); });
  auto* cancel = namedButton(window, "?BUTTON2", "&Cancelar");
  cancel->setIcon(window->style()->standardIcon(QStyle::SP_DialogCancelButton));
  auto* ok = namedButton(window, "?OK", "&Ok");
  ok->setIcon(window->style()->standardIcon(QStyle::SP_DialogOkButton));
  ok->setEnabled(false);

  auto* grid = new QGridLayout;
  auto* loginPrompt = new QLabel("Login:", window);
  loginPrompt->setBuddy(login);
  auto* passwordPrompt = new QLabel(rt::toQString("Contraseña:"_cp), window);
  passwordPrompt->setBuddy(password);
  grid->addWidget(loginPrompt, 0, 0);
  grid->addWidget(login, 0, 1);
  grid->addWidget(name, 1, 1);
  grid->addWidget(passwordPrompt, 2, 0);
  grid->addWidget(password, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(practice);
  layout->addWidget(heading);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // A compact window of its own size: without one it would take the
  // toolkit's default size, far wider than its few entries need.
  window->resize(rt::DialogUnits::of(window).size(200, 110).expandedTo(window->sizeHint()));

  Open(window);
  closeMenu_.AlternarMenuCerrar(*this);
  ColorearControles(window);
  scaleFont(window);

  if (!mayHaveUsers()) {
    GLO::Nombre_Usuario_Logueado = kNoRestriction;
    GLO::Nivel_Usuario_Logueado = 9;
    Response = rt::kCompleted;
    post(rt::event::CloseWindow);
  }
  Login = rt::getIni("Sistema", "Usuario", "", kLastLoginFile).substr(0, 20);
  QWidget* focus = login;
  if (!trimmed(Login).empty()) {
    if (lookUp()) {
      GLO::Nombre_Usuario_Logueado = trimmed(USU().Nombre_Usuario.view());
      focus = password;
    } else {
      Login.clear();
    }
  }
  login->setText(rt::toQString(trimmed(Login)));
  showName();
  LoggedIn = 0;
  alertKey(Qt::Key_Escape);
  markAndNavigate(window);
  focus->setFocus();
  return rt::level::Benign;
}

void LoginWindow::openUsers() {
  for (;;) {
    if (relate(Usuarios::def()).open() == level::Benign) return;
    if (rt::errorCode() == rt::error::FileLocked) {
      if (askToWaitForUsers(kUsersCaption, "validar el ingreso", "cerrar el programa")) continue;
      // A table a newer version of the program wrote was named already, with
      // what to do: the users are not to blame.
    } else if (rt::errorCode() != rt::error::BadRecordDeclaration) {
      std::string text = kUsersUnreadable;
      text.replace(text.find("%s"), 2, currentErrorText());
      rt::showMessage({text, kUsersCaption, rt::MessageIcon::Error, rt::button::Ok, {}, 0});
    }
    endsTheProgram(1);
  }
}

bool LoginWindow::lookUp() {
  USU().Login_Usuario = padded(Login, 20);
  // A read another workstation holds is waited out; one that fails (or that
  // the user gave up waiting for) counts as a login that is not found.
  const bool read = fetchWaitingOut(Usuarios::table(), Usuarios::USU03) == rt::Fetch::Found;
  // An inactive user's login lets nobody in.
  inactive_ = read && USU().Inactivo == 1;
  found_ = read && !inactive_;
  return found_;
}

void LoginWindow::showName() {
  if (auto* name = control<QLabel>("?GLO:NOMBRE_USUARIO_LOGUEADO")) {
    name->setText(rt::toQString(trimmed(GLO::Nombre_Usuario_Logueado)));
  }
}

void LoginWindow::wrongPassword() {
  QApplication::beep();
  rt::showMessage({kWrongPassword, kAccessCaption, rt::MessageIcon::Error, rt::button::Ok, {}, 0});
  takeBackPasswordCheck();
  GLO::Nombre_Usuario_Logueado.clear();
  Login.clear();
  found_ = false;
  control<QLineEdit>("?LOC:LOGIN")->clear();
  control("?LOC:LOGIN")->setFocus();
  showName();
}

void LoginWindow::takeBackPasswordCheck() {
  if (LoggedIn != 0) {
    LoggedIn = 0;
    Response = 0;
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 0;
    BuildArchivoLog();
  }
  Password.clear();
  control<QLineEdit>("?LOC:PASSWORD")->clear();
  control("?OK")->setEnabled(false);
}

void LoginWindow::focusFirstEmptyBox() {
  auto* login = control<QLineEdit>("?LOC:LOGIN");
  (login->text().isEmpty() ? login : control<QLineEdit>("?LOC:PASSWORD"))->setFocus();
}

int LoginWindow::TakeEvent() {
  if (event() == rt::event::AlertKey && keyCode() == Qt::Key_Escape) {
    control("?OK")->setFocus();
    return rt::level::Notify;
  }
  return rt::WindowDriver::TakeEvent();
}

int LoginWindow::TakeAccepted() {
  if (int r = rt::WindowDriver::TakeAccepted(); r != rt::level::Benign) return r;
  const std::string name = rt::fromQString(field()->objectName());
  if (name == "?LOC:LOGIN") {
    Login = rt::fromQString(control<QLineEdit>("?LOC:LOGIN")->text()).substr(0, 20);
    const bool found = lookUp();
    // A password checked for another user logs nobody in as this one: the
    // code, name and level logged in are always one user's.
    if (LoggedIn != 0 && (!found || USU().Cod_Usuario != GLO::Cod_Usuario_Logueado)) {
      takeBackPasswordCheck();
      if (found) control("?LOC:PASSWORD")->setFocus();
    }
    if (found) {
      GLO::Nombre_Usuario_Logueado = trimmed(USU().Nombre_Usuario.view());
    } else {
      QApplication::beep();
      rt::showMessage({inactive_ ? kInactiveUser : kUnknownLogin,
                       kAccessCaption,
                       rt::MessageIcon::Error,
                       rt::button::Ok,
                       {},
                       0});
      GLO::Nombre_Usuario_Logueado.clear();
      Login.clear();
      control<QLineEdit>("?LOC:LOGIN")->clear();
      control("?LOC:LOGIN")->setFocus();
    }
    showName();
  } else if (name == "?LOC:PASSWORD") {
    Password = rt::fromQString(control<QLineEdit>("?LOC:PASSWORD")->text()).substr(0, 20);
    // Only the user the typed login found can be logged in: after a login
    // that was not found there is no record to compare with.
    if (found_ && passwordMatches(Password, USU().Password_Usuario.view())) {
      GLO::Cod_Usuario_Logueado = USU().Cod_Usuario;
      GLO::Nivel_Usuario_Logueado = USU().NivelAcceso;
      GLO::Nombre_Usuario_Logueado = trimmed(USU().Nombre_Usuario.view());
      LoggedIn = 1;
      Response = rt::kCompleted;
      BuildArchivoLog();
      control("?OK")->setEnabled(true);
      control("?OK")->setFocus();
      showName();
    } else {
      wrongPassword();
    }
  } else if (name == "?BUTTON2") {
    post(rt::event::CloseWindow);
  } else if (name == "?OK") {
    rt::putIni("Sistema", "Usuario", trimmed(Login), kLastLoginFile);
    post(rt::event::CloseWindow);
  }
  return rt::level::Benign;
}

int LoginWindow::TakeCloseEvent() {
  const int result = rt::WindowDriver::TakeCloseEvent();
  if (result != rt::level::Benign || LoggedIn != 0 || !mayHaveUsers()) return result;
  // Nobody logged in: the program ends; Cancel to a changed form's question
  // keeps it, with this window open and its first empty box focused.
  endsTheProgram(0);
  bringToFront();
  focusFirstEmptyBox();
  return rt::level::Notify;
}

int LoginWindow::Kill() {
  AidedWindow::Kill();
  if (opened_) relate(Usuarios::def()).close();
  opened_ = false;
  return rt::level::Benign;
}

int VentanaPresentacionLogin() { return runWindow<LoginWindow>(); }

namespace {

// Every open window, the frame's included, closed to work while it lives:
// the frame's own closing while a window of its thread runs, done to the
// windows of every thread. The windows keep what was typed in them.
class EveryWindowClosed {
 public:
  EveryWindowClosed() {
    std::set<rt::ThreadNumber> threads;
    for (const rt::WindowDriver* w : rt::WindowDriver::openWindows()) threads.insert(w->thread());
    for (rt::ThreadNumber t : threads) {
      for (QPointer<QWidget>& w : rt::disableWindowsOf(t)) closed_.push_back(std::move(w));
    }
  }
  ~EveryWindowClosed() { rt::enableAgain(closed_); }
  EveryWindowClosed(const EveryWindowClosed&) = delete;
  EveryWindowClosed& operator=(const EveryWindowClosed&) = delete;

 private:
  std::vector<QPointer<QWidget>> closed_;
};

int reloginWith(std::shared_ptr<EveryWindowClosed> closed, const std::string& note) {
  GLO::Cod_Usuario_Logueado = 0;
  GLO::Nivel_Usuario_Logueado = 0;
  if (!closed) closed = std::make_shared<EveryWindowClosed>();
  markReloginUnderWay(true);
  struct Ended {
    ~Ended() { markReloginUnderWay(false); }
  } ended;
  // Until somebody logs in, this thread's windows (the note, the login, its
  // questions) stay in front: a click, a key or a close box on any other
  // window of the program turns the person back to them, and the frame's
  // close box alone reaches its window (it ends the program).
  const rt::InputHeld held(rt::currentThreadNumber(), GLO::VentanaPrincipal);
  if (!note.empty()) {
    rt::showMessage({note, kRightsCaption, rt::MessageIcon::Warning, rt::button::Ok, {}, 0});
  }
  const int answer = VentanaPresentacionLogin();
  // The frame names who works from the moment the login ends, whatever
  // window has the person's attention then.
  if (GLO::VentanaPrincipal != nullptr) {
    GLO::VentanaPrincipal->setWindowTitle(rt::toQString(frameTitle()));
  }
  return answer;
}

}  // namespace

int Relogin() { return reloginWith(nullptr, {}); }

void endSession(std::string note) {
  GLO::Cod_Usuario_Logueado = 0;
  GLO::Nivel_Usuario_Logueado = 0;
  if (reloginUnderWay()) return;
  markReloginUnderWay(true);  // until the relogin's own thread takes it on
  // Closed now, not once the relogin's thread runs: nothing is done in
  // between with nobody logged in.
  auto closed = std::make_shared<EveryWindowClosed>();
  rt::start([closed, note = std::move(note)]() mutable { reloginWith(std::move(closed), note); });
}

void registerUserProcedures() {
  rt::registerProcedure("FormularioUsuario",
                        [](const rt::ProcedureArgs&) { return FormularioUsuario(); });
  rt::registerProcedure("ExaminarUsuarios",
                        [](const rt::ProcedureArgs&) { return ExaminarUsuarios(); });
  rt::registerProcedure("VentanaPresentacionLogin",
                        [](const rt::ProcedureArgs&) { return VentanaPresentacionLogin(); });
  rt::registerProcedure("Relogin", [](const rt::ProcedureArgs&) { return Relogin(); });
}

}  // namespace core
