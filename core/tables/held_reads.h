#pragma once
// Reads that another workstation's files held: a commit elsewhere holds the
// files for a few milliseconds, a longer hold (a backup, a stuck program)
// for longer. A held read is waited out the lock-recovery time, the windows
// served meanwhile, and retried from where it was; past that time the user
// is asked "Archivos de datos bloqueados" with Reintentar and Cancelar. One
// mechanism for every reader: a held read is never taken for "not found",
// an empty list or the end of the records.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "core/tables/table_access.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/key_values.h"
#include "platform/data/table.h"

namespace core {

// What another workstation's hold kept this one from: reading a table,
// storing into it, or removing from it.
enum class HeldAccess { Read, Write, Remove };

// The table `label` names as the person knows it, for the questions and
// messages about it: its description ("Base de Coberturas Médicas"), else
// the label itself.
std::string shownTableName(std::string_view label);
// Says that a record of the table `label` names could not be read, and why:
// a read the disk refused as the disk's error, naming the data file and
// advising its check; any other failure with the runtime's text. `after`,
// when given, follows as a paragraph of its own (what the failure leaves).
void showTableNotRead(std::string_view label, const std::string& after = {});

// When `read` failed, says so (showTableNotRead) and answers true; false
// for any other answer. What reads records for the person stops at a read
// that failed as it stops at the end of the records, and says it through
// here, so that a list or a day read in part is never taken, unsaid, for
// the whole. Call it right after the read, while its error is the
// thread's: a later read may replace it.
bool toldIfFailed(rt::Step read, std::string_view label, const std::string& after = {});
bool toldIfFailed(rt::Fetch read, std::string_view label, const std::string& after = {});

// Shows the question for the table `label` names, its files held
// elsewhere: true on Reintentar.
bool asksToRetryHeld(std::string_view label, HeldAccess access = HeldAccess::Read);

// The budget of one reader's (or writer's) waits: again() waits one step
// while the lock-recovery time lasts, then asks; Reintentar gives another
// recovery time (true), Cancelar answers false. One that does not `ask`
// (work that shows no messages) answers false once the time is over.
class HeldRead {
 public:
  explicit HeldRead(std::string label, HeldAccess access = HeldAccess::Read, bool ask = true)
      : label_(std::move(label)), access_(access), ask_(ask), wait_(kLockRecoveryMs) {}
  bool again();

 private:
  std::string label_;
  HeldAccess access_;
  bool ask_;
  LockWait wait_;
};

// Whether a read's answer is a hold of another workstation: a step, a
// count, or the answer to a read of one record.
inline bool isHeld(rt::Step step) { return step == rt::Step::Held; }
inline bool isHeld(const rt::Count& count) { return count.held(); }
inline bool isHeld(int code) { return code == rt::error::FileLocked; }
inline bool isHeld(rt::Fetch fetched) { return fetched == rt::Fetch::Held; }

// Reads (a step of a walk, a count, a record) of the table `label` names
// until the answer is anything but held, waiting out held reads; held only
// when the user gave up.
template <class Reader>
auto readWaitingOut(std::string label, Reader read) -> decltype(read()) {
  HeldRead held(std::move(label));
  for (;;) {
    auto answer = read();
    if (!isHeld(answer) || !held.again()) return answer;
  }
}

// A write into the table `label` names that is one transaction, run whole
// from its begin: `write` begins the transaction, reads and writes, commits,
// and answers 0 or the runtime's error with the transaction rolled back (a
// wait never happens inside an open transaction, whose lock would keep the
// other workstation from finishing). A hold of another workstation met at
// any step (the begin, a read, a write, the commit) is waited out as a read
// is, and the write run again from its begin, reading afresh what it
// depends on; past the lock-recovery time the user is asked, Reintentar
// running it again. FileLocked only when the user gave up, or, for work that
// does not `ask` (no window to ask in), once the time is over.
template <class Write>
int writeWaitingOut(std::string label, Write write, HeldAccess access = HeldAccess::Write,
                    bool ask = true) {
  HeldRead held(std::move(label), access, ask);
  for (;;) {
    const int answer = write();
    if (!isHeld(answer) || !held.again()) return answer;
  }
}

// The same for a write whose steps all lie in one transaction: begins it,
// runs `body` (0, or the runtime's error of the step that failed), commits,
// and rolls back whatever failed, its error left on the thread for the
// message that tells it.
int transactionWaitingOut(std::string label, const std::function<int()>& body,
                          HeldAccess access = HeldAccess::Write, bool ask = true);

// Steps a walk of the table `label` names, held steps waited out likewise.
template <class Stepper>
rt::Step stepWaitingOut(std::string label, Stepper step) {
  return readWaitingOut(std::move(label), step);
}

// A short walk of the table `label` names, read whole from its beginning:
// `start` sets the walk at its beginning and drops what `take` gathered,
// `step` reads its next record, `take` takes it (false: the walk stops
// there). A held step is waited out as a read is, and then the walk starts
// again from its beginning: it let go of the file while it waited, and a
// save of another workstation may have moved a record across its place,
// which a seek from its last key would give twice or never. Answers the
// step that ended it: Record when `take` stopped it, End, Held only when
// the user gave up, or Failed.
template <class Start, class Stepper, class Take>
rt::Step walkWaitingOut(std::string label, Start start, Stepper step, Take take) {
  HeldRead held(std::move(label));
  for (;;) {
    start();
    rt::Step read = rt::Step::End;
    while ((read = step()) == rt::Step::Record) {
      if (!take()) return read;
    }
    if (!isHeld(read) || !held.again()) return read;
  }
}

// The same for a walk of `table` in its own order.
template <class Start, class Take>
rt::Step walkWaitingOut(rt::Table& table, Start start, Take take) {
  return walkWaitingOut(
      table.def().label, start, [&table] { return table.next(); }, take);
}

// Counts the records of the table `label` names, held counts waited out
// likewise: Held only when the user gave up.
template <class Counter>
rt::Count countWaitingOut(std::string label, Counter count) {
  return readWaitingOut(std::move(label), count);
}

// The table's next record in its walk, a held read waited out likewise.
rt::Step nextWaitingOut(rt::Table& table);

// The table's record whose `key` values the buffer holds, a held read waited
// out likewise: Held only when the user gave up, never Absent for a record
// another workstation held.
rt::Fetch fetchWaitingOut(rt::Table& table, int key);
// The table's record at `position` (a list's row), likewise.
rt::Fetch fetchPositionWaitingOut(rt::Table& table, std::int64_t position);

// Whether the table may hold records: a held count is waited out (and asked
// about); one the user gave up on, or that cannot be read, counts as holding
// records, never as an empty table.
bool mayHoldRecords(rt::Table& table);

}  // namespace core
