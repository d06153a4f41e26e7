#include "core/tables/held_reads.h"

#include <cstdint>
#include <optional>

#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"

namespace core {

bool asksToRetryHeld(std::string_view label, HeldAccess access) {
  const std::string what = access == HeldAccess::Read ? "No se pudo leer la tabla "_cp
                                                      : "No se pudo guardar en la tabla "_cp;
  const int answer = showTableMessage(
      TableMessage::FilesHeld,
      MessageFill().Message(what + std::string(label) + ". ¿Intentar nuevamente?"_cp));
  return asksToRetry(TableMessage::FilesHeld, answer);
}

bool HeldRead::again() {
  if (wait_.again()) return true;
  if (!asksToRetryHeld(label_, access_)) return false;
  wait_ = LockWait(kLockRecoveryMs);
  return true;
}

rt::Step nextWaitingOut(rt::Table& table) {
  return stepWaitingOut(table.def().label, [&table] { return table.next(); });
}

Fetched fetchedFrom(int code) {
  switch (code) {
    case rt::error::NoError:
      return Fetched::Found;
    case rt::error::RecordNotFound:
      return Fetched::Absent;
    case rt::error::FileLocked:
      return Fetched::Held;
    default:
      return Fetched::Failed;
  }
}

Fetched fetchWaitingOut(rt::Table& table, int key) {
  return readWaitingOut(table.def().label, [&table, key] { return fetchedFrom(table.fetch(key)); });
}

Fetched fetchPositionWaitingOut(rt::Table& table, std::int64_t position) {
  return readWaitingOut(table.def().label,
                        [&table, position] { return fetchedFrom(table.fetchPosition(position)); });
}

bool mayHoldRecords(rt::Table& table) {
  const rt::Count records =
      countWaitingOut(table.def().label, [&table] { return table.records(); });
  const std::optional<std::int64_t> n = records.number();
  return !n || *n != 0;
}

}  // namespace core
