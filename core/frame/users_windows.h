#pragma once
// The users of the program: the login window, the re-login, the users list
// and the users form, whose rights follow the logged-in user's level.
#include <QPointer>
#include <cstdint>
#include <optional>
#include <string>

#include "core/shapes/aided_window.h"
#include "core/shapes/list_window.h"
#include "core/shapes/record_form.h"

namespace core {

// The users form; the request comes in ThreadRequest.
class UserForm : public RecordForm {
 public:
  // The person's rights are read before the form opens, login on or off.
  UserForm();

 protected:
  QWidget* buildWindow() override;
  void OwnSetup() override;
  int TakeEvent() override;
  int TakeAccepted() override;
  int Kill() override;

 private:
  // Whether the person may change the record shown: his own, or anybody's
  // at level 9.
  bool mayChangeRecord() const;
  void tellRightsNote();
  // The form's write rule: no save or delete leaves the users without an
  // administrator (administrator_rule.h).
  std::optional<rt::MessageRequest> administratorKept();
  void applyLevel();
  std::uint8_t appliedLevel_ = 0;
  // A change of the person's rights found while a write was weighed, told
  // once the write is done.
  std::string rightsNote_;
};

// The users list; a lookup (request 4) leaves the chosen user in the
// caller's Usuarios buffer.
class UsersList : public ListWindow {
 public:
  // The person's rights are read before the list opens, login on or off.
  UsersList();

 protected:
  QWidget* buildWindow() override;
  void setUpBrowser(ListBrowser& browser) override;
  void OwnSetup() override;
  int TakeEvent() override;
  void callForm() override;
  std::optional<ListSearchSettings> searchSettings() const override;

 private:
  void applyLevel();
  std::uint8_t appliedLevel_ = 0;
};

// The login window: sets the login globals; leaving it without a correct
// password while users exist ends the program, after the program's other
// windows have closed as the frame's close closes them (a changed form that
// is kept keeps the program, back in the login window). It answers
// rt::kCompleted only when somebody may work: a user logged in, or nobody to
// log in (no users). Users that cannot be read end the program, saying why;
// a table another workstation holds is asked about first (retry or end).
class LoginWindow : public AidedWindow {
 public:
  LoginWindow() : AidedWindow("VentanaPresentacionLogin") {}
  // A window of its own, also on a thread of its own (a relogin): the frame
  // that would host it is closed to work while it is up.
  bool hostable() const override { return false; }
  int Init() override;
  int Kill() override;
  int TakeEvent() override;
  int TakeAccepted() override;
  int TakeCloseEvent() override;

  std::string Login;     // STRING(20)
  std::string Password;  // STRING(20)
  int LoggedIn = 0;

 private:
  // The users and their related tables, opened for the window; returns
  // only once they are open (or the program ends).
  void openUsers();
  void showName();
  bool lookUp();
  void wrongPassword();
  // Nobody is logged in until a password is checked again; the password
  // entry is emptied and Ok disabled.
  void takeBackPasswordCheck();
  // Typing goes on in the first box not filled in yet.
  void focusFirstEmptyBox();

  bool opened_ = false;
  bool found_ = false;     // a user was read for the typed login
  bool inactive_ = false;  // the user read for it is marked inactive
  CloseMenuToggle closeMenu_;
};

int FormularioUsuario();
int ExaminarUsuarios();
int VentanaPresentacionLogin();
// Logs the person out and asks for a login, with the frame and every open
// window closed to work until somebody logs in (as the frame is while the
// login of the start is up); their typing stays.
int Relogin();
// Ends the session of a person who may no longer work (his user deleted or
// made inactive): nobody is logged in, every window is closed to work at
// once, and a relogin on a thread of its own tells `note` and asks for a
// login. Shows nothing on the calling thread (it may hold a transaction).
void endSession(std::string note);

void registerUserProcedures();

}  // namespace core
