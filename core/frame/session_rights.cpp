/*
 * Reads the logged-in user's record again and turns what it finds into the login globals and a
 * note for the person. readLoggedInUser opens its own Usuarios table, waits out holds and sorts
 * the keyed fetch into four outcomes. refreshLoggedInRights sets GLO::Cod_Usuario_Logueado and
 * GLO::Nivel_Usuario_Logueado from that outcome without showing anything, and actOn then ends the
 * session or shows the note. The opening, save and timer entry points differ only in when they
 * skip the read and how long they wait.
 */
#include "core/frame/session_rights.h"

#include "core/frame/globals.h"
#include "core/frame/users_windows.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/table_access.h"
#include "platform/base/cp_literal.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace core {
namespace {

// Unreadable is the default: a fetch that neither finds the user, misses him nor stays held leaves
// it.
enum class Stored { User, Missing, Held, Unreadable };

struct StoredUser {
  Stored stored = Stored::Unreadable;
  std::uint8_t level = 0;
  bool inactive = false;
};

// The logged-in user as stored now, a hold waited out up to `waitMs`.
StoredUser readLoggedInUser(int waitMs) {
  rt::Table table(Usuarios::def());
  LockWait wait(waitMs);
  int rc = 0;
  // Opening is retried only while the file is locked and the wait allows another try; any other
  // error ends the loop at once.
  while ((rc = table.open()) == rt::error::FileLocked && wait.again()) {
  }
  if (rc != 0) return {rc == rt::error::FileLocked ? Stored::Held : Stored::Unreadable};
  // A reference into the table's record buffer, so it shows whatever the fetch below loads.
  const auto& record = *reinterpret_cast<const UsuariosRecord*>(table.record());
  rt::Fetch read = rt::Fetch::Failed;
  for (;;) {
    // Each try starts from a cleared buffer that holds only the key.
    table.clear();
    reinterpret_cast<UsuariosRecord*>(table.record())->Cod_Usuario = GLO::Cod_Usuario_Logueado;
    read = table.fetch(Usuarios::USU01);
    if (read != rt::Fetch::Held || !wait.again()) break;
  }
  StoredUser user;
  if (read == rt::Fetch::Found) {
    user = {Stored::User, record.NivelAcceso, record.Inactivo == 1};
  } else if (read == rt::Fetch::Absent) {
    user.stored = Stored::Missing;
  } else if (read == rt::Fetch::Held) {
    user.stored = Stored::Held;
  }
  table.close();
  return user;
}

}  // namespace

RightsRead refreshLoggedInRights(int waitMs) {
  // Code 0 means nobody is logged in: nothing is read, and the empty result changes nothing.
  if (GLO::Cod_Usuario_Logueado == 0) return {};
  const StoredUser user = readLoggedInUser(waitMs);
  // Another workstation holding the file says nothing of the person.
  if (user.stored == Stored::Held) return {{}, false, true};
  const bool gone =
      user.stored == Stored::Missing || (user.stored == Stored::User && user.inactive);
  if (gone) {
    // Nobody is logged in from now on, as while a relogin is under way.
    GLO::Cod_Usuario_Logueado = 0;
    GLO::Nivel_Usuario_Logueado = 0;
    const std::string ended =
        "|Su sesión terminó: nadie trabaja en el programa hasta que ingrese un usuario."_cp;
    return {(user.stored == Stored::Missing
                 ? "Su usuario ya no existe: fue borrado del archivo de Usuarios."_cp
                 : "Su usuario fue marcado como Inactivo."_cp) +
                ended,
            true, false};
  }
  // An unreadable table counts as level 0. For example, a level-3 user whose table cannot be
  // opened drops to 0 and is told to log in again, while one already at 0 gets no note from the
  // check below.
  const std::uint8_t level = user.stored == Stored::User ? user.level : 0;
  if (level == GLO::Nivel_Usuario_Logueado) return {};
  const int before = GLO::Nivel_Usuario_Logueado;
  GLO::Nivel_Usuario_Logueado = level;
  if (user.stored == Stored::Unreadable) {
    return {
        "No se pudo leer su usuario en el archivo de Usuarios.|Desde ahora no tiene ningún "
        "permiso: ingrese con otro usuario (botón Relogin)."_cp};
  }
  return {"El Nivel de su usuario cambió de "_cp + std::to_string(before) + " a " +
          std::to_string(level) + ".|Desde ahora tiene los permisos de ese Nivel."_cp};
}

bool askToWaitForUsers(std::string_view caption, std::string_view purpose,
                       std::string_view cancelled) {
  const std::string text =
      "Otra estación de trabajo está usando los archivos de datos y no se pueden leer los "
      "usuarios del sistema para "_cp +
      std::string(purpose) + ".||Reintentar: esperar de nuevo.|Cancelar: "_cp +
      std::string(cancelled) + ".";
  // Only Reintentar returns true; any other answer counts as giving up.
  return rt::showMessage({text,
                          std::string(caption),
                          rt::MessageIcon::Warning,
                          rt::button::Retry | rt::button::Cancel,
                          {},
                          rt::button::Retry}) == rt::button::Retry;
}

namespace {

// One flag for the whole process, not one per thread.
bool& reloginState() {
  static bool underWay = false;
  return underWay;
}

// What a read found, acted on: a session that ended is ended (told by the
// relogin), a change of level is told here. False when the session ended.
bool actOn(const RightsRead& read) {
  if (read.sessionEnded) {
    endSession(read.note);
    return false;
  }
  if (!read.note.empty()) {
    rt::showMessage({read.note, kRightsCaption, rt::MessageIcon::Warning, rt::button::Ok, {}, 0});
  }
  return true;
}

}  // namespace

bool reloginUnderWay() { return reloginState(); }
void markReloginUnderWay(bool underWay) { reloginState() = underWay; }

bool rightsReadAtOpening() {
  // The window's request stays for it, whatever the messages shown first do
  // with the thread's.
  struct Kept {
    // Copied at entry and put back by the destructor on each return from the loop.
    std::uint8_t request = rt::ThreadRequest();
    ~Kept() { rt::ThreadRequest() = request; }
  } kept;
  for (;;) {
    // Uses the default wait; a held result asks the person and reads again on Reintentar.
    const RightsRead read = refreshLoggedInRights();
    if (read.held) {
      if (askToWaitForUsers(kRightsCaption, "ver sus permisos", "no abrir la ventana")) continue;
      return false;
    }
    return actOn(read);
  }
}

bool sessionReadAtOpening(bool always) {
  // Skipped inside an open transaction because the read may show messages, which must not hold a
  // transaction.
  if ((GLO::LoginRequerido == 0 && !always) || rt::transactionIsOpen()) return true;
  return rightsReadAtOpening();
}

bool sessionLetsSave() {
  // Checked before the login switch: during a relogin nothing is saved, even with login off.
  if (reloginUnderWay()) return false;
  if (GLO::LoginRequerido == 0) return true;
  return actOn(refreshLoggedInRights());
}

void readSessionOnTimer() {
  if (GLO::LoginRequerido == 0 || reloginUnderWay() || rt::transactionIsOpen()) return;
  // One try: a hold never keeps the frame waiting, the next minute reads again.
  actOn(refreshLoggedInRights(0));
}

}  // namespace core
