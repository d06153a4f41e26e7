// The rule that keeps, once login is on, a user who can administer the
// users: each change that would leave users but none of them refused with
// its reason, every other change allowed.
#include "core/frame/administrator_rule.h"

#include <gtest/gtest.h>

#include "core/tables/password_digest.h"
#include "platform/base/cp_literal.h"

namespace core {
namespace {

using Kind = UsersChange::Kind;

// An administrator: active, level 9, a login and a password.
UserStanding admin(std::int64_t code) { return {code, true, true, 9, false}; }
// Like admin except for level 5, so it never counts as a user who can administer.
UserStanding clerk(std::int64_t code) { return {code, true, true, 5, false}; }
// Returns a copy of `user` after `edit` has changed it, so that each case starts from admin or
// clerk and alters a single field.
template <typename Edit>
UserStanding edited(UserStanding user, Edit edit) {
  edit(user);
  return user;
}

// Each case lists the users before the change, the change itself, and whether login is already on.
// The expected reason is only the start of the text, and an empty one means the change is allowed.
TEST(AdministratorRule, RefusesEachChangeThatLeavesUsersButNoAdministrator) {
  struct Case {
    const char* what;
    std::vector<UserStanding> users;
    UsersChange change;
    bool loginOn;
    std::string reason;  // how the refusal begins
  };
  const std::vector<UserStanding> one = {admin(1), clerk(2)};
  // The insert cases about a first user list only this record, so the inserted user is the first
  // real one.
  const UserStanding reserved = {3, false, false, 5, false};  // a blank record an insert holds
  // Cases with an empty change and loginOn false ask whether login may be turned on over the
  // listed users, rather than about a change to a user.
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
      // rfind(prefix, 0) gives 0 only when the reason starts with the prefix, so the rest of the
      // text can vary.
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
  }
}

// A password left blank (or only spaces, which do not count) lets in anyone
// who knows the login: a level-9 user with it is no administrator for
// turning login on, and with login on no user of level 9 is saved with it.
TEST(AdministratorRule, AnEmptyPasswordIsNone) {
  // Code, login and level 9 are fixed; only the password varies from call to call.
  UsuariosRecord record{};
  record.Cod_Usuario = 1;
  record.Login_Usuario = "jefe";
  record.NivelAcceso = 9;
  // Stores the digest of `password` and derives the standing anew, so each call sees only that
  // password.
  const auto standing = [&](const char* password) {
    record.Password_Usuario = passwordDigest(password);
    return standingOf(record);
  };
  const UserStanding blank = standing("");
  EXPECT_FALSE(blank.hasPassword);
  // A password of spaces only counts as no password, just as an empty one does.
  EXPECT_FALSE(standing("   ").hasPassword);
  EXPECT_TRUE(standing("x").hasPassword);

  // Turning login on over this one user is refused, since a level-9 user without a password is no
  // administrator.
  EXPECT_EQ(lockOutReason({blank}, {}, false).rfind("No se puede activar el Login:|", 0), 0u);
  const std::string refused =
      "No se puede guardar este usuario:|con el Login activado, un usuario de Nivel 9 debe tener "
      "Contraseña"_cp;
  // The same user at level 5, used as the stored record that the change below raises to level 9.
  const UserStanding blankClerk = edited(blank, [](UserStanding& u) { u.level = 5; });
  const std::vector<UserStanding> users = {admin(2)};
  // With login on and another administrator present, saving a level-9 user without a password is
  // refused, whether it is inserted or raised from level 5.
  EXPECT_EQ(lockOutReason(users, {Kind::Insert, blank}, true).rfind(refused, 0), 0u);
  EXPECT_EQ(lockOutReason({admin(2), blankClerk}, {Kind::Change, blank}, true).rfind(refused, 0),
            0u)
      << "raised to level 9";
  // Allowed: login off, a user below level 9 without a password, and deleting the user without a
  // password.
  EXPECT_EQ(lockOutReason(users, {Kind::Insert, blank}, false), "") << "login off";
  EXPECT_EQ(lockOutReason(users, {Kind::Insert, blankClerk}, true), "");
  EXPECT_EQ(lockOutReason({admin(2), blank}, {Kind::Delete, blank}, true), "");
}

}  // namespace
}  // namespace core
