#pragma once
// The rights of the person logged in, as the users table gives them now. A
// user deleted or marked inactive on another workstation ends his session
// (nobody works until somebody logs in again), and a level changed there is
// his level from then on: the rights are read from the table when one is
// used (the users windows opening, the login switch, a user saved), not only
// at the login. A table another workstation holds is waited for; it never
// takes a right away.
#include <string>
#include <string_view>

namespace core {

// What the users table says of the logged-in person's rights now.
struct RightsRead {
  std::string note;           // what changed, for the person (runtime text,
                              // "|" between lines); empty when nothing did
  bool sessionEnded = false;  // his user is gone or inactive: nobody is logged in now
  bool held = false;          // held elsewhere past the wait: the rights are as they were
};

// Reads the logged-in user's record (on a cursor of its own: the thread's
// Usuarios buffer stays as it was) and sets the login globals to what it
// gives now: his level; code and level 0 when he is no longer stored or is
// marked inactive (the caller ends the session, endSession); level 0 when
// the table cannot be read. Nothing changes when nobody is logged in by a
// code (login off, or no users) or the table is held. Shows nothing: it may
// run inside a transaction.
RightsRead refreshLoggedInRights();

// The same at a window's opening, with no transaction open: a held table is
// waited for as long as the person answers Reintentar; a change is told
// once; a session that ended is told and ended. False when the window is
// not to open: Cancelar to the wait (the rights as they were), or the
// session ended.
bool rightsReadAtOpening();

// Another workstation holds the users' file past the wait: asks the person
// whether to wait again. `purpose`: what the users are read for; `cancelled`:
// what Cancelar does (runtime text). True for Reintentar.
bool askToWaitForUsers(std::string_view caption, std::string_view purpose,
                       std::string_view cancelled);

// The caption of its messages.
inline constexpr char kRightsCaption[] = "Permisos del Usuario";

}  // namespace core
