#include "core/frame/administrator_rule.h"

#include <algorithm>

#include "core/frame/login_switch.h"
#include "core/tables/password_digest.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/data/table.h"

namespace core {
namespace {

constexpr auto& kOnlyAdministrator =
    "es el único usuario activo de Nivel 9 con Login y|Contraseña, y con el Login activado "
    "solo un usuario|así puede administrar los usuarios del sistema."_cp;
constexpr auto& kFirstUser =
    "No se puede agregar este usuario:|con el Login activado, el primer usuario debe ser|un "
    "usuario activo de Nivel 9 con Login y Contraseña,|el único que puede administrar los "
    "usuarios del sistema."_cp;
constexpr auto& kLoginOn =
    "No se puede activar el Login:|ningún usuario activo de Nivel 9 tiene Login y "
    "Contraseña,|y sin uno nadie podría administrar los usuarios del sistema.||Agregue uno, o "
    "corrija alguno, en Soporte > Usuarios|antes de activar el Login."_cp;
constexpr auto& kLevelNineWithoutPassword =
    "No se puede guardar este usuario:|con el Login activado, un usuario de Nivel 9 debe tener "
    "Contraseña;|sin ella, cualquiera que conozca su Login administraría el sistema."_cp;
constexpr auto& kUnreadable =
    "No se pudo leer el archivo de Usuarios para comprobar que|quede un usuario activo de Nivel "
    "9 con Login y Contraseña."_cp;

// Whether a table holds users but none who administers them (an empty one
// lets everybody in with level 9).
bool lockedOut(const std::vector<UserStanding>& users) {
  return !users.empty() && std::none_of(users.begin(), users.end(), administers);
}

// What the change takes from the one administrator it leaves without rights.
std::string takenAway(const UserStanding& before, const UserStanding& after) {
  if (after.inactive && !before.inactive)
    return "No se puede marcar como Inactivo a este usuario:|";
  if (after.level != before.level) return "No se puede bajar el Nivel de este usuario:|";
  if (!after.hasLogin) return "No se puede dejar sin Login a este usuario:|";
  return "No se puede dejar sin Contraseña a este usuario:|"_cp;
}

}  // namespace

UserStanding standingOf(const UsuariosRecord& record) {
  UserStanding user;
  user.code = record.Cod_Usuario;
  user.hasLogin = !rt::clip(record.Login_Usuario.view()).empty();
  user.level = record.NivelAcceso;
  // The digest of an empty password counts as none: anyone who knows the
  // login would pass. It is slow to check by design, so only a level-9
  // user's, the one the rule weighs, is.
  const std::string_view stored = record.Password_Usuario.view();
  user.hasPassword = isPasswordDigest(stored) && (user.level != 9 || !passwordMatches("", stored));
  user.inactive = record.Inactivo == 1;  // as the login window reads it
  return user;
}

bool administers(const UserStanding& user) {
  return !user.inactive && user.level == 9 && user.hasLogin && user.hasPassword;
}

std::string lockOutReason(const std::vector<UserStanding>& users, const UsersChange& change,
                          bool loginOn) {
  using Kind = UsersChange::Kind;
  if (change.kind == Kind::TurnLoginOn) {
    return !loginOn && lockedOut(users) ? std::string(kLoginOn) : std::string();
  }
  if (!loginOn) return {};
  const auto same = [&](const UserStanding& u) { return u.code == change.user.code; };
  // A record an insert reserved is not a user yet.
  std::vector<UserStanding> before = users;
  if (change.kind == Kind::Insert) std::erase_if(before, same);
  std::vector<UserStanding> after = before;
  std::erase_if(after, same);
  if (change.kind != Kind::Delete) after.push_back(change.user);
  if (lockedOut(before) || !lockedOut(after)) {
    const bool blankAdministrator =
        change.kind != Kind::Delete && change.user.level == 9 && !change.user.hasPassword;
    return blankAdministrator ? std::string(kLevelNineWithoutPassword) : std::string();
  }
  if (change.kind == Kind::Insert) return kFirstUser;
  if (change.kind == Kind::Delete) {
    return std::string("No se puede borrar este usuario:|") + kOnlyAdministrator;
  }
  // A changed user no longer stored counts as a new one.
  const auto stored = std::find_if(before.begin(), before.end(), same);
  if (stored == before.end()) return kFirstUser;
  return takenAway(*stored, change.user) + kOnlyAdministrator;
}

bool storedLoginSwitchOn() { return storedLoginSwitch().on(); }

std::string lockOutReason(const UsersChange& change) {
  const bool loginOn = storedLoginSwitchOn();
  if (change.kind != UsersChange::Kind::TurnLoginOn && !loginOn) return {};
  if (change.kind == UsersChange::Kind::TurnLoginOn && loginOn) return {};
  // A cursor of its own: the caller's buffer holds the record being edited.
  rt::Table table(Usuarios::def());
  if (table.open() != 0) return kUnreadable;
  std::vector<UserStanding> users;
  table.setToStart(Usuarios::USU01);
  rt::Step read = rt::Step::End;
  while ((read = table.next()) == rt::Step::Record) {
    users.push_back(standingOf(*reinterpret_cast<const UsuariosRecord*>(table.record())));
  }
  table.close();
  if (read != rt::Step::End) return kUnreadable;
  return lockOutReason(users, change, loginOn);
}

}  // namespace core
