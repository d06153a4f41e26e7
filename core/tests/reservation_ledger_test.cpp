// The blank records reserved for new records by a program that is gone:
// removed at the next start while still blank, their attachments with them;
// those of a running program, and records filled since, stay. The other
// programs are child processes on the same data folder, one killed.
#include "core/tables/reservation_ledger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/frame/program_startup.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/testing/committing_process.h"
#include "core/testing/practice_folder.h"
#include "platform/base/child_process.h"
#include "platform/base/cp_literal.h"
#include "platform/base/safe_file.h"
#include "platform/base/testing/disk_filler.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/power_cut_files.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/base/thread_timer.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/window_test_kit.h"

namespace core {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kChildReady(30);

// Another program on the data folder: a child process that opens the files
// (or leaves that to `reserve`), reserves what `reserve` reserves, and then
// waits to be killed.
class OtherProgram {
 public:
  OtherProgram(const fs::path& folder, const std::function<bool()>& reserve, bool opens = true) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    // It ends with the test however that ends.
    pid_ = rt::forkEndingWithThisProcess();
    if (pid_ == 0) {
      ::close(ready[0]);
      const char done = (!opens || openPracticeDatabase(folder) == 0) && reserve() ? '1' : '0';
      if (::write(ready[1], &done, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    reserved_ = pid_ > 0 &&
                rt::testing::readableBefore(ready[0], rt::testing::Deadline(kChildReady)) &&
                ::read(ready[0], &done, 1) == 1 && done == '1';
    ::close(ready[0]);
  }
  ~OtherProgram() { kill(); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool reserved() const { return reserved_; }
  // Killed at once, as by `kill -9`: nothing of it runs any more.
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool reserved_ = false;
};

// A reservation as a new record's form makes it: the table's defaults and
// held values, numbered and added blank.
bool reserve(const rt::TableDef& def, const std::function<void()>& fill = {}) {
  TableRelations& relations = relate(def);
  if (relations.open() != level::Benign) return false;
  relations.access().primeRecord();
  if (fill) fill();
  return relations.access().insertNumbered(false) == level::Benign;
}

// The programs with a listing in the folder.
int listings(const fs::path& folder) {
  int found = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("reservas-") && name.ends_with(".txt")) ++found;
  }
  return found;
}

std::vector<std::string> patientNames() {
  std::vector<std::string> names;
  rt::Table& t = Pacientes::table();
  t.setToStart(Pacientes::PAS_001);
  while (t.next() == rt::Step::Record) {
    names.push_back(std::to_string(PAC().Cod_Paciente) + ":" + std::string(PAC().Nombre.clipped()));
  }
  return names;
}

class AbandonedReservationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(core::testing::openFreshPractice("reservas", folder_));
    TableManagersInit();
  }
  void TearDown() override {
    TableManagersKill();
    rt::closeDatabase();
  }
  fs::path folder_;
};

TEST_F(AbandonedReservationsTest, ThoseOfAProgramThatIsGoneGoWhileBlankAndTheRestStay) {
  TableRelations& pacientes = relate(Pacientes::def());
  ASSERT_EQ(pacientes.open(), level::Benign);
  pacientes.access().primeRecord();
  PAC().Nombre = "Guardado";
  ASSERT_EQ(pacientes.access().insertNumbered(), level::Benign);
  ASSERT_EQ(pacientes.insert(), level::Benign);  // patient 1, stored
  EXPECT_EQ(listedReservations(), 0);
  pacientes.close();
  // No connection is carried into the other programs.
  rt::closeDatabase();

  OtherProgram running(folder_, [] { return reserve(Pacientes::def()); });  // patient 2
  ASSERT_TRUE(running.reserved());
  OtherProgram killed(folder_, [] {
    return reserve(Pacientes::def()) &&  // patient 3, left blank
           reserve(Pacientes::def()) &&  // patient 4, filled by another workstation later
           reserve(Consultas::def(), [] { CON().Cod_Paciente = 1; }) &&
           reserve(Adjuntos::def(), [] { ADJ().Cod_Consulta = 1; }) &&
           relate(Adjuntos::def()).insert(false) ==
               level::Benign;  // attached to the new consultation
  });
  ASSERT_TRUE(killed.reserved());
  killed.kill();

  ASSERT_EQ(openPracticeDatabase(folder_), 0);
  ASSERT_EQ(pacientes.open(), level::Benign);
  ASSERT_EQ(relate(Consultas::def()).open(), level::Benign);
  ASSERT_EQ(patientNames(), (std::vector<std::string>{"1:Guardado", "2:", "3:", "4:"}));
  PAC().Cod_Paciente = 4;
  ASSERT_EQ(pacientes.access().fetchByKey(Pacientes::PAS_001), level::Benign);
  PAC().Nombre = "Completado";
  ASSERT_EQ(pacientes.update(false), level::Benign);
  ASSERT_EQ(listings(folder_), 2);

  const AbandonedReservations first = removeAbandonedReservations(folder_);
  EXPECT_EQ(first.removed, 2);  // patient 3, and the consultation
  EXPECT_EQ(first.kept, 1);     // patient 4
  EXPECT_EQ(first.retained, 0);
  EXPECT_EQ(patientNames(), (std::vector<std::string>{"1:Guardado", "2:", "4:Completado"}));
  EXPECT_EQ(Consultas::table().records().number(), 0);
  EXPECT_EQ(Adjuntos::table().records().number(), 0);  // went with its consultation
  EXPECT_EQ(listings(folder_), 1);                     // the running program's

  // A second start finds nothing more of the gone program's; once the
  // running one is gone too, its blank patient goes.
  EXPECT_EQ(removeAbandonedReservations(folder_).removed, 0);
  running.kill();
  const AbandonedReservations second = removeAbandonedReservations(folder_);
  EXPECT_EQ(second.removed, 1);
  EXPECT_EQ(patientNames(), (std::vector<std::string>{"1:Guardado", "4:Completado"}));
  EXPECT_EQ(listings(folder_), 0);

  // This program's own reservation is never taken for a gone program's, and
  // is no longer listed once stored.
  pacientes.access().primeRecord();
  ASSERT_EQ(pacientes.access().insertNumbered(), level::Benign);
  EXPECT_EQ(listedReservations(), 1);
  EXPECT_EQ(removeAbandonedReservations(folder_).removed, 0);
  EXPECT_EQ(Pacientes::table().records().number(), 3);
  PAC().Nombre = "Nuevo";
  ASSERT_EQ(pacientes.insert(), level::Benign);
  EXPECT_EQ(listedReservations(), 0);
  relate(Consultas::def()).close();
  pacientes.close();
}

// Five programs in turn, each started (settling what the gone ones left)
// and killed with a new patient's form open, its blank patient reserved,
// beside another workstation that commits every 10 to 50 ms: the next start
// waits the holds out and removes every blank, and with them their listings.
TEST_F(AbandonedReservationsTest, TheBlanksOfKilledProgramsGoAtTheNextStartBesideAWriter) {
  ASSERT_EQ(Consultas::table().open(), 0);  // the writer's table, stored
  Consultas::table().close();
  rt::closeDatabase();
  testing::CommittingProcess writer(
      folder_, folder_ / mainDataFile().fileName,
      "INSERT INTO Consulta (Cod_Consulta, Cod_Paciente, Cod_Medico, Fecha, Motivo, "
      "Cod_TipoConsulta) SELECT n, 0, 1, 80000, 'Otra', 1 FROM (SELECT max(50000, "
      "ifnull(max(Cod_Consulta), 0)) + 1 AS n FROM Consulta)",
      10, 50);
  ASSERT_TRUE(writer.started());
  // Each start on a logical thread, as the program's: its waits are waits.
  registerTableManagers();
  installThreadRoutines();
  const auto start = [this](const std::function<void()>& then) {
    return rt::testing::runOnThread(
        [&] {
          if (openPracticeDatabaseWaiting(folder_) != 0) return;
          removeAbandonedReservations(folder_);
          then();
        },
        std::chrono::seconds(60));
  };
  for (int i = 0; i < 5; ++i) {
    OtherProgram killed(
        folder_,
        [&] {
          bool reserved = false;
          start([&] { reserved = reserve(Pacientes::def()); });
          return reserved;
        },
        false);
    ASSERT_TRUE(killed.reserved());
    killed.kill();
  }
  std::vector<std::string> names;
  EXPECT_TRUE(start([&] {
    if (relate(Pacientes::def()).open() != level::Benign) return;
    names = patientNames();
    relate(Pacientes::def()).close();
  }));
  removeThreadRoutines();
  EXPECT_EQ(writer.stop(), 0);
  EXPECT_EQ(names, std::vector<std::string>{});
  EXPECT_EQ(listings(folder_), 0);
}

// Five programs killed with a blank patient each, and another workstation
// holding the files past the lock-recovery time: the start waits that time
// once for all of them (not once a line), removes nothing, leaves every
// listing whole for a later start and says why; the next start, the files
// free, removes every blank.
TEST_F(AbandonedReservationsTest, AHoldPastTheWaitLeavesEveryListingForALaterStart) {
  rt::closeDatabase();
  for (int i = 0; i < 5; ++i) {
    OtherProgram killed(folder_, [] { return reserve(Pacientes::def()); });
    ASSERT_TRUE(killed.reserved());
    killed.kill();
  }
  ASSERT_EQ(openPracticeDatabase(folder_), 0);
  rt::testing::OtherWorkstation other(folder_ / mainDataFile().fileName);
  ASSERT_TRUE(other.holdWriteLock()) << other.error();
  // The waits end at once; their lengths are added up.
  int waited = 0;
  const rt::TimerHook timers = rt::setTimerHook([&waited](int ms, std::function<void()> fire) {
    waited += ms;
    fire();
  });
  registerTableManagers();
  installThreadRoutines();
  AbandonedReservations held, freed;
  EXPECT_TRUE(rt::testing::runOnThread([&] { held = removeAbandonedReservations(folder_); }));
  EXPECT_EQ(held.removed, 0);
  EXPECT_EQ(held.retained, 5);
  EXPECT_LE(waited, kLockRecoveryMs);
  EXPECT_EQ(held.notSettled,
            "Otra estación de trabajo mantiene bloqueados los archivos de datos"_cp);
  EXPECT_EQ(listings(folder_), 5);
  other.release();
  EXPECT_TRUE(rt::testing::runOnThread([&] { freed = removeAbandonedReservations(folder_); }));
  removeThreadRoutines();
  rt::setTimerHook(timers);
  EXPECT_EQ(freed.removed, 5);
  EXPECT_EQ(freed.notSettled, "");
  EXPECT_EQ(patientNames(), std::vector<std::string>{});
  EXPECT_EQ(listings(folder_), 0);
}

// A removal that fails otherwise than on a hold (a full disk) stops the
// settling: its transaction is never carried on past a failed write, so
// the start removes every blank, or none and leaves every listing.
TEST_F(AbandonedReservationsTest, AFailedRemovalStopsTheSettlingAndLeavesEveryListing) {
  rt::closeDatabase();
  if (::geteuid() != 0) GTEST_SKIP() << "a small file system is mounted as root only";
  const fs::path folder = folder_ / "lleno";
  fs::create_directories(folder);
  rt::testing::FolderLimit limit(folder, rt::testing::FolderLimit::Tiny, "size=8m");
  if (!limit.active()) GTEST_SKIP() << "no small file system here";
  for (const int freeKiB : {0, 8, 16, 24, 40}) {
    SCOPED_TRACE(std::to_string(freeKiB) + " KiB free");
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
    for (int i = 0; i < 5; ++i) {
      OtherProgram killed(folder, [] { return reserve(Pacientes::def()); });
      ASSERT_TRUE(killed.reserved());
      killed.kill();
    }
    ASSERT_EQ(openPracticeDatabase(folder), 0);
    TableRelations& pacientes = relate(Pacientes::def());
    ASSERT_EQ(pacientes.open(), level::Benign);
    AbandonedReservations full;
    {
      rt::testing::DiskFiller filler(folder, freeKiB);
      full = removeAbandonedReservations(folder);
    }
    // With no room at all the removal cannot be stored.
    if (freeKiB == 0) {
      EXPECT_NE(full.removed, 5) << "the disk was not full";
    }
    if (full.removed != 5) {
      EXPECT_EQ(full.removed, 0);
      EXPECT_EQ(full.retained, 5);
      EXPECT_EQ(listings(folder), 5);
      EXPECT_NE(full.notSettled.find("No queda espacio en el disco"), std::string::npos)
          << full.notSettled;
      EXPECT_EQ(patientNames().size(), 5u);
      EXPECT_EQ(removeAbandonedReservations(folder).removed, 5);
    }
    EXPECT_EQ(patientNames(), std::vector<std::string>{});
    EXPECT_EQ(listings(folder), 0);
    pacientes.close();
    rt::closeDatabase();
  }
}

// What the disk holds at the moment each transaction commits (its journal
// about to go): the reservations listed, and the listings made lasting.
struct AtCommit {
  int listed = 0;
  int lasting = 0;
};
std::vector<AtCommit>& commits() {
  static std::vector<AtCommit> seen;
  return seen;
}
fs::path& watchedFolder() {
  static fs::path folder;
  return folder;
}
rt::testing::PowerCutFiles*& watchedCuts() {
  static rt::testing::PowerCutFiles* cuts = nullptr;
  return cuts;
}
void onCommit(const char* path, bool done) {
  if (done || !std::string_view(path).ends_with("-journal")) return;
  AtCommit now;
  for (const fs::directory_entry& e : fs::directory_iterator(watchedFolder())) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("reservas-") || !name.ends_with(".txt")) continue;
    const std::string text = rt::readWholeFile(e.path()).value_or("");
    now.listed += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  now.lasting = watchedCuts()->lasting();
  commits().push_back(now);
}

// A blank record is listed, and the listing made lasting, before the record
// is committed, in a table with a numbered range and in one without: a kill
// or a power cut at any moment leaves none that the next start does not
// know to remove.
TEST_F(AbandonedReservationsTest, ABlankRecordIsListedBeforeItIsCommitted) {
  rt::testing::PowerCutFiles cuts;
  watchedFolder() = folder_;
  watchedCuts() = &cuts;
  rt::setDeleteHook(onCommit);
  int reserved = 0;
  for (const rt::TableDef* def : {&Pacientes::def(), &Consultas::def()}) {
    SCOPED_TRACE(def->label);
    commits().clear();
    ASSERT_TRUE(reserve(
        *def, def == &Consultas::def() ? [] { CON().Cod_Paciente = 1; } : std::function<void()>{}));
    ++reserved;
    ASSERT_FALSE(commits().empty()) << "no commit seen";
    EXPECT_EQ(commits().back().listed, reserved) << "listed before the commit";
    EXPECT_EQ(commits().back().lasting, reserved) << "the listing synced before the commit";
    EXPECT_EQ(listedReservations(), reserved);
  }
  rt::setDeleteHook(nullptr);
  EXPECT_EQ(cuts.problems(), std::vector<std::string>{});
  relate(Consultas::def()).close();
  relate(Pacientes::def()).close();
}

// What a start settles in the folder, run by a child process as a start of
// another program: a listing that blocks or never ends fails the test
// instead of hanging it (the child is killed after the time, and its memory
// is bounded). nullopt when it did not end, or failed.
struct Settled {
  int removed = 0;
  int setAside = 0;
};
std::optional<Settled> settleInAnotherStart(const fs::path& folder) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(out[0]);
    // Room for a start, not for a device read to its end.
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t bound = pages * ::sysconf(_SC_PAGESIZE) + (256ul << 20);
    const rlimit memory{bound, bound};
    ::setrlimit(RLIMIT_AS, &memory);
    if (openPracticeDatabase(folder) != 0) ::_exit(1);
    const AbandonedReservations done = removeAbandonedReservations(folder);
    const Settled settled{done.removed, static_cast<int>(done.setAside.size())};
    if (::write(out[1], &settled, sizeof settled) != sizeof settled) ::_exit(1);
    ::_exit(0);
  }
  ::close(out[1]);
  Settled settled;
  const bool ended = pid > 0 &&
                     rt::testing::readableBefore(out[0], rt::testing::Deadline(kChildReady)) &&
                     ::read(out[0], &settled, sizeof settled) == sizeof settled;
  ::close(out[0]);
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  return ended ? std::optional(settled) : std::nullopt;
}

// A listing line as a program writes it.
std::string listingLine(std::int64_t position, std::int64_t version = 1) {
  return std::string(Pacientes::def().storage().label) + "\t" + std::to_string(position) + "\t" +
         std::to_string(version) + "\t0000000000000000\n";
}

// Files planted under a listing's name (a FIFO, a link to a device, a link
// to a listing elsewhere, a file larger than any listing, a file that is no
// listing) are never read nor followed: each is set aside once, said, and
// not looked at again by the next start.
TEST_F(AbandonedReservationsTest, APlantedListingIsSetAsideOnceWithoutReadingIt) {
  rt::closeDatabase();
  const fs::path elsewhere = folder_.parent_path() / "otra-lista.txt";
  std::ofstream(elsewhere) << listingLine(1);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> plant;
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to a device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"link to a listing", [&](const fs::path& p) { fs::create_symlink(elsewhere, p); }},
      {"too large",
       [](const fs::path& p) {
         std::ofstream(p) << listingLine(1);
         fs::resize_file(p, 512u << 20);
       }},
      {"no listing",
       [](const fs::path& p) {
         std::ofstream(p) << "\x7f"
                             "ELF\x02\x01";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path listing = folder_ / "reservas-plantado.txt";
    std::ofstream(folder_ / "reservas-plantado.lck").flush();
    c.plant(listing);
    const std::optional<Settled> first = settleInAnotherStart(folder_);
    ASSERT_TRUE(first) << "the start did not end";
    EXPECT_EQ(first->setAside, 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(listing)));
    EXPECT_FALSE(fs::exists(folder_ / "reservas-plantado.lck"));
    const std::optional<Settled> second = settleInAnotherStart(folder_);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->setAside, 0) << "read again";
    for (const fs::directory_entry& e : fs::directory_iterator(folder_)) {
      if (e.path().filename().string().starts_with("reservas-plantado")) fs::remove(e.path());
    }
  }
  EXPECT_EQ(rt::readWholeFile(elsewhere), listingLine(1)) << "the listing linked to is left";
}

// A long listing of a gone program (reservations whose records are gone) is
// read and settled whole by one start.
TEST_F(AbandonedReservationsTest, ALongListingIsSettledWholeInOneStart) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += listingLine(100000 + i);
  std::ofstream(folder_ / "reservas-largo.lck").flush();
  std::ofstream(folder_ / "reservas-largo.txt") << text;
  const AbandonedReservations done = removeAbandonedReservations(folder_);
  EXPECT_EQ(done.removed, 5000);
  EXPECT_EQ(done.retained, 0);
  EXPECT_TRUE(done.setAside.empty());
  EXPECT_EQ(listings(folder_), 0);
}

// A listing line altered by anything but the program (a damaged disk, a
// hand edit) is no reservation: the record it seems to name may be another
// one. The listing is set aside whole, and nothing it names is removed.
TEST_F(AbandonedReservationsTest, ALineTheProgramDoesNotWriteSetsTheListingAside) {
  const std::string table = Pacientes::def().storage().label;
  const std::string digest = "0000000000000000";
  const std::string lines[] = {
      table + "\t1 3\t1\t" + digest,          // a space inside a number
      table + "\t+3\t1\t" + digest,           // a sign
      table + "\t3abc\t1\t" + digest,         // text after a number
      table + "\t03\t1\t" + digest,           // a leading zero
      table + "\t3\t1\t" + digest + "\tmas",  // a field more
      table + "\t3\t1\t00ab",                 // a digest cut short
      table + "\t3\t1\t-000000000000001",     // a digest with a sign
      table + "\t3\t1\t0x00000000000000",     // a digest with a prefix
      table + "\t3\t1\t00000000000000AB",     // a digest in capitals
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    std::ofstream(folder_ / "reservas-alterado.lck").flush();
    std::ofstream(folder_ / "reservas-alterado.txt") << listingLine(1) << line << "\n";
    const AbandonedReservations done = removeAbandonedReservations(folder_);
    EXPECT_EQ(done.removed, 0);
    EXPECT_EQ(done.setAside.size(), 1u);
    EXPECT_TRUE(fs::exists(folder_ / "reservas-alterado.ilegible"));
    fs::remove(folder_ / "reservas-alterado.ilegible");
    fs::remove(folder_ / "reservas-alterado.txt");
    fs::remove(folder_ / "reservas-alterado.lck");
  }
}

}  // namespace
}  // namespace core
