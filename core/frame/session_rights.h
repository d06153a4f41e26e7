#pragma once
// The rights of the person logged in, as the users table gives them now. A
// user deleted or marked inactive on another workstation keeps no right, and
// a level changed there is his level from then on: the rights are read from
// the table when one is used (the users windows opening, the login switch, a
// user saved), not only at the login.
#include <string>

namespace core {

// Reads the logged-in user's record (on a cursor of its own: the thread's
// Usuarios buffer stays as it was) and sets GLO::Nivel_Usuario_Logueado to
// what it gives now: its level, or 0 when it is no longer stored, is marked
// inactive, or cannot be read. Returns what changed, for the person (runtime
// text, "|" between lines); empty when nothing did, or when nobody is logged
// in by a code (login off, or no users). Shows nothing: it may run inside a
// transaction.
std::string refreshLoggedInRights();

// The same, telling the person once, in a message, when the rights changed.
// Call it with no transaction open.
void applyLoggedInRights();

// The caption of its messages.
inline constexpr char kRightsCaption[] = "Permisos del Usuario";

}  // namespace core
