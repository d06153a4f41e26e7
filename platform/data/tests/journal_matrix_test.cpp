// The killed-write matrix: a write over the three data files (one plain, two
// sealed; a table whose notes run over several pages; small pages, so each
// journal stays near 300 KB) killed at a chosen point, each of its journals
// then damaged one way at a time: a 512-byte sector zeroed, the journal cut
// at a 512-byte boundary, a byte flipped, or the disk failing the reads of
// a sector or answering them short (the journal on disk whole). Each case
// is judged against copies of the files taken at the write's last commit
// and after a clean finish of it:
// - the start (the program's open of the folder) leaves every file on the
//   write's right side (the last commit, or the finished write once it had
//   committed), or refuses the journal by name, as damaged or, for a read
//   the disk failed, as unreadable, with nothing in the folder changed;
// - the repair (datfix itself for the plain file; the same repair through
//   the matrix program for the sealed ones, whose test keys datfix does
//   not know, and for a disk that fails a read) of a refused journal leaves
//   a journal the disk could not read as it is (exit 2), and otherwise
//   names in its line every row that differs from the right side, counts
//   every row gone, says counts that agree with the rows, and leaves the
//   other files on the right side; on a disk too full to finish it changes
//   nothing.
//
// Each fixture (the kill point) is a test of its own, built once. Every run
// judges the damages aimed at the journal's structure (sector 0, every
// header and its tags, the place that records how far the counted segments
// reach, each segment's first and last record, the super-journal record
// and what lies beside it) and about 200 damages drawn at random over the
// four fixtures (VARNETA_TEST_SEED repeats a draw; the seed is printed),
// about 20 of them then repaired, and a few repairs on a full disk (as
// root). Under the sanitizers, where each program of a case costs ten times
// as much, the structural damages alone, of the kill point whose journals
// hold every kind of part (several segments, the super-journal record), in
// the plain journal and one sealed one (the other is written by the same
// code).
// VARNETA_JOURNAL_MATRIX=1 runs the whole matrix instead: every sector of
// every journal damaged every way (a byte of each flipped), every refused
// case repaired, in parallel (VARNETA_JOBS programs at once, else one per
// core); each run prints its counts per verdict and per damage, and every
// failing case with what differed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/safe_file.h"
#include "platform/base/testing/disk_filler.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/maintenance.h"
#include "platform/data/tests/helpers/journal_layout.h"
#include "platform/data/tests/helpers/journal_mutation.h"
#include "platform/data/tests/helpers/matrix_tables.h"
#include "platform/data/tests/helpers/matrix_verdict.h"
#include "platform/data/tests/helpers/program_run.h"

namespace rt {
namespace {

namespace fs = std::filesystem;
using namespace rt::testing;

#if defined(VARNETA_SANITIZE) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr int kSampledCases = 200;
constexpr int kRepairedCases = 20;
constexpr int kFullDisks = 3;  // per fixture

bool wholeMatrix() {
  const char* asked = std::getenv("VARNETA_JOURNAL_MATRIX");
  return asked && std::string(asked) == "1";
}

int jobs() {
  const char* asked = std::getenv("VARNETA_JOBS");
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (asked && std::atoi(asked) > 0) return std::atoi(asked);
  return wholeMatrix() ? cores : std::min(4, cores);
}

unsigned seedOfThisRun() {
  const char* asked = std::getenv("VARNETA_TEST_SEED");
  static const unsigned seed = asked && *asked
                                   ? static_cast<unsigned>(std::strtoul(asked, nullptr, 10))
                                   : std::random_device{}();
  return seed;
}

struct KillPoint {
  const char* name;
  bool sanitized;  // run under the sanitizers too
  int cacheKiB;    // a small cache spills the write into the files a segment at a time
  // Where the write is killed: "before" or "after" its commit deletes the
  // super-journal; empty: at its last sync before its commit.
  const char* stop;
};
const KillPoint kKillPoints[] = {
    {"OneSegmentAtItsCommit", false, 100000, "before"},
    {"SeveralSegmentsInTheWrite", false, 128, ""},
    {"SeveralSegmentsAtItsCommit", true, 128, "before"},
    {"SeveralSegmentsCommitted", false, 128, "after"},
};
constexpr int kKillPointCount = static_cast<int>(std::size(kKillPoints));

std::string journalOf(int file) { return crash::files()[file]->fileName + "-journal"; }

// The files of a folder by name.
using Files = std::map<std::string, std::string>;

Files folderBytes(const fs::path& folder) {
  Files out;
  for (const auto& entry : fs::directory_iterator(folder))
    out[entry.path().filename().string()] = readWholeFile(entry.path()).value_or("(unread)");
  return out;
}

// The files a run changed: "Varneta.dat", "+Varneta.dat.dañado" (made),
// "-Varneta.dat-journal" (gone).
std::vector<std::string> changedBetween(const Files& before, const Files& after) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : after) {
    const auto was = before.find(name);
    if (was == before.end()) {
      out.push_back("+" + name);
    } else if (was->second != bytes) {
      out.push_back(name);
    }
  }
  for (const auto& [name, bytes] : before) {
    if (!after.count(name)) out.push_back("-" + name);
  }
  return out;
}

void copyFolder(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

void writeFolder(const fs::path& folder, const Files& files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, bytes] : files) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + (folder / name).string());
  }
}

StartSeen started(const fs::path& folder, const std::vector<std::string>& spoiled = {}) {
  std::vector<std::string> args = {VARNETA_JOURNAL_MATRIX_PROGRAM, folder.string(), "start"};
  args.insert(args.end(), spoiled.begin(), spoiled.end());
  return readStart(runProgram(args));
}

// The files at the write's last commit, made once for every fixture.
const fs::path& lastCommit() {
  static const fs::path folder = [] {
    const fs::path f = freshFolder("matrix-last-commit");
    const ProgramRun fill = runProgram({VARNETA_JOURNAL_MATRIX_PROGRAM, f.string(), "fill"});
    EXPECT_EQ(fill.status, 0) << fill.output;
    return f;
  }();
  return folder;
}

// A write killed at one point, with the copies that judge what follows.
struct Killed {
  fs::path folder;  // the files and journals the kill left
  Files files;      // the same, read
  Copies copies;
  JournalLayout layouts[3];
  fs::path structures[3];  // each file's description, for its repair
};

void killWrite(const KillPoint& point, Killed& out) {
  const fs::path finished = freshFolder("matrix-finished");
  copyFolder(lastCommit(), finished);
  const std::string cache = std::to_string(point.cacheKiB);
  const ProgramRun clean =
      runProgram({VARNETA_JOURNAL_MATRIX_PROGRAM, finished.string(), "write", cache});
  ASSERT_EQ(clean.status, 0) << clean.output;
  const int syncs = std::atoi(clean.output.substr(clean.output.find("syncs ") + 6).c_str());
  std::vector<std::string> stop = {point.stop};
  if (stop[0].empty()) {
    ASSERT_GT(syncs, 8) << "the write never spilled into its files";
    stop = {"sync", std::to_string(syncs)};
  }
  out.folder = freshFolder("matrix-killed");
  copyFolder(lastCommit(), out.folder);
  std::vector<std::string> args = {VARNETA_JOURNAL_MATRIX_PROGRAM, out.folder.string(), "write",
                                   cache};
  args.insert(args.end(), stop.begin(), stop.end());
  const ProgramRun killed = runProgram(args);
  ASSERT_EQ(killed.status, -SIGKILL) << killed.output;
  out.copies.committed = std::string(point.stop) == "after";
  for (const auto& [from, rows] : {std::pair{lastCommit(), &out.copies.lastCommit},
                                   std::pair{finished, &out.copies.finished}}) {
    const fs::path copy = freshFolder("matrix-copy");
    copyFolder(from, copy);
    const StartSeen seen = started(copy);
    ASSERT_TRUE(seen.opened) << seen.failure << seen.said;
    *rows = seen.rows;
  }
  out.files = folderBytes(out.folder);
  for (int file = 0; file < 3; ++file) {
    out.layouts[file] = journalLayout(out.folder, *crash::files()[file]);
    ASSERT_GT(out.layouts[file].size, 0) << journalOf(file) << " cannot be read";
    out.structures[file] = out.folder.parent_path() / ("matrix-" + std::to_string(file) + ".tpe");
    ASSERT_EQ(
        writeStructureFile(*crash::files()[file], matrix::tablesOf(file), out.structures[file]), 0);
  }
}

struct Case {
  int file = 0;  // whose journal is damaged
  Mutation mutation;
  bool drawn = false;  // at random, not aimed at a part
  std::string text() const { return journalOf(file) + ", " + mutation.text(); }
};

// Writes the case's folder, its journal damaged; the files as written.
Files damagedCopy(const Killed& killed, const Case& c, const fs::path& folder) {
  Files files = killed.files;
  std::string& journal = files.at(journalOf(c.file));
  journal = damaged(std::move(journal), c.mutation);
  writeFolder(folder, files);
  return files;
}

struct Outcome {
  Verdict start;
  bool journalKept = false;  // refused with nothing changed: a case to repair
  int spoiled = 0;           // reads that met the failing disk
  bool repaired = false;
  Verdict repair;
};

// What the start makes of the case, in `folder`.
void startCase(const Killed& killed, const Case& c, const fs::path& folder, Outcome& out) {
  const Files before = damagedCopy(killed, c, folder);
  const StartSeen seen = started(folder, spoiledReads(journalOf(c.file), c.mutation));
  const std::vector<std::string> changed = changedBetween(before, folderBytes(folder));
  out.spoiled = seen.spoiled;
  out.start = startVerdict(seen, changed, journalOf(c.file), diskFailure(c.mutation.damage),
                           killed.copies, reachesSuperRecord(killed.layouts[c.file], c.mutation));
  // A journal cut to nothing is what SQLite leaves between opening a journal
  // and writing its first header, and what a power cut leaves of one whose
  // header was not yet synced while another file's journal names the same
  // write: it cannot be told from a journal never written, which the
  // README says.
  if (c.mutation.damage == Damage::Cut && c.mutation.at == 0 && !out.start.sound &&
      seen.failure.empty())
    out.start = {"emptied, as one never written (a known limit)", true, out.start.detail};
  // Whoever the start blamed, the journal is there for the repair.
  out.journalKept = seen.failure.empty() && !seen.opened && changed.empty();
}

// datfix on the plain file of a case, run in its folder (it takes a name
// beginning with '/' for a switch).
ProgramRun datfix(const Killed& killed, const fs::path& folder) {
  return runProgram({VARNETA_DATFIX_BINARY, crash::mainFile().fileName,
                     "/E:" + killed.structures[0].string(), "/A"},
                    folder.string());
}

// The repair of the file whose journal the case damaged, as a refused start
// leaves the folder: datfix itself for the plain file, else the same repair
// through the matrix program (with the failing disk when the case has
// one). Then what the next start finds.
void repairCase(const Killed& killed, const Case& c, const fs::path& folder, Outcome& out) {
  const Files before = damagedCopy(killed, c, folder);
  const std::string name = crash::files()[c.file]->fileName;
  const std::vector<std::string> spoiled = spoiledReads(journalOf(c.file), c.mutation);
  ProgramRun repair;
  if (c.file == 0 && spoiled.empty()) {
    repair = datfix(killed, folder);
  } else {
    std::vector<std::string> args = {VARNETA_JOURNAL_MATRIX_PROGRAM, folder.string(), "repair",
                                     name, killed.structures[c.file].string()};
    args.insert(args.end(), spoiled.begin(), spoiled.end());
    repair = runProgram(args);
  }
  const std::vector<std::string> changed = changedBetween(before, folderBytes(folder));
  const bool repaired = repair.status == 0 || repair.status == 7;
  out.repaired = true;
  out.repair = repairVerdict(repair, changed, repaired ? started(folder) : StartSeen{}, name,
                             diskFailure(c.mutation.damage), killed.copies);
}

// Runs `work` on each of `which`, `jobs()` at a time, each in a folder of
// its own.
template <typename Work>
void inParallel(const std::vector<std::size_t>& which, Work work) {
  const fs::path folders = freshFolder("matrix-cases");
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs(); ++j) {
    workers.emplace_back([&] {
      for (std::size_t n; (n = next++) < which.size();) {
        const fs::path folder = folders / ("case-" + std::to_string(which[n]));
        work(which[n], folder);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
      }
    });
  }
  for (std::thread& w : workers) w.join();
}

std::vector<Outcome> runCases(const Killed& killed, const std::vector<Case>& cases,
                              std::mt19937& random) {
  std::vector<Outcome> outcomes(cases.size());
  std::vector<std::size_t> all(cases.size());
  std::iota(all.begin(), all.end(), 0);
  inParallel(all, [&](std::size_t i, const fs::path& folder) {
    try {
      startCase(killed, cases[i], folder, outcomes[i]);
    } catch (const std::exception& e) {
      outcomes[i].start = {"the case could not be made", false, e.what()};
    }
  });
  // The repair of every case whose journal the start kept, or of a few of
  // those drawn at random.
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (outcomes[i].journalKept && (wholeMatrix() || cases[i].drawn)) kept.push_back(i);
  }
  if (!wholeMatrix()) {
    std::shuffle(kept.begin(), kept.end(), random);
    kept.resize(std::min<std::size_t>(kept.size(), kRepairedCases / kKillPointCount));
  }
  inParallel(kept, [&](std::size_t i, const fs::path& folder) {
    try {
      repairCase(killed, cases[i], folder, outcomes[i]);
    } catch (const std::exception& e) {
      outcomes[i].repaired = true;
      outcomes[i].repair = {"the repair could not be made", false, e.what()};
    }
  });
  return outcomes;
}

// The damages of one fixture: the structural ones, then its share of those
// drawn at random (their part named by where they fell), or every one.
std::vector<Case> casesOf(const Killed& killed, std::mt19937& random) {
  std::vector<Case> cases;
  for (int file = 0; file < (kSanitized ? 2 : 3); ++file) {
    for (const Mutation& m : structuralMutations(killed.layouts[file])) cases.push_back({file, m});
    if (wholeMatrix()) {
      for (const Mutation& m : everyMutation(killed.layouts[file], random))
        cases.push_back({file, m, true});
    }
  }
  if (kSanitized || wholeMatrix()) return cases;
  for (int i = 0; i < kSampledCases / kKillPointCount; ++i) {
    const int file = static_cast<int>(random() % 3);
    cases.push_back({file, sampledMutations(killed.layouts[file], 1, random).front(), true});
  }
  return cases;
}

// A repair on a full disk: datfix on the plain file of a case whose
// journal the start kept, with so little room left that it stops at one of
// its writes, drawn at random up to what it writes in all. It says it
// could not write and leaves every file as it was, or it finishes as on an
// ample disk.
struct FullDisk {
  std::string text;
  Verdict verdict;
};

std::vector<FullDisk> repairsOnFullDisks(const Killed& killed, const std::vector<Case>& cases,
                                         const std::vector<Outcome>& outcomes,
                                         std::mt19937& random) {
  std::vector<std::size_t> plain;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].file == 0 && !diskFailure(cases[i].mutation.damage) && outcomes[i].journalKept)
      plain.push_back(i);
  }
  if (plain.empty()) return {};
  const fs::path disk = freshFolder("matrix-full-disk");
  FolderLimit limit(disk, FolderLimit::Tiny, "size=8m");
  if (!limit.active()) return {};
  const fs::path folder = disk / "case";
  const std::int64_t writes =
      2 * static_cast<std::int64_t>(killed.files.at(crash::mainFile().fileName).size()) +
      killed.layouts[0].size;
  std::vector<FullDisk> out;
  for (int n = 0; n < kFullDisks; ++n) {
    const Case& c = cases[plain[random() % plain.size()]];
    const int freeKiB = static_cast<int>(random() % (writes / 1024 + 1));
    const Files before = damagedCopy(killed, c, folder);
    ProgramRun repair;
    {
      DiskFiller filler(disk, freeKiB);
      repair = datfix(killed, folder);
    }
    const std::vector<std::string> changed = changedBetween(before, folderBytes(folder));
    const bool repaired = repair.status == 0 || repair.status == 7;
    out.push_back({c.text() + ", " + std::to_string(freeKiB) + " KiB free, exit " +
                       std::to_string(repair.status),
                   repairVerdict(repair, changed, repaired ? started(folder) : StartSeen{},
                                 crash::mainFile().fileName, false, killed.copies)});
  }
  return out;
}

// Counts per verdict and damage, then every failing case.
std::string summary(const std::vector<Case>& cases, const std::vector<Outcome>& outcomes,
                    const std::vector<FullDisk>& fullDisks) {
  std::map<std::string, std::map<Damage, int>> starts, repairs;
  std::string failing;
  const auto mark = [](const Verdict& v) { return (v.sound ? "  " : "! ") + v.name; };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Outcome& o = outcomes[i];
    const Damage d = cases[i].mutation.damage;
    ++starts[mark(o.start)][d];
    if (o.repaired) ++repairs[mark(o.repair)][d];
    const std::string lead = "  [" + std::to_string(i) + "] " + cases[i].text() + ": ";
    if (!o.start.sound) failing += lead + o.start.name + ": " + o.start.detail + "\n";
    if (o.repaired && !o.repair.sound)
      failing += lead + "repair: " + o.repair.name + ": " + o.repair.detail + "\n";
  }
  const auto table = [](const char* title, const auto& counts) {
    std::string out = std::string(title);
    for (int d = 0; d < kDamages; ++d)
      out += std::string(" | ") + damageName(static_cast<Damage>(d));
    out += "\n";
    for (const auto& [verdict, byDamage] : counts) {
      out += "  " + verdict;
      for (int d = 0; d < kDamages; ++d) {
        const auto n = byDamage.find(static_cast<Damage>(d));
        out += " | " + std::to_string(n == byDamage.end() ? 0 : n->second);
      }
      out += "\n";
    }
    return out;
  };
  std::string out = table("start", starts) + (repairs.empty() ? "" : table("repair", repairs));
  for (const FullDisk& f : fullDisks) {
    out += "full disk: " + f.text + ": " + mark(f.verdict) + "\n";
    if (!f.verdict.sound) failing += "  full disk: " + f.text + ": " + f.verdict.detail + "\n";
  }
  return out + (failing.empty() ? "" : "failing cases (! above):\n" + failing);
}

class KilledWrite : public ::testing::TestWithParam<int> {};

TEST_P(KilledWrite, EveryDamagedJournalLeavesTheFilesOnOneSideOrIsRefusedAndRepairedAsItSays) {
  const KillPoint& point = kKillPoints[GetParam()];
  if (kSanitized && !point.sanitized)
    GTEST_SKIP() << "another kill point runs under the sanitizers";
  const auto began = std::chrono::steady_clock::now();
  std::cout << "VARNETA_TEST_SEED=" << seedOfThisRun() << std::endl;
  RecordProperty("seed", std::to_string(seedOfThisRun()));
  std::mt19937 random(seedOfThisRun() + static_cast<unsigned>(GetParam()));
  Killed killed;
  ASSERT_NO_FATAL_FAILURE(killWrite(point, killed));

  // The journals as the kill left them: the start takes the files to the
  // write's right side.
  const fs::path untouched = freshFolder("matrix-untouched");
  copyFolder(killed.folder, untouched);
  const Verdict asLeft = startVerdict(started(untouched), {}, journalOf(0), false, killed.copies);
  ASSERT_TRUE(asLeft.sound) << asLeft.name << ": " << asLeft.detail;

  const std::vector<Case> cases = casesOf(killed, random);
  const std::vector<Outcome> outcomes = runCases(killed, cases, random);
  const std::vector<FullDisk> fullDisks = kSanitized || wholeMatrix() || ::geteuid() != 0
                                              ? std::vector<FullDisk>{}
                                              : repairsOnFullDisks(killed, cases, outcomes, random);
  int failing = 0, failedFirstSectors = 0, metFirstSectors = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    failing += !outcomes[i].start.sound || (outcomes[i].repaired && !outcomes[i].repair.sound);
    // Every judge reads sector 0: the failing disk must have been met there.
    // (Those aimed at the structure: a draw may fail sector 0 once more.)
    if (cases[i].mutation.damage == Damage::ReadFails && cases[i].mutation.at == 0 &&
        !cases[i].drawn) {
      ++failedFirstSectors;
      metFirstSectors += outcomes[i].spoiled > 0 ? 1 : 0;
    }
  }
  for (const FullDisk& f : fullDisks) failing += f.verdict.sound ? 0 : 1;
  EXPECT_EQ(failedFirstSectors, kSanitized ? 2 : 3);
  EXPECT_EQ(metFirstSectors, failedFirstSectors) << "the failing disk was never read";

  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began)
          .count();
  std::cout << "killed-write matrix, " << point.name << ": " << cases.size() << " cases in "
            << seconds << " s, " << jobs() << " at a time\n";
  for (int file = 0; file < 3; ++file) {
    const JournalLayout& j = killed.layouts[file];
    std::cout << "  " << journalOf(file) << ": " << j.size << " bytes, " << j.segments.size()
              << " segments, " << (j.superRecord < 0 ? "no " : "a ") << "super-journal record\n";
  }
  std::cout << summary(cases, outcomes, fullDisks) << std::flush;
  RecordProperty("cases", static_cast<int>(cases.size()));
  RecordProperty("failing", failing);
  EXPECT_EQ(failing, 0) << "VARNETA_TEST_SEED=" << seedOfThisRun() << " repeats the draw";
}

INSTANTIATE_TEST_SUITE_P(JournalMatrix, KilledWrite, ::testing::Range(0, kKillPointCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(kKillPoints[info.param].name);
                         });

}  // namespace
}  // namespace rt
