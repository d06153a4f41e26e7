// A writer of transactions over the three data files killed with SIGKILL at
// random moments and exactly at the commit point (just before and just
// after the super-journal goes), each time reopened: every transaction is in
// every file or in none, every file opens and passes the integrity check,
// and no super-journal is left. (A journal whose header was never written
// counts nothing: the start removes it.) The same writer's power cuts: its
// writes not yet synced undone after the kill, whole or by sectors, and its
// deletions whose folder was not synced after undone. After each transaction
// over the three files the writer commits to each file alone: none it
// reported done is lost either.
// VARNETA_CRASH_KILLS sets the number of random kills (and a third of it
// at each side of the commit point) for longer runs by hand;
// VARNETA_CRASH_SEED the seed of the random choices (each test prints its
// own), to run them again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/child_process.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/data/crypt_cipher.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/table.h"
#include "platform/data/table_status.h"
#include "platform/data/testing/failing_disk.h"
#include "platform/data/tests/helpers/crash_tables.h"
#include "platform/data/tests/helpers/power_cut.h"
#include "platform/data/uncached_reads.h"
#include "platform/repair/repair.h"

namespace rt {
namespace {

namespace fs = std::filesystem;

std::string bytesOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void putBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A writer running with its output in a pipe.
class Writer {
 public:
  // It ends with the test however that ends (killed by a time limit).
  explicit Writer(std::vector<std::string> args) {
    args.insert(args.begin(), VARNETA_CRASH_WRITER);
    ChildProgram writer;
    writer.arguments = std::move(args);
    writer.output = ChildProgram::Output::kPipe;
    const StartedChild started = startEndingWithThisProcess(writer);
    pid_ = started.pid;
    out_ = started.output;
  }
  ~Writer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  bool started() const { return pid_ > 0; }

  // Reads what the writer printed, waiting up to `ms` (scaled) for it (-1:
  // without limit); false once it has ended, or printed nothing for that long.
  bool readFor(int ms) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, ms < 0 ? -1 : testing::scaledMs(std::chrono::milliseconds(ms))) <= 0)
      return false;
    char chunk[4096];
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    text_.append(chunk, n);
    return true;
  }
  // Whether it ended (its output closed) before being killed.
  bool ended() const { return ended_; }
  bool committedAny() const { return text_.find('\n') != std::string::npos; }

  // Kills it (unless it is gone already) and reads the rest; the signal that
  // ended it.
  int killAndReap() {
    kill(pid_, SIGKILL);
    while (readFor(-1)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
  }
  // The last transaction it reported committed (0 for none) and any other
  // line; the last whose commits of each file alone it reported done.
  long long lastCommitted(std::string& other, long long* confirmed = nullptr) const {
    long long last = 0;
    std::size_t at = 0;
    for (std::size_t end; (end = text_.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text_.substr(at, end - at);
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        last = std::stoll(line);
      } else if (line.size() > 1 && line[0] == 'c' &&
                 std::isdigit(static_cast<unsigned char>(line[1]))) {
        if (confirmed) *confirmed = std::max(*confirmed, std::stoll(line.substr(1)));
      } else {
        other += line;
      }
    }
    return last;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string text_;
  bool ended_ = false;
};

// Each file's movements, as code and text.
using Rows = std::vector<std::pair<std::int64_t, std::string>>;

Rows rowsOf(Table& t) {
  Rows rows;
  t.setToStart(0);
  while (t.next() == rt::Step::Record) {
    rows.emplace_back(fieldNumber(t.def().fields[0], t.record()),
                      std::string(clip(fieldText(t.def().fields[1], t.record()))));
  }
  return rows;
}

// Opens the folder as the program does after a crash and checks it; returns
// the last transaction stored. Every commit of one file alone the writer
// reported done up to `confirmed` is in its file.
long long checkFolder(const fs::path& folder, long long confirmed = 0) {
  const int opened = openDatabase(folder, crash::files());
  EXPECT_EQ(opened, 0) << refusedDataFile();
  if (opened != 0) return -1;
  std::vector<Rows> rows;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dataFileError(*crash::files()[i]), 0) << crash::files()[i]->fileName << " left out";
    Table& t = table(crash::movements(i));
    EXPECT_EQ(t.open(), 0) << crash::files()[i]->fileName;
    rows.push_back(rowsOf(t));
    EXPECT_EQ(integrityCheck(*crash::files()[i]), "ok") << crash::files()[i]->fileName;
    Table& c = table(crash::confirmations(i));
    EXPECT_EQ(c.open(), 0) << crash::files()[i]->fileName;
    const Rows done = rowsOf(c);
    EXPECT_GE(done.empty() ? 0 : done.back().first, confirmed)
        << "a commit of " << crash::files()[i]->fileName << " alone was lost";
    c.close();
  }
  EXPECT_EQ(rows[1], rows[0]) << "the clinical file and the main file differ";
  EXPECT_EQ(rows[2], rows[0]) << "the agenda file and the main file differ";
  for (int i = 0; i < 3; ++i) table(crash::movements(i)).close();
  closeDatabase();
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find("-mj"), std::string::npos) << "super-journal left: " << name;
  }
  return rows[0].empty() ? 0 : rows[0].back().first;
}

// Kills the writer (unless it is gone already) and checks the folder it
// left: no transaction it reported committed is lost, and at most the one it
// was committing is kept besides. Returns the last transaction stored.
long long killAndCheck(Writer& writer, const fs::path& folder, long long stored) {
  EXPECT_EQ(writer.killAndReap(), SIGKILL);
  std::string other;
  long long confirmed = 0;
  const long long acknowledged = std::max(stored, writer.lastCommitted(other, &confirmed));
  EXPECT_EQ(other, "");
  stored = checkFolder(folder, confirmed);
  EXPECT_GE(stored, acknowledged) << "a committed transaction was lost";
  EXPECT_LE(stored, acknowledged + 1);
  return stored;
}

int killsAsked() {
  const char* asked = std::getenv("VARNETA_CRASH_KILLS");
  return asked && std::atoi(asked) > 0 ? std::atoi(asked) : 6;
}

// The seed of a test's random choices: VARNETA_CRASH_SEED when set, to
// replay a run, else a fresh one; printed either way. (A kill's moment
// depends on the machine as well; a power cut's choice of sectors replays.)
unsigned seedOfThisRun() {
  const char* asked = std::getenv("VARNETA_CRASH_SEED");
  const unsigned seed = asked && *asked ? static_cast<unsigned>(std::strtoul(asked, nullptr, 10))
                                        : std::random_device{}();
  std::cout << "VARNETA_CRASH_SEED=" << seed << std::endl;
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

fs::path freshFolder(const std::string& name) {
  const fs::path folder = fs::current_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(CrashTest, AWriterKilledAtRandomLeavesEveryTransactionInEveryFileOrInNone) {
  const fs::path folder = freshFolder("crash-random");
  std::mt19937 random(seedOfThisRun());
  const int kills = killsAsked();
  long long stored = 0;
  for (int k = 0; k < kills && !HasFailure(); ++k) {
    SCOPED_TRACE("kill " + std::to_string(k + 1));
    Writer writer({folder.string()});
    ASSERT_TRUE(writer.started());
    // Once it commits, anywhere in the next transactions.
    while (!writer.committedAny() && writer.readFor(10000)) {
    }
    ASSERT_TRUE(writer.committedAny()) << "the writer did not commit";
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    stored = killAndCheck(writer, folder, stored);
  }
  RecordProperty("kills", kills);
}

TEST(CrashTest, AWriterKilledAtTheCommitPointLeavesTheWholeTransactionOnOneSide) {
  const fs::path folder = freshFolder("crash-commit-point");
  std::mt19937 random(seedOfThisRun());
  const int kills = std::max(2, killsAsked() / 3);
  long long stored = 0;
  for (const bool before : {true, false}) {
    for (int k = 0; k < kills && !HasFailure(); ++k) {
      SCOPED_TRACE(std::string(before ? "before" : "after") + " the super-journal goes, kill " +
                   std::to_string(k + 1));
      const int at = 1 + static_cast<int>(random() % 4);
      Writer writer({folder.string(), before ? "before" : "after", std::to_string(at)});
      ASSERT_TRUE(writer.started());
      while (writer.readFor(10000)) {
      }
      ASSERT_TRUE(writer.ended()) << "the writer never reached the commit point";
      EXPECT_EQ(writer.killAndReap(), SIGKILL) << "it died by itself at the commit point";
      std::string other;
      long long confirmed = 0;
      const long long acknowledged = std::max(stored, writer.lastCommitted(other, &confirmed));
      EXPECT_EQ(other, "");
      // The transaction being committed: kept once the super-journal is gone,
      // rolled back in every file before.
      stored = checkFolder(folder, confirmed);
      EXPECT_EQ(stored, acknowledged + (before ? 0 : 1));
    }
  }
}

// A writer killed at each of its first syncs of a journal or a sealed file,
// one run after another on the same folder: a journal caught at any point of
// its writes is either no hot journal or passes its tags whole, so every
// start opens, and finds every transaction in every file or in none.
TEST(CrashTest, AWriterKilledAtEachSyncLeavesJournalsThatPassTheirTags) {
  const fs::path folder = freshFolder("crash-each-sync");
  long long stored = 0;
  for (int n = 1; n <= 30 && !HasFailure(); ++n) {
    SCOPED_TRACE("killed at sync " + std::to_string(n));
    Writer writer({folder.string(), "sync", std::to_string(n)});
    ASSERT_TRUE(writer.started());
    while (writer.readFor(10000)) {
    }
    ASSERT_TRUE(writer.ended()) << "the writer never reached the sync";
    stored = killAndCheck(writer, folder, stored);
  }
}

int powerCutsAsked() {
  const char* asked = std::getenv("VARNETA_POWER_CUTS");
  return asked && std::atoi(asked) > 0 ? std::atoi(asked) : 20;
}

// Power cuts while a writer commits transactions over the three files (one
// plain, two sealed), made as SQLite's own crash tests make them: the writer
// killed at a random moment, then every write it had not synced undone,
// whole or a random half of its sectors, and every deletion its folder was
// not synced after undone (the journal back as it was last synced). Each
// start after opens every file whole with nothing said (no journal taken
// for damaged): every file passes its integrity check, every transaction is
// in every file or in none, and none the writer reported committed (nor any
// commit to one file alone) is lost. VARNETA_POWER_CUTS sets the
// number of cuts of each kind for longer runs by hand.
TEST(CrashTest, APowerCutAtAnyMomentLeavesEveryFileWholeWithNothingSaid) {
  std::mt19937 random(seedOfThisRun());
  const int cuts = powerCutsAsked();
  const fs::path log = fs::current_path() / "power-cut.log";
  for (const power_cut::Loss loss : {power_cut::Loss::WholeWrites, power_cut::Loss::Sectors}) {
    const bool sectors = loss == power_cut::Loss::Sectors;
    const fs::path folder = freshFolder(sectors ? "power-cut-sectors" : "power-cut-writes");
    long long stored = 0;
    int withLoss = 0;
    power_cut::Undone total;
    for (int k = 0; k < cuts && !HasFailure(); ++k) {
      SCOPED_TRACE(std::string(sectors ? "sectors" : "whole writes") + " undone, cut " +
                   std::to_string(k + 1));
      Writer writer({folder.string(), "cut", log.string()});
      ASSERT_TRUE(writer.started());
      while (!writer.committedAny() && writer.readFor(10000)) {
      }
      ASSERT_TRUE(writer.committedAny()) << "the writer did not commit";
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      EXPECT_EQ(writer.killAndReap(), SIGKILL);
      std::string other;
      long long confirmed = 0;
      const long long acknowledged = std::max(stored, writer.lastCommitted(other, &confirmed));
      EXPECT_EQ(other, "");
      const power_cut::Undone undone = power_cut::cut(log, loss, random);
      withLoss += undone.writes > 0 ? 1 : 0;
      total.files += undone.files;
      total.writes += undone.writes;
      total.sectors += undone.sectors;
      total.deletions += undone.deletions;
      // A journal to roll back is the only thing a start may find.
      for (const std::string& note : journalsPending(folder, crash::files()))
        EXPECT_NE(note.find(" pendiente: "), std::string::npos) << note;
      stored = checkFolder(folder, confirmed);
      EXPECT_GE(stored, acknowledged) << "a committed transaction was lost";
      EXPECT_LE(stored, acknowledged + 1);
    }
    EXPECT_GT(withLoss, 0) << "no cut came before a sync";
    const std::string kind = sectors ? "sectors" : "writes";
    RecordProperty("cuts_" + kind, cuts);
    RecordProperty("cuts_with_loss_" + kind, withLoss);
    RecordProperty("writes_undone_" + kind, total.writes);
    RecordProperty("sectors_undone_" + kind, total.sectors);
    RecordProperty("deletions_undone_" + kind, total.deletions);
  }
}

// A journal a power cut caught before its first sync: what the disk kept
// of it may be its header as SQLite began it (magic and count zero), raw
// zeros where a sector never reached the disk (the salt of a sealed one
// with it, or only the header after the salt), or less than a header. It
// counts nothing (its transaction never touched its file): the start
// removes it without a word, and rolls back the other files' part of the
// same transaction from their own journals.
TEST(CrashTest, AJournalNeverSyncedCountsNothingAndIsRemovedWithoutAWord) {
  struct Loss {
    const char* what;
    std::size_t from, to;  // the bytes zeroed in place
    std::size_t cutTo;     // the journal's size after, when smaller
  };
  constexpr std::size_t kSalt = 32;  // the sealed journal's own header
  const std::vector<Loss> losses = {
      {"as it was", 0, 0, SIZE_MAX},
      {"its first sector lost", 0, 512, SIZE_MAX},
      {"its header lost after the salt", kSalt, kSalt + 512, SIZE_MAX},
      {"cut inside its header", 0, 0, kSalt + 20},
      {"cut inside the salt", 0, 0, 20},
  };
  // A folder with transactions committed, then a writer killed at each of
  // its first syncs on a copy of it.
  const fs::path start = freshFolder("crash-never-synced-start");
  long long startStored = 0;
  {
    Writer first({start.string()});
    ASSERT_TRUE(first.started());
    while (!first.committedAny() && first.readFor(10000)) {
    }
    ASSERT_TRUE(first.committedAny());
    first.killAndReap();
    startStored = checkFolder(start);
  }
  int sealedSeen = 0;
  for (int n = 1; n <= 12 && !HasFailure(); ++n) {
    const fs::path killed = freshFolder("crash-never-synced");
    fs::copy(start, killed, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Writer writer({killed.string(), "sync", std::to_string(n)});
    ASSERT_TRUE(writer.started());
    while (writer.readFor(10000)) {
    }
    ASSERT_TRUE(writer.ended());
    EXPECT_EQ(writer.killAndReap(), SIGKILL);
    std::string other;
    const long long acknowledged = std::max(startStored, writer.lastCommitted(other));
    for (const DataFile* file : crash::files()) {
      const std::string journalName = file->fileName + "-journal";
      if (!fs::exists(killed / journalName)) continue;
      // Whether its header was completed, judged on a copy: a journal never
      // completed is no hot journal and passes as it is.
      const fs::path probe = freshFolder("crash-never-synced-probe");
      fs::copy(killed, probe, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
      if (!journalsPending(probe, {file}).empty()) continue;
      if (!file->ownerPassword.empty()) ++sealedSeen;
      for (const Loss& loss : losses) {
        SCOPED_TRACE("killed at sync " + std::to_string(n) + ", " + journalName + " " + loss.what);
        const fs::path folder = freshFolder("crash-never-synced-copy");
        fs::copy(killed, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string bytes = bytesOf(folder / journalName);
        for (std::size_t i = loss.from; i < loss.to && i < bytes.size(); ++i) bytes[i] = '\0';
        if (loss.cutTo < bytes.size()) bytes.resize(loss.cutTo);
        putBytes(folder / journalName, bytes);
        const std::vector<const DataFile*> all = crash::files();
        EXPECT_EQ(journalsPending(folder, all).size(),
                  static_cast<std::size_t>(std::count_if(
                      all.begin(), all.end(),
                      [&](auto f) { return f != file && !journalsPending(probe, {f}).empty(); })))
            << "nothing said of it";
        EXPECT_FALSE(fs::exists(folder / journalName)) << "removed";
        const long long stored = checkFolder(folder);
        EXPECT_GE(stored, acknowledged);
        EXPECT_LE(stored, acknowledged + 1);
      }
    }
  }
  EXPECT_GT(sealedSeen, 0) << "no sealed journal was caught before its first sync";
  RecordProperty("sealed", sealedSeen);
}

// A folder left by a writer stopped at the commit point: a hot journal in
// every file (the commits before are its tables' creation and its first
// transactions), the super-journal still there.
// The writer killed just before its n-th super-journal goes; the last
// transaction it reported committed.
long long stopAtCommitPoint(const fs::path& folder, int n, bool before) {
  Writer writer({folder.string(), before ? "before" : "after", std::to_string(n)});
  EXPECT_TRUE(writer.started());
  while (writer.readFor(10000)) {
  }
  EXPECT_TRUE(writer.ended());
  EXPECT_EQ(writer.killAndReap(), SIGKILL);
  std::string other;
  return writer.lastCommitted(other);
}

long long stopBeforeCommitPoint(const fs::path& folder, int n) {
  return stopAtCommitPoint(folder, n, true);
}

fs::path hotFolder(const std::string& name) {
  const fs::path folder = freshFolder(name);
  stopBeforeCommitPoint(folder, 8);
  return folder;
}

std::map<std::string, std::string> folderBytes(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(folder))
    out[entry.path().filename().string()] = bytesOf(entry.path());
  return out;
}

std::uint32_t bigEndianAt(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// A second start while another process is in the middle of a long write
// (its journals growing, its pages going to the files, each part committed
// and its journals gone before the next): the journals are that
// workstation's live ones, so a start is told the files are busy (and waits
// and tries again) or opens between two parts, never that a journal is
// damaged; once the writer is gone every file holds the same parts.
TEST(CrashTest, AStartDuringAnotherProcesssLongWriteFindsTheFilesBusy) {
  const fs::path folder = freshFolder("crash-long-write");
  Writer writer({folder.string(), "long"});
  ASSERT_TRUE(writer.started());
  while (!writer.committedAny() && writer.readFor(10000)) {
  }
  ASSERT_TRUE(writer.committedAny()) << "the writer never began its long write";
  int starts = 0;
  int busy = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < until && !HasFailure()) {
    ++starts;
    const int opened = openDatabase(folder, crash::files());
    if (opened == error::FileLocked) ++busy;
    for (const DataFile* file : crash::files()) {
      if (opened == 0 && dataFileError(*file) == error::FileLocked) ++busy;
    }
    EXPECT_TRUE(opened == 0 || opened == error::FileLocked)
        << "start " << starts << ": " << opened << " " << refusedDataFile();
    closeDatabase();
  }
  EXPECT_GT(busy, 0) << "no start met the writer's locks";
  RecordProperty("starts", starts);
  RecordProperty("busy", busy);
  EXPECT_EQ(writer.killAndReap(), SIGKILL);
  checkFolder(folder);
}

// A long write killed between the two writes that end a journal's
// super-journal record (the record, then its tag in the first header): the
// journal holds segments synced before, its last one not counted yet. The
// start rolls the commit back in every file as after any other kill, never
// calling the journal damaged. Plain and sealed.
TEST(CrashTest, ALongWriteKilledBeforeItsSuperJournalRecordIsTaggedIsRolledBack) {
  // After SQLite's header fields (28 bytes) and the two tags of the count.
  constexpr std::size_t kSuperTagAt = 28 + 2 * crypt::kTagBytes;
  const std::string noTag(crypt::kTagBytes, '\0');
  for (const auto& [journal, at] :
       {std::pair<std::string, std::size_t>{"Varneta.dat-journal", kSuperTagAt},
        {"VarnetaA.dat-journal", crypt::kAuxHeaderBytes + kSuperTagAt}}) {
    SCOPED_TRACE(journal);
    const fs::path folder = freshFolder("crash-super-record");
    Writer writer({folder.string(), "long", "super", journal});
    ASSERT_TRUE(writer.started());
    while (writer.readFor(30000)) {
    }
    ASSERT_TRUE(writer.ended()) << "the writer never reached its second commit";
    EXPECT_EQ(writer.killAndReap(), SIGKILL);
    std::string bytes = bytesOf(folder / journal);
    ASSERT_GT(bytes.size(), at + noTag.size());
    ASSERT_NE(bytes.substr(at, noTag.size()), noTag) << "the journal has no super-journal record";
    bytes.replace(at, noTag.size(), noTag);
    putBytes(folder / journal, bytes);
    EXPECT_EQ(checkFolder(folder), 1000300) << "the first commit kept, the second rolled back";
  }
}

// A long write killed in the middle of a transaction whose journals have
// grown several segments, each segment's pages already in the files
// (`sync`), or a power cut during it. The journal's bytes once the writer
// is gone.
struct LongWriteLeft {
  fs::path folder;
  long long lastCommit = 0;  // what the uncut journals roll back to
  std::size_t sector = 0;
  int plainSegments = 0;  // headers of the plain journal holding their magic
};
LongWriteLeft killedInALongWrite(const std::string& name, int syncs) {
  LongWriteLeft left{freshFolder(name)};
  Writer writer({left.folder.string(), "long", "sync", std::to_string(syncs)});
  EXPECT_TRUE(writer.started());
  while (writer.readFor(30000)) {
  }
  EXPECT_TRUE(writer.ended()) << "the writer never reached that sync";
  EXPECT_EQ(writer.killAndReap(), SIGKILL);
  const std::string plain = bytesOf(left.folder / "Varneta.dat-journal");
  if (plain.size() < 28) return left;
  left.sector = bigEndianAt(plain, 20);
  for (std::size_t at = 0; left.sector > 0 && at + 8 <= plain.size(); at += left.sector)
    left.plainSegments += plain.compare(at, 8, plain, 0, 8) == 0 ? 1 : 0;
  const fs::path copy = freshFolder(name + "-uncut");
  fs::copy(left.folder, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  left.lastCommit = checkFolder(copy);
  return left;
}

// Opens a folder after a crash: refused naming `journal` (true), or opened
// with every file passing its check and holding the transaction
// `lastCommit` last, in every file alike (false). Anything else fails.
bool refusedOrWhole(const fs::path& folder, const std::string& journal, long long lastCommit) {
  const int opened = openDatabase(folder, crash::files());
  if (opened != 0) {
    EXPECT_EQ(opened, error::BadDataFile);
    EXPECT_NE(refusedDataFile().find(journal), std::string::npos) << refusedDataFile();
    return true;
  }
  for (int i = 0; i < 3; ++i) {
    Table& t = table(crash::movements(i));
    EXPECT_EQ(t.open(), 0);
    const Rows rows = rowsOf(t);
    EXPECT_EQ(rows.empty() ? 0 : rows.back().first, lastCommit) << crash::files()[i]->fileName;
    EXPECT_EQ(integrityCheck(*crash::files()[i]), "ok") << crash::files()[i]->fileName;
    t.close();
  }
  closeDatabase();
  return false;
}

// Each journal of such a write cut at every 512 bytes, and every sector of
// it zeroed in its first 12 bytes (a header's magic and count, where one
// stands, the first one's too), its first 512 bytes and a sealed one's
// salt zeroed, plain and sealed: the start refuses the journal, or rolls
// the transaction back whole in every file; never a start that leaves a
// file failing its check or a transaction half undone.
TEST(CrashTest, ACutJournalIsRefusedOrRolledBackWhole) {
  const LongWriteLeft left = killedInALongWrite("crash-cut-journal", 40);
  ASSERT_GT(left.lastCommit, 0);
  ASSERT_GE(left.plainSegments, 3) << "the journal has too few segments to cut between";
  const fs::path folder = fs::current_path() / "crash-cut-copy";
  for (const auto& [journal, base] : {std::pair<std::string, std::size_t>{"Varneta.dat-journal", 0},
                                      {"VarnetaC.dat-journal", crypt::kAuxHeaderBytes},
                                      {"VarnetaA.dat-journal", crypt::kAuxHeaderBytes}}) {
    const std::string good = bytesOf(left.folder / journal);
    std::vector<std::pair<std::string, std::string>> mutations;
    const auto zeroed = [&](std::size_t from, std::size_t count) {
      std::string bytes = good;
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, '\0');
      return bytes;
    };
    for (std::size_t at = base + 512; at < good.size(); at += 512)
      mutations.emplace_back("cut at " + std::to_string(at), good.substr(0, at));
    for (std::size_t at = base; at + 12 <= good.size(); at += left.sector)
      mutations.emplace_back("12 bytes zeroed at " + std::to_string(at), zeroed(at, 12));
    mutations.emplace_back("its first 512 bytes zeroed", zeroed(0, 512));
    if (base > 0) mutations.emplace_back("its salt zeroed", zeroed(0, base));
    int refused = 0;
    for (const auto& [what, bytes] : mutations) {
      SCOPED_TRACE(journal + ": " + what);
      fs::remove_all(folder);
      fs::copy(left.folder, folder, fs::copy_options::recursive);
      putBytes(folder / journal, bytes);
      refused += refusedOrWhole(folder, journal, left.lastCommit) ? 1 : 0;
      if (HasFailure()) return;
    }
    RecordProperty(journal + "_refused", refused);
    RecordProperty(journal + "_changes", static_cast<int>(mutations.size()));
  }
}

// A table's rows by their record position.
std::map<std::int64_t, std::pair<std::int64_t, std::string>> rowsByPosition(Table& t) {
  std::map<std::int64_t, std::pair<std::int64_t, std::string>> rows;
  t.setToStart(0);
  while (t.next() == rt::Step::Record) {
    rows[t.position()] = {fieldNumber(t.def().fields[0], t.record()),
                          std::string(clip(fieldText(t.def().fields[1], t.record())))};
  }
  return rows;
}

// Such a long write, then one bit flipped in each of its journal's first
// page records in turn (in the page a record copies, where SQLite's own
// checksum looks at one byte in two hundred), plain and sealed: the start
// refuses the journal, and its repair writes back no record it cannot
// vouch for: every record of the file equals what the last commit left, or
// the repair names it for review, and says the repair is incomplete.
TEST(CrashTest, AFlippedJournalRecordIsNeverWrittenBackUnnamed) {
  const LongWriteLeft left = killedInALongWrite("crash-flipped-record", 40);
  ASSERT_GT(left.lastCommit, 0);
  const std::string plain = bytesOf(left.folder / "Varneta.dat-journal");
  const std::size_t page = bigEndianAt(plain, 24);
  const fs::path folder = fs::current_path() / "crash-flipped-record-copy";
  for (const int file : {0, 1, 2}) {
    const DataFile& damaged = *crash::files()[file];
    const std::size_t base = file == 0 ? 0 : crypt::kAuxHeaderBytes;
    // What the last commit left in that file.
    fs::remove_all(folder);
    fs::copy(left.folder, folder, fs::copy_options::recursive);
    ASSERT_EQ(openDatabase(folder, crash::files()), 0) << refusedDataFile();
    Table& before = table(crash::movements(file));
    ASSERT_EQ(before.open(), 0);
    const auto committed = rowsByPosition(before);
    before.close();
    closeDatabase();
    for (std::size_t record = 0; record < 6; ++record) {
      SCOPED_TRACE(damaged.fileName + ", record " + std::to_string(record + 1));
      fs::remove_all(folder);
      fs::copy(left.folder, folder, fs::copy_options::recursive);
      const fs::path journal = folder / (damaged.fileName + "-journal");
      std::string bytes = bytesOf(journal);
      const std::size_t at = base + left.sector + record * (page + 8) + 4 + 101 + record * 37;
      ASSERT_LT(at, bytes.size());
      bytes[at] ^= 0x10;
      putBytes(journal, bytes);
      EXPECT_EQ(openDatabase(folder, crash::files()), error::BadDataFile);

      const fs::path structure = folder / "estructura.tpe";
      ASSERT_EQ(writeStructureFile(damaged, crash::tablesOf(file), structure), 0);
      const RepairOutcome outcome =
          repairDataFile({folder / damaged.fileName, structure, file == 0 ? nullptr : &damaged});
      EXPECT_EQ(outcome.code, RepairOutcome::Incomplete) << outcome.text;
      EXPECT_EQ(outcome.text.utf8().find("no se modificó"), std::string::npos) << outcome.text;
      std::set<std::string> named;
      for (const RepairOutcome::Row& row : outcome.leftRows)
        named.insert(row.table + " " + std::to_string(row.id));
      ASSERT_EQ(openDatabase(folder, crash::files()), 0) << refusedDataFile();
      Table& t = table(crash::movements(file));
      ASSERT_EQ(t.open(), 0);
      EXPECT_EQ(integrityCheck(damaged), "ok");
      const auto now = rowsByPosition(t);
      t.close();
      closeDatabase();
      int differ = 0;
      for (const auto& [position, row] : now) {
        const auto was = committed.find(position);
        if (was != committed.end() && was->second == row) continue;
        ++differ;
        EXPECT_TRUE(
            named.count(crash::movements(file).storageName + " " + std::to_string(position)))
            << "record " << position << " (" << row.first << ") changed and was not named";
      }
      // A record no longer in its table is named, or among those the repair
      // set aside in the file for someone to place.
      std::int64_t setAside = 0;
      for (const auto& [position, row] : committed) {
        setAside += now.count(position) || named.count(crash::movements(file).storageName + " " +
                                                       std::to_string(position))
                        ? 0
                        : 1;
      }
      EXPECT_LE(setAside, outcome.setAside) << outcome.text;
      RecordProperty(damaged.fileName + "_record_" + std::to_string(record + 1) + "_differ",
                     differ);
      if (HasFailure()) return;
    }
  }
}

// Power cuts in the middle of such long writes, each journal of several
// segments: every start after opens every file whole with nothing said (a
// later segment's header caught before its count was lasting only ends the
// rollback, as it should), every transaction in every file or in none, and
// the first commit kept.
TEST(CrashTest, APowerCutDuringALongWriteLeavesEveryFileWholeWithNothingSaid) {
  std::mt19937 random(seedOfThisRun());
  const int cuts = powerCutsAsked();
  const fs::path log = fs::current_path() / "power-cut-long.log";
  for (const power_cut::Loss loss : {power_cut::Loss::WholeWrites, power_cut::Loss::Sectors}) {
    const bool sectors = loss == power_cut::Loss::Sectors;
    for (int k = 0; k < cuts && !HasFailure(); ++k) {
      SCOPED_TRACE(std::string(sectors ? "sectors" : "whole writes") + " undone, cut " +
                   std::to_string(k + 1));
      const fs::path folder = freshFolder("power-cut-long");
      Writer writer({folder.string(), "long", "cut", log.string()});
      ASSERT_TRUE(writer.started());
      while (!writer.committedAny() && writer.readFor(30000)) {
      }
      ASSERT_TRUE(writer.committedAny()) << "the writer did not commit";
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 200000));
      EXPECT_EQ(writer.killAndReap(), SIGKILL);
      power_cut::cut(log, loss, random);
      for (const std::string& note : journalsPending(folder, crash::files()))
        EXPECT_NE(note.find(" pendiente: "), std::string::npos) << note;
      EXPECT_GE(checkFolder(folder), 1000300) << "the first commit was lost";
    }
  }
}

// One bit flipped in any part of a journal that the rollback uses, sealed
// or plain (a page copy's text, which SQLite's own checksum does not cover,
// included): the start is refused naming the journal before any file is
// rolled back or any journal deleted; the journal as it was rolls the whole
// transaction back in every file.
TEST(CrashTest, AJournalThatFailsItsTagIsRefusedAndKept) {
  const fs::path hot = hotFolder("crash-flipped-journal");
  // A folder opened before, that holds the good journal again: each folder's
  // check reads its own journal, never the one beside the files opened last.
  const fs::path openedBefore = freshFolder("crash-opened-before");
  fs::copy(hot, openedBefore, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  checkFolder(openedBefore);
  fs::copy_file(hot / "VarnetaC.dat-journal", openedBefore / "VarnetaC.dat-journal");
  // The plain file's journal has the same layout in clear: sector and page size.
  const std::string plainJournal = bytesOf(hot / "Varneta.dat-journal");
  ASSERT_GE(plainJournal.size(), 28u);
  const std::size_t sector = bigEndianAt(plainJournal, 20);
  const std::size_t page = bigEndianAt(plainJournal, 24);
  const std::size_t text = plainJournal.find("Movimiento", sector);
  ASSERT_NE(text, std::string::npos);
  constexpr std::size_t kSalt = 32;  // the sealed journal's own header
  const std::size_t journalSize = fs::file_size(hot / "VarnetaC.dat-journal");
  struct Case {
    const char* journal;
    const char* part;
    std::size_t at;
  };
  const std::vector<Case> cases = {
      {"VarnetaC.dat-journal", "a page copied", kSalt + sector + 4 + 2000},
      {"VarnetaC.dat-journal", "the header's checksum seed", kSalt + 12},
      {"VarnetaC.dat-journal", "the header's record count", kSalt + 11},
      {"VarnetaC.dat-journal", "a record's checksum", kSalt + sector + 4 + page},
      {"VarnetaC.dat-journal", "the super-journal's name", journalSize - 16 - 5},
      {"Varneta.dat-journal", "a text in a page copied", text + 1},
      {"Varneta.dat-journal", "the header's checksum seed", 12},
      {"Varneta.dat-journal", "the header's record count", 11},
      {"Varneta.dat-journal", "a record's checksum", sector + 4 + page},
      {"Varneta.dat-journal", "the super-journal's name", plainJournal.size() - 16 - 5},
  };
  long long acknowledged = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.journal) + ": " + c.part);
    const fs::path folder = freshFolder("crash-flipped-copy");
    fs::copy(hot, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path journal = folder / c.journal;
    const std::string good = bytesOf(journal);
    ASSERT_LT(c.at, good.size());
    std::string flipped = good;
    flipped[c.at] ^= 0x04;
    putBytes(journal, flipped);
    const auto before = folderBytes(folder);

    EXPECT_EQ(openDatabase(folder, crash::files()), error::BadDataFile);
    EXPECT_FALSE(databaseIsOpen());
    EXPECT_NE(refusedDataFile().find(c.journal), std::string::npos) << refusedDataFile();
    const DataFile& file =
        std::string(c.journal) == "Varneta.dat-journal" ? crash::mainFile() : crash::clinicalFile();
    EXPECT_EQ(refusalOf(file), refusedDataFile());
    EXPECT_TRUE(folderBytes(folder) == before) << "every file and journal is kept as it is";

    // The journal as it was rolls the whole transaction back.
    putBytes(journal, good);
    const long long stored = checkFolder(folder);
    if (acknowledged >= 0) {
      EXPECT_EQ(stored, acknowledged);
    }
    acknowledged = stored;
  }
}

// A journal with one part that fails its check: the start names the
// journal; a repair undoes the write with every record it can vouch for,
// counts the pages it could not bring back, names the records on them and
// sets the journal aside. A sealed journal vouches for each record by its
// own tag: one page of the write stays (a byte of page 1's copy changed),
// the next start undoes the other files' part of the same write (the line
// says the write stays half done, naming those files), and every file
// holds the same transactions. A plain journal vouches for its
// records by its header's tag alone: with one byte changed anywhere in it
// (a record's checksum, the header's count of the file's pages or of its
// records) no page of the write comes back, and the records the write
// left are named. A page whose record fails but that the file still holds
// as the record has it was never reached by the write: it is as it was.
// Once the write has committed (its super-journal gone) there is nothing
// to undo, in any file; such a journal fails the start's check only where
// the name of its super-journal fails (elsewhere the start removes it).
TEST(CrashTest, ARepairUndoesEveryRecordOfADamagedJournalThatPasses) {
  struct Case {
    int file;
    bool committed;
    bool header;     // the header's size changed, else page 1's record
    bool count;      // the header's count of its records fewer
    bool unreached;  // page 1 in the file as its record has it
    bool undone;     // the whole write comes back but for the pages it says
    const char* says;
  };
  const std::vector<Case> cases = {
      {0, false, false, false, false, false,
       "ningún registro del diario que esa escritura cambió pasó su control, y no se deshizo; "},
      {1, false, false, false, false, true,
       "; 1 página no pudo devolverse a su estado anterior, y otros registros pueden diferir de "
       "lo último guardado; esa escritura abarcaba también "
       "Varneta.dat y VarnetaA.dat, donde el programa la deshará al abrir los archivos: queda a "
       "medias; el diario se guarda "},
      {0, false, false, false, true, false,
       "ningún registro del diario que esa escritura cambió pasó su control, y no se deshizo; "},
      {0, true, false, false, false, true,
       "no pasó su control: esa escritura se había completado; el diario se "},
      // A size or the count of the first header damaged: the copy written
      // with the count gives them, and the whole write is undone.
      {0, false, true, false, false, true,
       "no pasó su control: esa escritura se deshizo; el diario se guarda en "},
      {0, false, false, true, false, true,
       "no pasó su control: esa escritura se deshizo; el diario se guarda en "},
      {1, false, false, true, false, true,
       "no pasó su control: esa escritura se deshizo; el diario se guarda en "},
  };
  for (const Case& c : cases) {
    const DataFile& damaged = *crash::files()[c.file];
    SCOPED_TRACE(damaged.fileName + (c.committed ? ", committed" : "") +
                 (c.header ? ", header" : "") + (c.count ? ", count" : "") +
                 (c.unreached ? ", unreached" : ""));
    const fs::path folder = freshFolder("crash-one-bad-record");
    const long long acknowledged = stopAtCommitPoint(folder, 8, !c.committed);
    // Page 1's record, found in the plain journal: the sealed files' journals
    // hold the pages of the same write in the same order, after a salt.
    const std::string plain = bytesOf(folder / "Varneta.dat-journal");
    ASSERT_GE(plain.size(), 28u);
    const std::size_t sector = bigEndianAt(plain, 20);
    const std::size_t page = bigEndianAt(plain, 24);
    std::size_t first = 0;
    for (std::size_t at = sector; at + page + 8 <= plain.size() && !first; at += page + 8) {
      if (bigEndianAt(plain, at) == 1) first = at;
    }
    ASSERT_NE(first, 0u) << "page 1 is in the journal";
    constexpr std::size_t kSalt = 32;  // the sealed journal's own header
    const fs::path journal = folder / (damaged.fileName + "-journal");
    std::string bytes = bytesOf(journal);
    if (c.committed) {
      bytes[bytes.size() - 16 - 5] ^= 0x01;
    } else if (c.count) {
      // Records fewer: their pages would keep the write. (A sealed
      // journal's bit is flipped where its clear one is: it counts the
      // same records.)
      const std::size_t at = (c.file == 0 ? 0 : kSalt) + 8;
      const std::uint32_t records = bigEndianAt(plain, 8);
      ASSERT_GT(records, 1u);
      bytes[at + 3 - std::countr_zero(records) / 8] ^=
          static_cast<char>(1 << std::countr_zero(records) % 8);
    } else if (c.header) {
      // The lowest bit set in the count: the file would be cut short.
      const std::uint32_t pages = bigEndianAt(bytes, 16);
      ASSERT_GT(pages, 1u);
      bytes[19 - std::countr_zero(pages) / 8] ^=
          static_cast<char>(1 << std::countr_zero(pages) % 8);
    } else if (c.file == 0) {
      if (c.unreached) {
        std::string data = bytesOf(folder / damaged.fileName);
        data.replace(0, page, bytes, first + 4, page);
        putBytes(folder / damaged.fileName, data);
      }
      bytes[first + 4 + page + 3] ^= 0x01;
    } else {
      bytes[kSalt + first + 4 + 100] ^= 0x01;
    }
    putBytes(journal, bytes);
    EXPECT_EQ(openDatabase(folder, crash::files()), error::BadDataFile);
    EXPECT_NE(refusedDataFile().find(damaged.fileName + "-journal"), std::string::npos)
        << refusedDataFile();

    const fs::path structure = folder / "estructura.tpe";
    ASSERT_EQ(writeStructureFile(damaged, crash::tablesOf(c.file), structure), 0);
    const RepairOutcome outcome =
        repairDataFile({folder / damaged.fileName, structure, c.file == 0 ? nullptr : &damaged});
    EXPECT_NE(outcome.text.utf8().find(c.says), std::string::npos) << outcome.text;
    EXPECT_EQ(outcome.code == RepairOutcome::Repaired, c.committed || c.count || c.header)
        << "a page of a write never committed stays";
    // The word and the code come from one outcome.
    EXPECT_EQ(outcome.text.utf8().rfind("Reparación incompleta de ", 0) == 0,
              outcome.code == RepairOutcome::Incomplete)
        << outcome.text;
    EXPECT_FALSE(fs::exists(journal));
    EXPECT_TRUE(bytesOf(folder / (damaged.fileName + "-journal.dañado")) == bytes)
        << "kept as it was";
    if (c.undone) {
      EXPECT_EQ(checkFolder(folder), acknowledged + (c.committed ? 1 : 0));
      continue;
    }
    // The write stays in this file, and its records are named; the other
    // files undo their part. Every file passes its check.
    EXPECT_FALSE(outcome.leftRows.empty()) << outcome.text;
    ASSERT_EQ(openDatabase(folder, crash::files()), 0) << refusedDataFile();
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(integrityCheck(*crash::files()[i]), "ok") << crash::files()[i]->fileName;
      Table& t = table(crash::movements(i));
      ASSERT_EQ(t.open(), 0);
      const auto rows = rowsByPosition(t);
      t.close();
      for (const auto& [position, row] : rows) {
        if (row.first <= acknowledged) continue;
        EXPECT_EQ(i, c.file) << "the write stays only where its journal failed";
        EXPECT_NE(std::find(outcome.leftRows.begin(), outcome.leftRows.end(),
                            RepairOutcome::Row{crash::movements(i).storageName, position}),
                  outcome.leftRows.end())
            << "record " << position << " of the write not named";
      }
    }
    closeDatabase();
  }
}

// The plain file's journal as an earlier version wrote it, in SQLite's own
// format with nothing in its headers' padding: rolled back as before, with
// the sealed files' journals of the same transaction.
TEST(CrashTest, APlainJournalOfTheEarlierVersionIsRolledBack) {
  const fs::path folder = freshFolder("crash-earlier-journal");
  const long long acknowledged = stopBeforeCommitPoint(folder, 7);
  const fs::path journal = folder / "Varneta.dat-journal";
  std::string bytes = bytesOf(journal);
  ASSERT_GE(bytes.size(), 28u);
  const std::size_t sector = bigEndianAt(bytes, 20);
  ASSERT_GE(sector, 512u);
  // One segment, then the super-journal record: one header to clear.
  for (std::size_t header = sector; header + 8 <= bytes.size(); header += sector) {
    ASSERT_NE(bytes.compare(header, 8, bytes, 0, 8), 0) << "a second header at " << header;
  }
  std::fill(bytes.begin() + 28, bytes.begin() + static_cast<std::ptrdiff_t>(sector), '\0');
  putBytes(journal, bytes);
  EXPECT_EQ(checkFolder(folder), acknowledged);
}

// A folder opened after a crash from another path than the one it was
// written from (moved, or copied with the original left as it was): the
// journals and the super-journal name each other by the old path, and the
// transaction is still rolled back in every file.
TEST(CrashTest, AFolderOpenedFromAnotherPathRollsBackEveryFile) {
  for (const bool copied : {false, true}) {
    SCOPED_TRACE(copied ? "copied" : "moved");
    const fs::path hot = freshFolder("crash-first-path");
    const long long acknowledged = stopBeforeCommitPoint(hot, 5);
    const fs::path second = freshFolder("crash-second-path");
    fs::remove(second);
    if (copied) {
      fs::copy(hot, second, fs::copy_options::recursive);
    } else {
      fs::rename(hot, second);
    }
    const auto original = copied ? folderBytes(hot) : std::map<std::string, std::string>{};
    EXPECT_EQ(checkFolder(second), acknowledged);
    if (copied) {
      EXPECT_TRUE(folderBytes(hot) == original) << "the original folder is left as it was";
    }
  }
}

// The repair program run by hand on a folder left by a killed commit: the
// unfinished transaction spans the three files, so it changes nothing, and
// the next open rolls it back in every file.
TEST(CrashTest, ARepairBesideAnUnfinishedCommitChangesNothing) {
  const fs::path folder = freshFolder("crash-repair");
  const long long acknowledged = stopBeforeCommitPoint(folder, 6);
  ASSERT_EQ(writeStructureFile(crash::mainFile(), crash::tablesOf(0), folder / "Varneta.tpe"), 0);
  const std::string before = bytesOf(folder / "Varneta.dat");
  const RepairOutcome outcome = repairDataFile({folder / "Varneta.dat", folder / "Varneta.tpe"});
  EXPECT_EQ(outcome.code, RepairOutcome::Locked) << outcome.text;
  EXPECT_TRUE(bytesOf(folder / "Varneta.dat") == before);
  EXPECT_EQ(checkFolder(folder), acknowledged);
}

// The folders a killed write leaves whose journals' first headers a test
// loses: one write's pages in the files, its journals of one segment each
// (killed at the commit point) or of several (a long write); and the first
// of those again with the files as they were before the write (a power cut
// between a journal's count and its sync, before any page reached a file).
struct WrittenOrNot {
  const char* what;
  fs::path folder;
  long long lastCommit = 0;
  bool reachedTheFiles = true;
};
std::vector<WrittenOrNot> writesKilledAtEveryStage() {
  std::vector<WrittenOrNot> out;
  const fs::path oneSegment = freshFolder("crash-lost-header-one");
  const long long acknowledged = stopBeforeCommitPoint(oneSegment, 8);
  out.push_back({"one segment", oneSegment, acknowledged});
  const LongWriteLeft left = killedInALongWrite("crash-lost-header-long", 40);
  out.push_back({"several segments", left.folder, left.lastCommit});
  const fs::path rolledBack = freshFolder("crash-lost-header-rolled-back");
  fs::copy(oneSegment, rolledBack,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  checkFolder(rolledBack);
  const fs::path unreached = freshFolder("crash-lost-header-unreached");
  fs::copy(oneSegment, unreached,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  for (const DataFile* file : crash::files()) {
    fs::copy_file(rolledBack / file->fileName, unreached / file->fileName,
                  fs::copy_options::overwrite_existing);
  }
  out.push_back({"one segment, no page in the files", unreached, acknowledged, false});
  return out;
}

// A journal whose first header is lost (its magic and count zeroed, or its
// first 512 bytes, a sealed one's salt with them) is one SQLite never reads.
// Once its count was made lasting (a later header passes its tag, or the
// copy of the first header vouches for records that the files no longer
// hold) the write may have reached the file: the start refuses it, naming
// it, with nothing changed in any file, and the repair then undoes the
// write from it. A journal whose records hold every page as the file holds
// it counts nothing, and goes without a word.
TEST(CrashTest, AJournalWhoseFirstHeaderIsLostIsRefusedOnceItsWriteMayHaveReachedTheFile) {
  struct Loss {
    const char* what;
    std::size_t from, to;  // the bytes zeroed
    bool sealedOnly;
  };
  constexpr std::size_t kSalt = crypt::kAuxHeaderBytes;
  const std::vector<Loss> losses = {
      {"its magic and count", 0, 12, false},
      {"its first 512 bytes", 0, 512, false},
      {"the first 512 bytes after the salt", kSalt, kSalt + 512, true},
  };
  for (const WrittenOrNot& left : writesKilledAtEveryStage()) {
    ASSERT_GT(left.lastCommit, 0) << left.what;
    for (int file = 0; file < 3; ++file) {
      const DataFile* damaged = crash::files()[file];
      const std::string journal = damaged->fileName + "-journal";
      const bool sealed = !damaged->ownerPassword.empty();
      for (const Loss& loss : losses) {
        if (loss.sealedOnly && !sealed) continue;
        SCOPED_TRACE(std::string(left.what) + ", " + journal + ": " + loss.what);
        const fs::path folder = freshFolder("crash-lost-header-copy");
        fs::copy(left.folder, folder,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        std::string bytes = bytesOf(folder / journal);
        // A sealed journal's magic and count follow its salt.
        const std::size_t shift = sealed && loss.to == 12 ? kSalt : 0;
        ASSERT_GT(bytes.size(), loss.to + shift);
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(loss.from + shift),
                  bytes.begin() + static_cast<std::ptrdiff_t>(loss.to + shift), '\0');
        putBytes(folder / journal, bytes);
        const auto before = folderBytes(folder);
        if (!left.reachedTheFiles) {
          for (const std::string& note : journalsPending(folder, crash::files()))
            EXPECT_NE(note.find(" pendiente: "), std::string::npos) << note;
          EXPECT_FALSE(fs::exists(folder / journal)) << "removed";
          EXPECT_EQ(checkFolder(folder), left.lastCommit);
          continue;
        }
        EXPECT_EQ(openDatabase(folder, crash::files()), error::BadDataFile);
        EXPECT_EQ(refusalOf(*damaged), refusedDataFile());
        EXPECT_NE(refusedDataFile().find(journal + " de una escritura interrumpida"),
                  std::string::npos)
            << refusedDataFile();
        EXPECT_TRUE(folderBytes(folder) == before) << "every file and journal kept as it is";
        const fs::path structure = folder / "estructura.tpe";
        ASSERT_EQ(writeStructureFile(*damaged, crash::tablesOf(file), structure), 0);
        const RepairOutcome outcome =
            repairDataFile({folder / damaged->fileName, structure, sealed ? damaged : nullptr});
        EXPECT_NE(outcome.text.utf8().find("no pasó su control: esa escritura se deshizo; "),
                  std::string::npos)
            << outcome.text;
        EXPECT_EQ(checkFolder(folder), left.lastCommit) << "the write undone in every file";
        if (HasFailure()) return;
      }
    }
  }
}

// A journal the disk cannot read (an error, or fewer bytes than it holds),
// at its first bytes or among its records, plain or sealed: the start says
// the disk could not read it, naming it, as for a data file; the checker
// says the same, and the repair leaves the file and the journal as they are
// (unreadable); nothing is removed or changed. Once the disk reads again,
// the start rolls the write back in every file.
TEST(CrashTest, AJournalTheDiskCannotReadIsNeverJudgedAndStaysAsItIs) {
  struct Case {
    int file;
    bool records;  // the stretch among its records, else its first bytes
    testing::FailingDisk::Reads reads;
  };
  using Reads = testing::FailingDisk::Reads;
  const Case cases[] = {{0, false, Reads::Fail}, {0, false, Reads::Short}, {0, true, Reads::Fail},
                        {0, true, Reads::Short}, {1, false, Reads::Fail},  {1, true, Reads::Short}};
  const fs::path hot = freshFolder("crash-unreadable-journal");
  const long long acknowledged = stopBeforeCommitPoint(hot, 8);
  const std::size_t sector = bigEndianAt(bytesOf(hot / "Varneta.dat-journal"), 20);
  for (const Case& c : cases) {
    const DataFile& file = *crash::files()[c.file];
    const std::string journal = file.fileName + "-journal";
    SCOPED_TRACE(journal + (c.records ? ", its records" : ", its first bytes") +
                 (c.reads == Reads::Short ? ", short" : ", failing"));
    const fs::path folder = freshFolder("crash-unreadable-copy");
    fs::copy(hot, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path mounted = freshFolder("crash-unreadable-mounted");
    testing::FailingDisk disk(folder, mounted, c.reads == Reads::Short);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    const auto before = folderBytes(folder);
    disk.spoil(journal, c.records ? static_cast<std::int64_t>(sector) + 1000 : 0, 512, c.reads);
    const std::string said = diskCouldNotRead(journal);

    EXPECT_EQ(openDatabase(mounted, crash::files()), error::DriverError);
    EXPECT_EQ(refusedDataFile(), said);
    EXPECT_EQ(sql::unreadableFile(), journal);
    EXPECT_EQ(journalsPending(mounted, {&file}), std::vector<std::string>{said});
    const fs::path structure = folder / "estructura.tpe";
    ASSERT_EQ(writeStructureFile(file, crash::tablesOf(c.file), structure), 0);
    const auto withStructure = folderBytes(folder);
    const RepairOutcome outcome = repairDataFile(
        {mounted / file.fileName, mounted / "estructura.tpe", c.file == 0 ? nullptr : &file});
    EXPECT_EQ(outcome.code, RepairOutcome::Unreadable) << outcome.text;
    EXPECT_EQ(outcome.text.utf8().rfind("No se pudo leer el diario " + journal, 0), 0u)
        << outcome.text;
    EXPECT_TRUE(folderBytes(folder) == withStructure) << "nothing undone, set aside or removed";
    fs::remove(folder / "estructura.tpe");
    EXPECT_TRUE(folderBytes(folder) == before);

    disk.mend();
    EXPECT_EQ(checkFolder(mounted), acknowledged);
    if (HasFailure()) return;
  }
}

// A write over several files that committed (its super-journal gone), killed
// before its journals were deleted, one of them then damaged: SQLite reads
// nothing of such a journal but the name of the super-journal, and deletes
// it, so the start does too when the name passes its tag and names a file
// that is gone, keeping the write in every file. A damaged name proves
// nothing: the start refuses that journal.
TEST(CrashTest, ACommittedWritesJournalIsStaleOnlyWhenItsSuperJournalsNameIsVouchedFor) {
  struct Case {
    int file;
    bool name;  // the byte changed in the super-journal's name, else in a page copied
  };
  const fs::path committed = freshFolder("crash-stale-journal");
  const long long acknowledged = stopAtCommitPoint(committed, 8, false);
  const std::size_t sector = bigEndianAt(bytesOf(committed / "Varneta.dat-journal"), 20);
  for (const Case c : {Case{0, false}, Case{1, false}, Case{0, true}}) {
    const std::string journal = crash::files()[c.file]->fileName + "-journal";
    SCOPED_TRACE(journal + (c.name ? ", its super-journal's name" : ", a page copied"));
    const fs::path folder = freshFolder("crash-stale-copy");
    fs::copy(committed, folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string bytes = bytesOf(folder / journal);
    const std::size_t base = c.file == 0 ? 0 : crypt::kAuxHeaderBytes;
    bytes[c.name ? bytes.size() - 16 - 5 : base + sector + 4 + 2000] ^= 0x04;
    putBytes(folder / journal, bytes);
    if (c.name) {
      const auto before = folderBytes(folder);
      EXPECT_EQ(openDatabase(folder, crash::files()), error::BadDataFile);
      EXPECT_NE(refusedDataFile().find(journal), std::string::npos) << refusedDataFile();
      EXPECT_TRUE(folderBytes(folder) == before);
      continue;
    }
    EXPECT_EQ(checkFolder(folder), acknowledged + 1) << "the committed write kept in every file";
    for (const DataFile* file : crash::files())
      EXPECT_FALSE(fs::exists(folder / (file->fileName + "-journal")));
  }
}

}  // namespace
}  // namespace rt
