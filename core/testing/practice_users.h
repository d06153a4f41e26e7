#pragma once
// A user of the practice's users table, added as the users' form adds one,
// for the tests that need somebody to log in.
#include <cstdint>

#include "core/tables/catalog_tables.h"
#include "core/tables/password_digest.h"
#include "core/tables/table_managers.h"
#include "platform/data/table.h"

namespace core::testing {

// Adds the user with code 1 on the calling logical thread, the database
// open; true when it is stored.
inline bool addFirstUser(const char* name, const char* login, const char* password,
                         std::uint8_t level) {
  TableManagersInit();
  relate(Usuarios::def()).open();
  access(Usuarios::def()).primeRecord();
  USU().Cod_Usuario = 1;
  USU().Nombre_Usuario = name;
  USU().Login_Usuario = login;
  USU().Password_Usuario = passwordDigest(password);
  USU().NivelAcceso = level;
  const bool added = Usuarios::table().add() == 0;
  relate(Usuarios::def()).close();
  TableManagersKill();
  return added;
}

// Empties the users table on the calling logical thread, the database open.
inline void removeEveryUser() {
  TableManagersInit();
  relate(Usuarios::def()).open();
  Usuarios::table().setToStart(Usuarios::USU01);
  while (Usuarios::table().next() == rt::Step::Record) Usuarios::table().remove();
  relate(Usuarios::def()).close();
  TableManagersKill();
}

}  // namespace core::testing
