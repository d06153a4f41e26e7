/*
 * Turns an errno value into a CP1252 reason for the user. Failures a person can act on get a fixed
 * Spanish sentence, and any other value gets the C library's own text.
 */
#include "platform/base/system_reason.h"

#include <cerrno>
#include <cstring>

#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"

namespace rt {

std::string systemReason(int errorNumber) {
  switch (errorNumber) {
    case ENOSPC:
      return "No queda espacio en el disco"_cp;
    case EDQUOT:
      return "Se agotó la cuota de disco del usuario"_cp;
    case EACCES:
    // EACCES and EPERM give the same sentence, because either one means the folder could not be
    // written.
    case EPERM:
      return "No hay permiso para escribir en la carpeta"_cp;
    case ENOENT:
      return "La carpeta no existe"_cp;
    case ENOTDIR:
      return "Una parte de la ruta no es una carpeta"_cp;
    case EISDIR:
      return "Ya existe una carpeta con ese nombre"_cp;
    case EROFS:
      return "El disco es de solo lectura"_cp;
    case EIO:
      return "Error de entrada/salida del disco"_cp;
    default:
      // strerror's text is converted from UTF-8, so that this case returns CP1252 like the others.
      return utf8ToCp1252(std::strerror(errorNumber));
  }
}

}  // namespace rt
