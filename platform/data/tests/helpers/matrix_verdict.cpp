/*
 * Turns what the matrix program printed into a verdict on one case, measured against two copies of
 * every file's rows: as at the write's last commit and as after a clean finish. `readStart` parses
 * a start's output lines into a `StartSeen`, which `startVerdict` and `repairVerdict` then judge.
 * Both compare row sets file by file through `differences`, keyed by file, table and rowid with a
 * hash of the values. A repair's first output line is parsed by `readRepairLine` into the rows it
 * names and the counts it gives. Those are checked against the rows a following start found.
 */
#include "platform/data/tests/helpers/matrix_verdict.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "platform/base/cp1252.h"
#include "platform/repair/outcome_text.h"
#include "platform/repair/repair.h"

namespace rt::testing {
namespace {

// The sentence a start or a repair says of a file (or journal) the disk
// could not read part of.
constexpr const char* kDiskCouldNotRead = "el disco no pudo leer";

// The separator goes only between words, so an empty list gives an empty string and one word comes
// back alone.
std::string joined(const std::vector<std::string>& words, const char* between = ", ") {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// Rows as a repair's line names them, cut short past a few hundred letters.
std::string rowsText(const std::vector<RowKey>& rows) {
  // Capped at 240 characters plus "...", so a repair that names thousands of rows keeps the
  // failure detail readable.
  constexpr std::size_t kShown = 240;
  std::vector<RepairOutcome::Row> named;
  for (const RowKey& k : rows) named.push_back({k.table, k.id});
  const std::string text = namedRows(std::move(named));
  return text.size() > kShown ? text.substr(0, kShown) + "..." : text;
}

// The rows of one file, of the tables `counted` keeps.
Rows rowsOf(const Rows& rows, const std::string& file, bool (*counted)(const std::string&)) {
  // Filters by exact file name and by the `counted` predicate on the table name; the hashes are
  // kept so `differences` can compare values.
  Rows out;
  for (const auto& [key, hash] : rows) {
    if (key.file == file && counted(key.table)) out.emplace(key, hash);
  }
  return out;
}
// Used for starts, where SQLite's own tables must match the copies too.
bool everyTable(const std::string&) { return true; }
// After a repair: not SQLite's own tables (the numbering is kept past each
// table's highest row, whatever it was), nor the table of the rows set aside
// (counted on their own).
constexpr const char* kAsideTable = "_varneta_apartados";
// `rfind(…, 0) == 0` tests for the "sqlite_" prefix.
bool tableOfRows(const std::string& table) {
  return table.rfind("sqlite_", 0) != 0 && table != kAsideTable;
}

struct Differences {
  std::vector<RowKey> changed, added, gone;
  bool none() const { return changed.empty() && added.empty() && gone.empty(); }
  std::string text() const {
    std::vector<std::string> parts;
    if (!changed.empty()) parts.push_back("changed " + rowsText(changed));
    if (!added.empty()) parts.push_back("added " + rowsText(added));
    if (!gone.empty()) parts.push_back("gone " + rowsText(gone));
    return joined(parts, "; ");
  }
};

// Added means in `now` but not in `right`, gone means the reverse, and changed means present in
// both with another hash. For example, now {1:a, 2:b, 4:d} against right {1:a, 2:x, 3:c} gives
// changed 2, added 4, gone 3.
Differences differences(const Rows& now, const Rows& right) {
  Differences d;
  for (const auto& [key, hash] : now) {
    const auto was = right.find(key);
    if (was == right.end()) {
      d.added.push_back(key);
    } else if (was->second != hash) {
      d.changed.push_back(key);
    }
  }
  for (const auto& [key, hash] : right) {
    if (!now.count(key)) d.gone.push_back(key);
  }
  return d;
}

// The files the copies hold rows of.
std::set<std::string> filesOf(const Copies& copies) {
  // Only the last-commit copy's keys are read, so a file whose rows appear only in `finished` is
  // not judged.
  std::set<std::string> out;
  for (const auto& [key, hash] : copies.lastCommit) out.insert(key.file);
  return out;
}

// What a repair's line says: the rows it names (for review), and its counts.
struct RepairLine {
  std::set<std::pair<std::string, std::int64_t>> named;
  std::int64_t recovered = -1, unreadable = 0, setAside = 0;
  bool pagesUncounted = false;  // pages missing or damaged: their rows nobody can count
  // Its list is not whole: pages of the write it could not know of stay as
  // the write left them (a journal cut short of segments it had counted).
  bool othersMayDiffer = false;
};

// The number the line writes just before `words` ("581 registros
// recuperados"); -1 when it writes none.
std::int64_t countBefore(const std::string& line, const std::string& words) {
  // Takes the first occurrence of " words" and walks back over the digits just before that space.
  // For "581 registros recuperados" the match is at 3 and the walk stops at 0, giving 581. With no
  // digit right before it, `from == at` and the result is -1.
  const std::size_t at = line.find(" " + words);
  if (at == std::string::npos) return -1;
  std::size_t from = at;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(line[from - 1]))) --from;
  return from == at ? -1 : std::stoll(line.substr(from, at - from));
}

bool says(const std::string& line, const char* words) {
  return line.find(words) != std::string::npos;
}

RepairLine readRepairLine(const std::string& line) {
  RepairLine out;
  out.recovered = countBefore(line, "registros recuperados");
  // Absent counts become 0 here, while `recovered` keeps -1 so its check can be skipped when the
  // line states none.
  out.unreadable = std::max<std::int64_t>(0, countBefore(line, "ilegibles"));
  out.setAside = std::max<std::int64_t>(0, countBefore(line, "apartados en la tabla"));
  // When pages are missing or damaged, the rows they held cannot be counted, so extra gone rows
  // are excused below.
  out.pagesUncounted = says(line, "página que falta") || says(line, "páginas que faltan") ||
                       says(line, "página dañada") || says(line, "páginas dañadas");
  out.othersMayDiffer = says(line, "otros registros pueden diferir de lo último guardado");
  // "(CONSULTAS 3, 7 a 9, NOTAS 2: revise sus valores)"
  const std::string end = ": revise sus valores)";
  // Each ": revise sus valores)" closes a list that opens at the nearest '(' before it. A list
  // with no '(' before it is skipped. Items are split on commas. A word that does not start with a
  // digit sets the table, which carries on to later items. "7 a 9" expands to 7, 8 and 9, so
  // "(CONSULTAS 3, 7 a 9, NOTAS 2" names CONSULTAS 3, 7, 8, 9 and NOTAS 2.
  for (std::size_t at = line.find(end); at != std::string::npos; at = line.find(end, at + 1)) {
    const std::size_t open = line.rfind('(', at);
    if (open == std::string::npos) continue;
    std::string table;
    std::stringstream items(line.substr(open + 1, at - open - 1));
    for (std::string item; std::getline(items, item, ',');) {
      std::stringstream words(item);
      std::string word;
      std::int64_t first = 0, last = 0;
      words >> word;
      if (!word.empty() && !std::isdigit(static_cast<unsigned char>(word[0]))) {
        table = word;
        words >> word;
      }
      // `atoll` gives 0 for a word that is not a number.
      first = last = std::atoll(word.c_str());
      if (words >> word && word == "a") words >> last;
      for (std::int64_t id = first; id <= last; ++id) out.named.insert({table, id});
    }
  }
  return out;
}

// With no newline, `find` returns npos and the whole text is returned.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// An integrity check's findings, the first of them.
std::string failedCheck(const std::string& file, const std::string& check) {
  // Only the first 160 characters of the findings are kept.
  constexpr std::size_t kShown = 160;
  return file +
         " fails its check: " + (check.size() > kShown ? check.substr(0, kShown) + "..." : check);
}

}  // namespace

// Each line's first word picks its kind, and the rest of the line, with leading spaces dropped, is
// its value. Lines of no known kind gather in `failure`.
StartSeen readStart(const ProgramRun& run) {
  StartSeen seen;
  std::stringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    std::stringstream words(line);
    std::string kind;
    words >> kind;
    std::string rest;
    std::getline(words >> std::ws, rest);
    if (kind == "refused") {
      seen.refusedWith = std::atoi(rest.c_str());
    } else if (kind == "said") {
      // The refusal arrives in CP1252 and is converted so its accented phrases can be matched as
      // UTF-8.
      seen.said = cp1252ToUtf8(rest);
    } else if (kind == "opened") {
      seen.opened = true;
    } else if (kind == "check") {
      const std::size_t space = rest.find(' ');
      // A check line gives the file name, a space, then the findings; with no space the findings
      // are empty, which differs from "ok".
      seen.checks[rest.substr(0, space)] = space == std::string::npos ? "" : rest.substr(space + 1);
    } else if (kind == "row") {
      RowKey key;
      std::string hash;
      std::stringstream(rest) >> key.file >> key.table >> key.id >> hash;
      seen.rows[key] = hash;
    } else if (kind == "unread") {
      seen.unread.push_back(rest);
    } else if (kind == "left") {
      seen.left.push_back(rest);
    } else if (kind == "spoiled") {
      seen.spoiled = std::atoi(rest.c_str());
    } else {
      seen.failure += line + "\n";
    }
  }
  // The gathered lines count as a failure only if the run exited nonzero or neither opened nor
  // refused. Otherwise stray lines are dropped, so a clean run has an empty `failure`.
  if (run.status != 0 || (!seen.opened && seen.refusedWith == 0)) {
    seen.failure =
        (run.status == ProgramRun::kTimedOut ? std::string("timed out")
                                             : "ended with " + std::to_string(run.status)) +
        ": " + seen.failure;
  } else {
    seen.failure.clear();
  }
  return seen;
}

Verdict startVerdict(const StartSeen& seen, const std::vector<std::string>& changed,
                     const std::string& journal, bool diskFailure, const Copies& copies,
                     bool commitUnproven) {
  // The order matters: a run that did not end is judged first, then a refusal, then the rows of an
  // opened start.
  if (!seen.failure.empty()) return {"the start did not end", false, seen.failure};
  const bool unreadable = seen.said.find(kDiskCouldNotRead) != std::string::npos;
  if (!seen.opened) {
    const std::string said = "said \"" + seen.said + "\"";
    // A refusal is sound only if nothing in the folder changed, the refusal names the journal, and
    // it calls a disk failure unreadable and only a disk failure.
    if (!changed.empty()) return {"refused, files changed", false, said + "; " + joined(changed)};
    if (seen.said.find(journal) == std::string::npos)
      return {"refused without naming the journal", false, said};
    if (diskFailure && !unreadable) return {"a disk error refused as damage", false, said};
    if (!diskFailure && unreadable) return {"damage refused as a disk error", false, said};
    // A committed write's journal may be refused only when the damage reached what proves the
    // commit.
    if (copies.committed && !commitUnproven)
      return {"a committed write's journal refused", false, said};
    return {unreadable ? "refused as unreadable" : "refused as damaged", true, ""};
  }
  std::vector<std::string> problems;
  for (const auto& [file, check] : seen.checks) {
    if (check != "ok") problems.push_back(failedCheck(file, check));
  }
  for (const std::string& t : seen.unread) problems.push_back("could not read " + t);
  for (const std::string& name : seen.left) problems.push_back(name + " left");
  // Each file on one side, or on neither.
  std::vector<std::string> sides;
  // Counts the files matching each copy. A file whose rows are equal in both copies counts toward
  // both, and its label says "last commit".
  int last = 0, finished = 0;
  const std::set<std::string> files = filesOf(copies);
  for (const std::string& file : files) {
    const Rows now = rowsOf(seen.rows, file, everyTable);
    const Differences fromLast = differences(now, rowsOf(copies.lastCommit, file, everyTable));
    const Differences fromFinished = differences(now, rowsOf(copies.finished, file, everyTable));
    last += fromLast.none() ? 1 : 0;
    finished += fromFinished.none() ? 1 : 0;
    sides.push_back(file + (fromLast.none()       ? " as the last commit"
                            : fromFinished.none() ? " as the finished write"
                                                  : " as neither (from the last "
                                                    "commit: " +
                                                        fromLast.text() + ")"));
  }
  std::string name;
  bool right = false;
  // Every file must be on one side. All on the last commit is right only for an uncommitted write,
  // and all finished only for a committed one. A mix is "half done" and never sound.
  if (last == static_cast<int>(files.size())) {
    name = copies.committed ? "a committed write undone" : "last commit";
    right = !copies.committed;
  } else if (finished == static_cast<int>(files.size())) {
    name = copies.committed ? "finished write" : "a write never committed kept";
    right = copies.committed;
  } else {
    name = "half done";
  }
  if (right && problems.empty()) return {name, true, ""};
  // The right side with failed checks, unread tables or leftover journals is still unsound, under
  // a name of its own.
  if (right) name = "opened with problems";
  // The per-file sides lead the detail, ahead of the problems.
  problems.insert(problems.begin(), joined(sides, "; "));
  return {name, false, joined(problems, "; ")};
}

Verdict repairVerdict(const ProgramRun& repair, const std::vector<std::string>& changed,
                      const StartSeen& after, const std::string& file, bool diskFailure,
                      const Copies& copies) {
  const std::string line = firstLine(repair.output);
  const std::string said = "exit " + std::to_string(repair.status) + ", said \"" + line + "\"";
  // A negative status means the repair never exited on its own.
  if (repair.status < 0) return {"the repair did not end", false, said};
  // Exits 0 and 7 both count as a repair made.
  const bool repaired = repair.status == 0 || repair.status == 7;
  if (diskFailure) {
    // For a disk failure, the only sound outcome is exit 2 with no file changed; any repair is a
    // fault.
    if (repair.status == 2 && changed.empty()) return {"left as it was", true, ""};
    const char* name = repaired           ? "a disk error repaired as damage"
                       : !changed.empty() ? "a disk error, files changed"
                                          : "a disk error, not said as one";
    return {name, false, said + (changed.empty() ? "" : "; changed " + joined(changed))};
  }
  if (!repaired) {
    if (!changed.empty())
      return {"refused, files changed", false, said + "; changed " + joined(changed)};
    // Exit 2: a journal it cannot read at all (a sealed one whose salt is
    // gone); 5: a disk too full to repair on.
    if (repair.status == 2 || repair.status == 5) return {"refused, nothing changed", true, ""};
    return {"refused the journal the start refused", false, said};
  }
  // The repair is judged by the start that follows it, which must open cleanly.
  if (!after.failure.empty() || !after.opened)
    return {"the start after the repair refused", false,
            said + "; then " + (after.failure.empty() ? after.said : after.failure)};
  // The right side follows `committed`: the finished write if it committed, else the last commit.
  const Rows& right = copies.committed ? copies.finished : copies.lastCommit;
  const RepairLine told = readRepairLine(line);
  std::vector<std::string> problems;
  for (const auto& [f, check] : after.checks) {
    if (check != "ok") problems.push_back(failedCheck(f, check));
  }
  // The repaired file: every row that differs named, every row gone counted.
  const Rows now = rowsOf(after.rows, file, tableOfRows);
  const Differences d = differences(now, rowsOf(right, file, tableOfRows));
  std::vector<RowKey> untold;
  // A changed or added row must be named in the line, unless the line warns that other rows may
  // differ.
  for (const auto* rows : {&d.changed, &d.added}) {
    for (const RowKey& k : *rows) {
      if (!told.named.count({k.table, k.id})) untold.push_back(k);
    }
  }
  if (!untold.empty() && !told.othersMayDiffer)
    problems.push_back("not named: " + rowsText(untold));
  const auto gone = static_cast<std::int64_t>(d.gone.size());
  // Gone rows may be covered by the unreadable and set-aside counts. For example, 5 gone against 3
  // unreadable and 1 set aside is flagged, unless pages were uncounted or others may differ.
  if (gone > told.unreadable + told.setAside && !told.pagesUncounted && !told.othersMayDiffer) {
    problems.push_back(std::to_string(gone) + " gone (" + rowsText(d.gone) + "), " +
                       std::to_string(told.unreadable) + " counted unreadable and " +
                       std::to_string(told.setAside) + " set aside");
  }
  // The reverse check: every named row must still exist in its table in the repaired file.
  std::vector<RowKey> namedAbsent;
  for (const auto& [table, id] : told.named) {
    if (!now.count({file, table, id})) namedAbsent.push_back({file, table, id});
  }
  if (!namedAbsent.empty())
    problems.push_back("named but not in its table: " + rowsText(namedAbsent));
  // `kept` leaves out SQLite's tables and every "_varneta"-prefixed table. `aside` counts only the
  // set-aside table's rows.
  std::int64_t aside = 0, kept = 0;
  for (const auto& [key, hash] : after.rows) {
    if (key.file != file) continue;
    aside += key.table == kAsideTable ? 1 : 0;
    kept += tableOfRows(key.table) && key.table.rfind("_varneta", 0) != 0 ? 1 : 0;
  }
  // Compared only when the line states a recovered count.
  if (told.recovered >= 0 && told.recovered != kept)
    problems.push_back("says " + std::to_string(told.recovered) + " recovered, " +
                       std::to_string(kept) + " rows in its tables");
  // An unstated set-aside count reads as 0, so any rows in the set-aside table fail this check.
  if (told.setAside != aside)
    problems.push_back("says " + std::to_string(told.setAside) + " set aside, " +
                       std::to_string(aside) + " in " + kAsideTable);
  // The other files: on the right side after the next start, unless the
  // line names them as keeping part of the write.
  for (const std::string& other : filesOf(copies)) {
    // A file whose name appears anywhere in the line is skipped, since it may keep part of the
    // write.
    if (other == file || line.find(other) != std::string::npos) continue;
    const Differences o =
        differences(rowsOf(after.rows, other, everyTable), rowsOf(right, other, everyTable));
    if (!o.none()) problems.push_back(other + " off its side, unnamed: " + o.text());
  }
  // Sound results are told apart by whether the repaired file differed at all.
  if (problems.empty()) return {d.none() ? "nothing differs" : "every difference told", true, ""};
  return {"a difference untold", false, said + "; " + joined(problems, "; ")};
}

}  // namespace rt::testing
