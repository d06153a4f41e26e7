#pragma once
// Reads that another workstation's files held: a commit elsewhere holds the
// files for a few milliseconds, a longer hold (a backup, a stuck program)
// for longer. A held read is waited out the lock-recovery time, the windows
// served meanwhile, and retried from where it was; past that time the user
// is asked "Archivos de datos bloqueados" with Reintentar and Cancelar. One
// mechanism for every reader: a held read is never taken for "not found",
// an empty list or the end of the records.
#include <string>
#include <string_view>
#include <utility>

#include "core/tables/table_access.h"
#include "platform/data/key_values.h"
#include "platform/data/table.h"

namespace core {

// Shows the question for the table `label` names, its files held
// elsewhere: true on Reintentar.
bool asksToRetryHeld(std::string_view label);

// The budget of one reader's waits: again() waits one step while the
// lock-recovery time lasts, then asks; Reintentar gives another recovery
// time (true), Cancelar answers false.
class HeldRead {
 public:
  explicit HeldRead(std::string label) : label_(std::move(label)), wait_(kLockRecoveryMs) {}
  bool again();

 private:
  std::string label_;
  LockWait wait_;
};

// Steps a walk of the table `label` names until it answers anything but
// Held, waiting out held steps; Held only when the user gave up.
template <class Stepper>
rt::Step stepWaitingOut(std::string label, Stepper step) {
  HeldRead held(std::move(label));
  for (;;) {
    const rt::Step s = step();
    if (s != rt::Step::Held || !held.again()) return s;
  }
}

// The table's next record in its walk, a held read waited out likewise.
rt::Step nextWaitingOut(rt::Table& table);

}  // namespace core
