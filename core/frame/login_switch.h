#pragma once
// The login switch as the settings file holds it, read one way wherever it
// counts: the start, the settings window (its box and what OK writes back)
// and the rule that keeps somebody who can administer the users.
#include <cstdint>
#include <string>

namespace core {

struct StoredLoginSwitch {
  // 0 (off) or 1 (on).
  std::uint8_t value = 0;
  // The file holds plainly 0 or 1: nothing to write back.
  bool plain = false;
  // Not plainly written, it reads as on to keep the login (users with a
  // password, or a file that cannot be read as settings): to be written 1.
  bool keptOn = false;
  // The entry's text as found (clipped), for a message; empty when missing.
  std::string found;
  bool on() const { return value != 0; }
};

// 0 or 1 as written. Beside users with a password (or a users table that
// cannot be read), a missing file or entry or any other value (Login=256, a
// byte would cut it to 0) reads as on, so a settings file lost or cut never
// turns the login off; without such users the entry is on only when its
// value as a byte is 1 (missing: off), as the frame has always read it. A file that exists but
// cannot be read as settings reads as on.
StoredLoginSwitch storedLoginSwitch();

// Whether the users table holds a user with a password, one that cannot be
// read counting as holding one. Reads on a cursor of its own.
bool usersWithPasswordsMayExist();

}  // namespace core
