#pragma once
// The rights of the person logged in, as the users table gives them now. A
// user deleted or marked inactive on another workstation ends his session
// (nobody works until somebody logs in again), and a level changed there is
// his level from then on: with login on, his user is read again (one keyed
// read) when a window opens, before a save's transaction begins and once a
// minute on the frame's timer, not only at the login; the users windows and
// the login switch read it whether login is on or off. A table another
// workstation holds is waited for; it never takes a right away.
#include <string>
#include <string_view>

#include "core/tables/table_access.h"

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
// run inside a transaction. A hold is waited out up to `waitMs`.
RightsRead refreshLoggedInRights(int waitMs = kLockRecoveryMs);

// The same at a window's opening, with no transaction open: a held table is
// waited for as long as the person answers Reintentar; a change is told
// once; a session that ended is told and ended. False when the window is
// not to open: Cancelar to the wait (the rights as they were), or the
// session ended.
bool rightsReadAtOpening();

// With login on (or `always`), the same at any window's opening; true at
// once with login off or inside a transaction (which no message may hold).
bool sessionReadAtOpening(bool always);

// Before a save's transaction begins: nothing is saved while nobody is
// logged in (a relogin under way); with login on the person's user is read
// again: gone or inactive, his session ends and the save is refused (false);
// a level changed is told and applies; a table held elsewhere keeps the
// rights. Refused during a relogin without a word: the relogin's window is
// what the person sees, and the caller keeps what was typed. Shows messages
// otherwise: no transaction may be open.
bool sessionLetsSave();

// The frame's minute, with login on: the person's user read again, once; a
// table held elsewhere keeps the rights without a wait or a question (the
// next minute reads again).
void readSessionOnTimer();

// Whether a relogin is under way: from the moment a session ends (a relogin
// asked for, or a user found gone) until somebody logs in. Nobody is logged
// in meanwhile and nothing is saved.
bool reloginUnderWay();
void markReloginUnderWay(bool underWay);

// Another workstation holds the users' file past the wait: asks the person
// whether to wait again. `purpose`: what the users are read for; `cancelled`:
// what Cancelar does (runtime text). True for Reintentar.
bool askToWaitForUsers(std::string_view caption, std::string_view purpose,
                       std::string_view cancelled);

// The caption of its messages.
inline constexpr char kRightsCaption[] = "Permisos del Usuario";

}  // namespace core
