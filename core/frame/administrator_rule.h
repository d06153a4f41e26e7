#pragma once
// Once login is on, only an active user of level 9 with a login and a
// password (not an empty one) can add users, mark one active again or raise a
// level: a users
// table without one locks everybody out of the users for good, and out of
// the program when its only users are inactive. The rule that keeps one, in
// one place; the users form's save and delete and the settings' login switch
// ask it.
//
// It weighs what a change does, not what the table already is: while login
// is on, a user change that would take the table from holding such a user
// (or no user at all, when the login lets everybody in) to holding users but
// none of them is refused, and so is a user of level 9 saved with an empty
// password; turning login on is refused while the table holds users but none
// of them. With login off, users change freely (an office sets them up in
// any order) until login is turned on. Whether login is on is what the
// settings file says now, shared by every workstation, not what this one
// read at its start.
#include <cstdint>
#include <string>
#include <vector>

#include "core/tables/catalog_tables.h"

namespace core {

// What the rule reads of a user.
struct UserStanding {
  std::int64_t code = 0;
  bool hasLogin = false;
  bool hasPassword = false;
  int level = 0;
  bool inactive = false;
};

UserStanding standingOf(const UsuariosRecord& record);

// Whether the user can log in and administer the users.
bool administers(const UserStanding& user);

// A change the rule weighs.
struct UsersChange {
  enum class Kind { TurnLoginOn, Insert, Change, Delete };
  Kind kind = Kind::TurnLoginOn;
  // The user as the change would store him (insert, change) or the one
  // deleted; unused when login is turned on.
  UserStanding user;
};

// Why the change would leave nobody who administers the users (a message
// for the user, runtime text, "|" between lines); empty when it is allowed.
// `users`: the table as stored (a record an insert reserved included).
std::string lockOutReason(const std::vector<UserStanding>& users, const UsersChange& change,
                          bool loginOn);

// The same over the stored users table and the login switch as the
// settings file holds it now. The table is read on a cursor of its own (the
// thread's Usuarios buffer and walk stay as they were); one that cannot be
// read refuses the change. Weighed inside the write's own transaction, no
// other workstation's save or switch comes between the reading and the write.
std::string lockOutReason(const UsersChange& change);

// The login switch as the settings file holds it now, read as the start
// reads it (login_switch.h): a missing entry or a value other than 0 or 1
// beside users with a password, or a file that cannot be read as settings,
// counts as login on.
bool storedLoginSwitchOn();

// The caption of its messages.
inline constexpr char kLockOutCaption[] = "Usuarios del Sistema";

}  // namespace core
