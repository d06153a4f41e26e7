#include "core/frame/session_rights.h"

#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/table_access.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/table.h"

namespace core {
namespace {

enum class Stored { User, Missing, Unreadable };

struct StoredUser {
  Stored stored = Stored::Unreadable;
  std::uint8_t level = 0;
  bool inactive = false;
};

// The logged-in user as stored now.
StoredUser readLoggedInUser() {
  rt::Table table(Usuarios::def());
  LockWait wait(kLockRecoveryMs);
  int rc = 0;
  while ((rc = table.open()) == rt::error::FileLocked && wait.again()) {
  }
  if (rc != 0) return {};
  const auto& record = *reinterpret_cast<const UsuariosRecord*>(table.record());
  for (;;) {
    table.clear();
    reinterpret_cast<UsuariosRecord*>(table.record())->Cod_Usuario = GLO::Cod_Usuario_Logueado;
    rc = table.fetch(Usuarios::USU01);
    if (rc != rt::error::FileLocked || !wait.again()) break;
  }
  StoredUser user;
  if (rc == 0) {
    user = {Stored::User, record.NivelAcceso, record.Inactivo == 1};
  } else if (rc == rt::error::RecordNotFound) {
    user.stored = Stored::Missing;
  }
  table.close();
  return user;
}

}  // namespace

std::string refreshLoggedInRights() {
  if (GLO::Cod_Usuario_Logueado == 0) return {};
  const StoredUser user = readLoggedInUser();
  const bool active = user.stored == Stored::User && !user.inactive;
  const std::uint8_t level = active ? user.level : 0;
  if (level == GLO::Nivel_Usuario_Logueado) return {};
  const int before = GLO::Nivel_Usuario_Logueado;
  GLO::Nivel_Usuario_Logueado = level;
  const std::string none =
      "|Desde ahora no tiene ningún permiso: ingrese con otro usuario (botón Relogin)."_cp;
  switch (user.stored) {
    case Stored::Missing:
      return "Su usuario ya no existe: fue borrado del archivo de Usuarios."_cp + none;
    case Stored::Unreadable:
      return "No se pudo leer su usuario en el archivo de Usuarios."_cp + none;
    case Stored::User:
      if (!active) return "Su usuario fue marcado como Inactivo."_cp + none;
      break;
  }
  return "El Nivel de su usuario cambió de "_cp + std::to_string(before) + " a " +
         std::to_string(level) + ".|Desde ahora tiene los permisos de ese Nivel."_cp;
}

void applyLoggedInRights() {
  const std::string changed = refreshLoggedInRights();
  if (changed.empty()) return;
  rt::showMessage({changed, kRightsCaption, rt::MessageIcon::Warning, rt::button::Ok, {}, 0});
}

}  // namespace core
