/*
 * Holds the texts of the table layer's messages and shows them. Each TableMessage selects a title,
 * a text, an icon and buttons, and the text's %File, %ErrorText, %Message and %Field placeholders
 * are filled from a MessageFill. While a transaction is open, a message is not put on screen. If a
 * HeldTableMessages is alive on the thread, the message is queued and answered as declined, then
 * shown when the outermost holder ends. Without a holder, it goes to the debug output and gets the
 * request's default answer. Disk read failures and files held by another workstation get their own
 * wording.
 */
#include "core/tables/table_messages.h"

#include <vector>

#include "platform/base/cp_literal.h"
#include "platform/base/debug_sink.h"
#include "platform/base/message_hook.h"
#include "platform/data/copy_mark.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/uncached_reads.h"

namespace core {
namespace {

// One row of the message table: the caption, the text with placeholders, the icon, and the
// rt::button flags it offers.
struct MessageText {
  const char* title;
  const char* text;
  rt::MessageIcon icon;
  int buttons;
};

const MessageText& messageOf(TableMessage m) {
  using rt::MessageIcon;
  namespace b = rt::button;
  // Indexed by the TableMessage value, so the rows must stay in the enumerators' order, as the
  // comment above each row names it. A message added to the enum needs its row at the same
  // position.
  static const MessageText texts[] = {
      // AccessFailed
      {"Error de Acceso", "Archivo (%File) no pudo ser abierto.  Error: %ErrorText.",
       MessageIcon::Error, b::Ok},
      // UsedBeforeOpen
      {"Error de Uso", "Se ha intentado utilizar la tabla (%File) antes de estar ABIERTA",
       MessageIcon::Error, b::Ok},
      // TransactionCancelled
      {"Transacción Cancelada"_cp,
       "Error: (%ErrorText) al intentar enmarcar una transacción sobre tabla %File."_cp,
       MessageIcon::Error, b::Ok},
      // DuplicateKey
      {"Error Clave Duplicada",
       "Agregar este registro crea una clave duplicada para la clave: %Message",
       MessageIcon::Warning, b::Ok},
      // NumberingFailed
      {"Error AutoNumeración"_cp,
       "Los intentos para numerar automaticamente han fallado. Error: %ErrorText. ¿ Intentar "
       "nuevamente?"_cp,
       MessageIcon::Question, b::Yes | b::No},
      // AddFailed
      {"Error en Agregar",
       "Un error fue experimentado durante la creación del registro. Error: %ErrorText."_cp,
       MessageIcon::Error, b::Ok},
      // ChangedRedisplayed
      {"Registro no Actualizado",
       "Este registro fue modificado por otra estación. Los cambios serán mostrados ahora. "
       "Use el botón Ditto or Ctrl+' para restaurar sus cambios."_cp,
       MessageIcon::Warning, b::Ok},
      // ChangedNotRedisplayed
      {"Registro no fue Actualizado",
       "El registro puede haber sido fue modificado por otra estación."_cp, MessageIcon::Warning,
       b::Ok},
      // UpdateFailed
      {"Registro no fue Actualizado",
       "Un error (%ErrorText) fue experimentado al realizar cambioses to the %File file.",
       MessageIcon::Error, b::Retry | b::Cancel},
      // ConfirmDelete
      {"Confirmar Borrado", "¿ Está seguro que desea eliminar el registro seleccionado?"_cp,
       MessageIcon::Question, b::Yes | b::No},
      // DeleteFailed
      {"Registro no fue Borrado",
       "Un error (%ErrorText) fue experimentado al borrar del Archivo %File .", MessageIcon::Error,
       b::Ok},
      // DeleteRetry
      {"Error en Borrar Registro",
       "Un error fue experimentado al borrar el registro. ¿Desea intentar borrar nuevamente?"_cp,
       MessageIcon::Question, b::Yes | b::No},
      // RecordNotRead
      {"Registro NO leido",
       "Un registro bloqueado por otra terminal fue encontrado al leer de tabla %File .",
       MessageIcon::Warning, b::Ok},
      // OutOfRange
      {"Error de Rango", "El valor de %Field debe ser entre %Message.", MessageIcon::Warning,
       b::Ok},
      // DeleteReferenced
      {"Error de Integridad Referencial (Borrado)",
       "Este registro esta siendo referenciado desde la tabla %File. Este registro no puede ser "
       "eliminado mientras exista esta referencia.",
       MessageIcon::Warning, b::Ok},
      // CreateFailed
      {"Error en creación de Tabla"_cp, "Error: (%ErrorText) creando %File.", MessageIcon::Error,
       b::Ok},
      // InvalidKey
      {"Clave Inválida"_cp, "%File : Clave inválida. Clave debe ser reconstruida."_cp,
       MessageIcon::Warning, b::Ok},
      // KeyNotRebuilt
      {"Clave no fue reconstruida", "Error: (%ErrorText) reparando clave para tabla: %File.",
       MessageIcon::Error, b::Ok},
      // ValueTaken
      {"Error Clave Duplicada",
       "%Field \"%Message\" ya corresponde a otro registro de la tabla %File. Por favor, "
       "ingrese otro.",
       MessageIcon::Warning, b::Ok},
      // DeleteReferencedMarkInactive
      {"Error de Integridad Referencial (Borrado)",
       "Este registro esta siendo referenciado desde la tabla %File. Este registro no puede ser "
       "eliminado mientras exista esta referencia. Para que deje de usarse, márquelo como "
       "Inactivo."_cp,
       MessageIcon::Warning, b::Ok},
      // FilesHeld
      {"Archivos de datos bloqueados",
       "Otra estación de trabajo mantiene bloqueados los archivos de datos desde hace más de "
       "10 segundos.|%Message"_cp,
       MessageIcon::Warning, b::Retry | b::Cancel},
      // NewerStructure
      {"Datos de una versión más nueva del programa"_cp,
       "Los datos de la tabla %File del archivo %Message fueron escritos por una versión más "
       "nueva del programa: esta estación de trabajo debe actualizarse, y hasta entonces no usa "
       "esa tabla.|Actualice el programa en todas las estaciones de trabajo del consultorio a la "
       "vez."_cp,
       MessageIcon::Error, b::Ok},
  };
  // m must be one of the enumerators the rows cover; nothing here checks it.
  return texts[static_cast<int>(m)];
}

// Replaces every occurrence and resumes the search just past the inserted value, so a value that
// contains the placeholder is not rescanned. For "a %File b %File" with "x.dat", the first match
// at 2 gives "a x.dat b %File"; the search resumes at 7 and finds the second match at 10.
void replaceAll(std::string& text, std::string_view placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
}

}  // namespace

// Tells a backup from a plain hold by whether the files in the open data folder are being copied.
std::string heldFilesReason() {
  return rt::dataFilesBeingCopied(rt::openDataFolder())
             ? "Otra estación de trabajo está haciendo un respaldo de los datos"_cp
             : "Otra estación de trabajo mantiene bloqueados los archivos de datos"_cp;
}

// Empty when the SQL layer records no unreadable file. Otherwise it is the disk's own error for
// that file followed by advice, the parts joined with "|" as the message texts join theirs.
std::string unreadableFileText() {
  const std::string file = rt::sql::unreadableFile();
  if (file.empty()) return {};
  return rt::diskCouldNotRead(file) +
         "|Ejecute datcheck en la carpeta de datos para revisar los archivos, o restaure el "
         "último respaldo."_cp;
}

// Shows the read error through rt::showMessage directly, bypassing showTableMessage, so it is
// neither queued nor only logged inside a transaction. Answers false, and shows nothing, when no
// file was unreadable; a non-empty `after` follows the disk text.
bool showUnreadableFile(const std::string& after) {
  const std::string text = unreadableFileText();
  if (text.empty()) return false;
  rt::MessageRequest message;
  message.caption = "Error de lectura del disco"_cp;
  message.icon = rt::MessageIcon::Error;
  message.buttons = rt::button::Ok;
  message.defaultButton = rt::button::Ok;
  message.text = after.empty() ? text : text + "|" + after;
  rt::showMessage(message);
  return true;
}

std::string tableMessageTitle(TableMessage m) { return messageOf(m).title; }

// Fills the placeholders in a fixed order, %File first. A placeholder the text lacks leaves it
// unchanged, and an empty fill value erases the placeholder.
std::string tableMessageText(TableMessage m, const MessageFill& fill) {
  std::string text = messageOf(m).text;
  replaceAll(text, "%File", fill.file);
  replaceAll(text, "%ErrorText", fill.errorText);
  replaceAll(text, "%Message", fill.message);
  replaceAll(text, "%Field", fill.field);
  return text;
}

namespace {

// The thread's innermost live holder and the requests queued while a transaction was open. It is
// thread_local, so each thread keeps its own queue.
struct HeldRequests {
  HeldTableMessages* holder = nullptr;
  std::vector<rt::MessageRequest> requests;
};

HeldRequests& held() {
  thread_local HeldRequests requests;
  return requests;
}

// The answer that asks nothing more: a retry or a yes is never taken for
// the person, whose work the holder's transaction carries.
int declined(const rt::MessageRequest& request) {
  // Checks Cancel, then No, then Ok. So FilesHeld (Retry|Cancel) answers Cancel and
  // NumberingFailed (Yes|No) answers No; a set with none of the three falls back to the request's
  // default answer.
  for (const int button : {rt::button::Cancel, rt::button::No, rt::button::Ok}) {
    if (request.buttons & button) return button;
  }
  return rt::defaultAnswer(request);
}

}  // namespace

// Holders nest: each remembers the holder it replaced, and the constructor makes itself the
// innermost.
HeldTableMessages::HeldTableMessages() : outer_(held().holder) { held().holder = this; }

// Only the outermost holder shows the queue on its way out; an inner one just restores the outer
// holder as current.
HeldTableMessages::~HeldTableMessages() {
  if (outer_ == nullptr) show();
  held().holder = outer_;
}

void HeldTableMessages::show() {
  if (outer_ != nullptr) return;  // the outermost holder shows them
  // The queue is swapped out before showing, so messages raised while these are on screen start a
  // fresh queue instead of changing the one being walked.
  std::vector<rt::MessageRequest> requests;
  requests.swap(held().requests);
  for (const rt::MessageRequest& request : requests) rt::showMessage(request);
}

int showTableMessage(TableMessage m, const MessageFill& fill) {
  const MessageText& t = messageOf(m);
  rt::MessageRequest request;
  request.caption = t.title;
  request.text = tableMessageText(m, fill);
  request.icon = t.icon;
  request.buttons = t.buttons;
  // A queued request is answered at once, before the person ever sees it.
  if (rt::transactionIsOpen() && held().holder != nullptr) {
    held().requests.push_back(request);
    return declined(request);
  }
  // Inside a transaction with no holder, the message is only logged, in cp1252, and answered with
  // the request's default.
  if (rt::transactionIsOpen()) {
    rt::debugOutput("Mensaje no mostrado dentro de una transacción: "_cp +
                    request.caption.cp1252() + " - " + request.text.cp1252());
    return rt::defaultAnswer(request);
  }
  return rt::showMessage(request);
}

// For a message offering Retry, only a Retry answer asks to try again; otherwise a Yes does. So
// UpdateFailed needs Retry and DeleteRetry needs Yes, and the answers declined() gives for these
// rows never count.
bool asksToRetry(TableMessage m, int answer) {
  return (messageOf(m).buttons & rt::button::Retry) ? answer == rt::button::Retry
                                                    : answer == rt::button::Yes;
}

}  // namespace core
