#pragma once
// What the killed-write matrix makes of a case, against the copies of the
// files taken at the write's last commit and after a clean finish of it:
// what a start found (the matrix program's "start": refused, or every row
// of every file), whether that is a side of the write the files may be on,
// and whether a repair's line names or counts every row it left different.
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/data/tests/helpers/program_run.h"

namespace rt::testing {

// A row of a table of a file, by its rowid.
struct RowKey {
  std::string file, table;
  std::int64_t id = 0;
  auto operator<=>(const RowKey&) const = default;
};
using Rows = std::map<RowKey, std::string>;  // a hash of its values

struct StartSeen {
  std::string failure;  // how the program failed; empty when it ran to its end
  bool opened = false;
  int refusedWith = 0;
  std::string said;                           // the refusal
  std::map<std::string, std::string> checks;  // each file's integrity check
  Rows rows;
  std::vector<std::string> unread;  // tables it could not read
  std::vector<std::string> left;    // journals and super-journals still in the folder
  int spoiled = 0;                  // reads that met the failing stretch
};
StartSeen readStart(const ProgramRun& run);

struct Copies {
  Rows lastCommit, finished;
  // The write had committed (its super-journal gone): its finish is the
  // files' right side; else the last commit is.
  bool committed = false;
};

struct Verdict {
  std::string name;  // "last commit", "refused as damaged", "half done", ...
  bool sound = false;
  std::string detail;  // what differs or was said, for a failing case
};

// A start's: every file on the write's right side, or the damaged journal
// refused by name (as damage, or as a disk error for a read the disk
// failed) with nothing in the folder changed (`changed`: the files that
// did change). A committed write's journal is refused only when the damage
// reached what tells it committed (`commitUnproven`): else it is stale, and
// the files stay as the finished write. Anything else is a fault.
Verdict startVerdict(const StartSeen& seen, const std::vector<std::string>& changed,
                     const std::string& journal, bool diskFailure, const Copies& copies,
                     bool commitUnproven = true);

// A repair's of `file`, run where a start refused its journal, then a start
// after it (`after`): a journal the disk could not read leaves everything
// as it was (exit 2); a damaged one is repaired with every row that
// differs from the right side named in the line or counted (unreadable or
// set aside), every count agreeing with the rows, and every other file on
// the right side unless the line names it; a refusal changes nothing.
Verdict repairVerdict(const ProgramRun& repair, const std::vector<std::string>& changed,
                      const StartSeen& after, const std::string& file, bool diskFailure,
                      const Copies& copies);

}  // namespace rt::testing
