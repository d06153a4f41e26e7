// The blank records reserved for new records by a program that is gone:
// removed at the next start while still blank, their attachments with them;
// those of a running program, and records filled since, stay. The other
// programs are child processes on the same data folder, one killed.
#include "core/tables/reservation_ledger.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_managers.h"
#include "core/testing/practice_folder.h"
#include "platform/data/database.h"
#include "platform/data/record_buffer.h"

namespace core {
namespace {

namespace fs = std::filesystem;

constexpr int kChildReadyMs = 30000;

// Another program on the data folder: a child process that opens the files,
// reserves what `reserve` reserves, and then waits to be killed.
class OtherProgram {
 public:
  OtherProgram(const fs::path& folder, const std::function<bool()>& reserve) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      const char done = openPracticeDatabase(folder) == 0 && reserve() ? '1' : '0';
      if (::write(ready[1], &done, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char done = 0;
    reserved_ = pid_ > 0 && ::poll(&wait, 1, kChildReadyMs) == 1 &&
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
  while (t.next() == 0) {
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
  EXPECT_EQ(Consultas::table().records(), 0);
  EXPECT_EQ(Adjuntos::table().records(), 0);  // went with its consultation
  EXPECT_EQ(listings(folder_), 1);            // the running program's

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
  EXPECT_EQ(Pacientes::table().records(), 3);
  PAC().Nombre = "Nuevo";
  ASSERT_EQ(pacientes.insert(), level::Benign);
  EXPECT_EQ(listedReservations(), 0);
  relate(Consultas::def()).close();
  pacientes.close();
}

}  // namespace
}  // namespace core
