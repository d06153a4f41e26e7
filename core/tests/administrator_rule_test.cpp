// The rule that keeps, once login is on, a user who can administer the
// users: each change that would leave users but none of them refused with
// its reason, every other change allowed.
#include "core/frame/administrator_rule.h"

#include <gtest/gtest.h>

#include "platform/base/cp_literal.h"

namespace core {
namespace {

using Kind = UsersChange::Kind;

// An administrator: active, level 9, a login and a password.
UserStanding admin(std::int64_t code) { return {code, true, true, 9, false}; }
UserStanding clerk(std::int64_t code) { return {code, true, true, 5, false}; }
template <typename Edit>
UserStanding edited(UserStanding user, Edit edit) {
  edit(user);
  return user;
}

TEST(AdministratorRule, RefusesEachChangeThatLeavesUsersButNoAdministrator) {
  struct Case {
    const char* what;
    std::vector<UserStanding> users;
    UsersChange change;
    bool loginOn;
    std::string reason;  // how the refusal begins
  };
  const std::vector<UserStanding> one = {admin(1), clerk(2)};
  const UserStanding reserved = {3, false, false, 5, false};  // a blank record an insert holds
  const Case cases[] = {
      {"marked inactive",
       one,
       {Kind::Change, edited(admin(1), [](UserStanding& u) { u.inactive = true; })},
       true,
       "No se puede marcar como Inactivo a este usuario:|es el único usuario activo de Nivel 9"_cp},
      {"a lower level",
       one,
       {Kind::Change, edited(admin(1), [](UserStanding& u) { u.level = 8; })},
       true,
       "No se puede bajar el Nivel de este usuario:|"},
      {"without a login",
       one,
       {Kind::Change, edited(admin(1), [](UserStanding& u) { u.hasLogin = false; })},
       true,
       "No se puede dejar sin Login a este usuario:|"},
      {"without a password",
       one,
       {Kind::Change, edited(admin(1), [](UserStanding& u) { u.hasPassword = false; })},
       true,
       "No se puede dejar sin Contraseña a este usuario:|"_cp},
      {"deleted", one, {Kind::Delete, admin(1)}, true, "No se puede borrar este usuario:|"},
      {"a first user who cannot administer",
       {reserved},
       {Kind::Insert, clerk(3)},
       true,
       "No se puede agregar este usuario:|con el Login activado, el primer usuario"},
      {"login on over an inactive administrator",
       {edited(admin(1), [](UserStanding& u) { u.inactive = true; })},
       {},
       false,
       "No se puede activar el Login:|"},
      {"login on over clerks only",
       {clerk(1), clerk(2)},
       {},
       false,
       "No se puede activar el Login:|"},
      // Allowed.
      {"the administrator's other fields", one, {Kind::Change, admin(1)}, true, ""},
      {"another user marked inactive",
       one,
       {Kind::Change, edited(clerk(2), [](UserStanding& u) { u.inactive = true; })},
       true,
       ""},
      {"another user deleted", one, {Kind::Delete, clerk(2)}, true, ""},
      {"a user added", one, {Kind::Insert, clerk(3)}, true, ""},
      {"one of two administrators marked inactive",
       {admin(1), admin(2)},
       {Kind::Change, edited(admin(1), [](UserStanding& u) { u.inactive = true; })},
       true,
       ""},
      {"the last user deleted: nobody restricted", {admin(1)}, {Kind::Delete, admin(1)}, true, ""},
      {"a first user who administers", {reserved}, {Kind::Insert, admin(3)}, true, ""},
      {"a table already without one is not made worse",
       {clerk(1), clerk(2)},
       {Kind::Change, edited(clerk(1), [](UserStanding& u) { u.inactive = true; })},
       true,
       ""},
      {"with login off, users change freely",
       one,
       {Kind::Change, edited(admin(1), [](UserStanding& u) { u.inactive = true; })},
       false,
       ""},
      {"login on without users", {}, {}, false, ""},
      {"login on with an administrator", one, {}, false, ""},
      {"login kept on", {clerk(1)}, {}, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string reason = lockOutReason(c.users, c.change, c.loginOn);
    if (c.reason.empty()) {
      EXPECT_EQ(reason, "");
    } else {
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
  }
}

}  // namespace
}  // namespace core
