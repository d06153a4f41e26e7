/*
 * Wraps table reads, counts and transactions so that a hold by another workstation is waited out
 * through HeldRead, and a read that truly failed is reported with the table's shown name.
 * shownTableName looks the label up among the registered tables. showTableNotRead builds the
 * message that both toldIfFailed overloads show. asksToRetryHeld is the question HeldRead::again
 * falls back to once its wait budget runs out.
 */
#include "core/tables/held_reads.h"

#include <cstdint>
#include <optional>

#include "core/tables/table_messages.h"
#include "core/tables/table_registration.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/data/copy_mark.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"

namespace core {

std::string shownTableName(std::string_view label) {
  for (const rt::TableDef* def : registeredTables()) {
    // The first registered table with this label and a non-empty description wins; if there is
    // none, the label itself is shown.
    if (def->label == label && !def->description.empty()) return def->description;
  }
  return std::string(label);
}

void showTableNotRead(std::string_view label, const std::string& after) {
  // When showUnreadableFile answers true, this function returns without its own message.
  if (showUnreadableFile(after)) return;
  const std::string text =
      "No se pudo leer la tabla "_cp + shownTableName(label) + ": " + currentErrorText() + ".";
  // `after` is joined to the text with '|'.
  rt::showMessage({after.empty() ? text : text + "|" + after,
                   "Registro NO leido",
                   rt::MessageIcon::Warning,
                   rt::button::Ok,
                   {},
                   0});
}

bool toldIfFailed(rt::Step read, std::string_view label, const std::string& after) {
  if (read != rt::Step::Failed) return false;
  showTableNotRead(label, after);
  return true;
}

bool toldIfFailed(rt::Fetch read, std::string_view label, const std::string& after) {
  if (read != rt::Fetch::Failed) return false;
  showTableNotRead(label, after);
  return true;
}

bool asksToRetryHeld(std::string_view label, HeldAccess access) {
  const std::string what = access == HeldAccess::Read     ? "No se pudo leer la tabla "_cp
                           : access == HeldAccess::Remove ? "No se pudo eliminar de la tabla "_cp
                                                          : "No se pudo guardar en la tabla "_cp;
  // A backup's copy holds every write: the person is told who waits on whom.
  std::string why;
  // Only a write or a removal mentions a backup copy in progress; a read gets no reason.
  if (access != HeldAccess::Read && rt::dataFilesBeingCopied(rt::openDataFolder())) {
    why = " (" + heldFilesReason() + ")";
  }
  const int answer = showTableMessage(
      TableMessage::FilesHeld,
      MessageFill().Message(what + shownTableName(label) + why + ". ¿Intentar nuevamente?"_cp));
  return asksToRetry(TableMessage::FilesHeld, answer);
}

bool HeldRead::again() {
  if (wait_.again()) return true;
  // Inside a transaction nobody is asked (the question would wait on the
  // person while this workstation's lock keeps the others waiting): the
  // caller rolls back and may wait the hold out from its begin.
  if (!ask_ || rt::transactionIsOpen() || !asksToRetryHeld(label_, access_)) return false;
  // Reintentar grants a whole new kLockRecoveryMs budget, not a single retry.
  wait_ = LockWait(kLockRecoveryMs);
  return true;
}

int transactionWaitingOut(std::string label, const std::function<int()>& body, HeldAccess access,
                          bool ask) {
  return writeWaitingOut(
      std::move(label),
      [&body]() -> int {
        // body runs only after a successful begin. Any nonzero code, from the begin or the body,
        // rolls back and is returned, so a FileLocked lets writeWaitingOut run the whole
        // transaction again.
        int rc = rt::beginTransaction();
        if (rc == 0) rc = body();
        if (rc == 0) return rt::commitTransaction();  // one that cannot finish rolls back
        rt::rollbackTransaction();
        return rc;
      },
      access, ask);
}

rt::Step nextWaitingOut(rt::Table& table) {
  return stepWaitingOut(table.def().label, [&table] { return table.next(); });
}

rt::Fetch fetchWaitingOut(rt::Table& table, int key) {
  return readWaitingOut(table.def().label, [&table, key] { return table.fetch(key); });
}

rt::Fetch fetchPositionWaitingOut(rt::Table& table, std::int64_t position) {
  return readWaitingOut(table.def().label,
                        [&table, position] { return table.fetchPosition(position); });
}

bool mayHoldRecords(rt::Table& table) {
  const rt::Count records =
      countWaitingOut(table.def().label, [&table] { return table.records(); });
  const std::optional<std::int64_t> n = records.number();
  // A count the runtime cannot give as a number counts as holding records, as does any count other
  // than zero.
  return !n || *n != 0;
}

}  // namespace core
