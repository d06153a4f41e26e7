// The backup window: the archive holds a consistent copy of the data files
// (sealed files still sealed) and the settings files, a backup made names its
// archive, a failed backup says so and leaves the record of the last backup
// alone, Cancel writes nothing.
#include "admin/backup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "admin/pending_archive.h"
#include "admin/tests/admin_fixture.h"
#include "core/frame/activity_log.h"
#include "core/frame/backup_reminder.h"
#include "core/frame/globals.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/reservation_ledger.h"
#include "core/tables/table_managers.h"
#include "platform/base/child_process.h"
#include "platform/base/cp_literal.h"
#include "platform/base/debug_sink.h"
#include "platform/base/ending_cleanup.h"
#include "platform/base/ini_file.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/base/private_temp.h"
#include "platform/base/testing/power_cut_files.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/testing/pdf_probe.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/qt_text.h"

namespace admin {
namespace {

namespace fs = std::filesystem;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;
using namespace std::chrono_literals;

constexpr const char* kTitle = "Respaldo de los datos del Sistema";
constexpr const char* kArchive = "Varneta-20250929-1030.7z";

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Backup : public AdminFixture {
 protected:
  void SetUp() override {
    AdminFixture::SetUp();
    fs::remove(rt::iniFilePath(core::backupIniFile()));
    rt::putIni("Respaldo", "Habilitado", "1", core::backupIniFile());
    rt::putIni("Usuario", "Usuario", "Consultorio", ".\\Dezedu.ini");
    rt::putIni("AnyFont", "FontSize", "9", ".\\varneta.INI");
    std::ofstream("notas.txt") << "no es parte del respaldo";
    destination_ = scratch("destino");
  }

  // Runs the window: types the destination (as the program names folders,
  // in its own character set) and presses OK, then Cancel in case the window
  // stayed open.
  void backUpTo(const fs::path& destination) {
    WindowScript script;
    script.on(kTitle, [destination](rt::WindowDriver& w) {
      w.control<QLineEdit>("?CAMINOPARARESPALDO")
          ->setText(rt::toQString(rt::runtimeName(destination)));
      rt::testing::click(w, "?OK");
      rt::testing::click(w, "?Cancel");
    });
    ASSERT_TRUE(rt::testing::runOnThread([] { Respaldo(); }, 60s));
    EXPECT_EQ(script.pending(), 0);
  }

  // The one message of a backup that was made: it names the archive.
  static void expectDone(const ScriptedMessages& messages, const fs::path& archive) {
    ASSERT_EQ(messages.asked().size(), 1u);
    const rt::MessageRequest& done = messages.asked()[0];
    EXPECT_EQ(done.caption, "Respaldo");
    EXPECT_EQ(done.icon, rt::MessageIcon::Information);
    EXPECT_EQ(done.text, "Respaldo realizado en el archivo|" + rt::runtimeName(archive));
  }

  fs::path unpack(const fs::path& archive) {
    const fs::path into = scratch("desempacado");
    rt::testing::commandOutput("7z x -y -o'" + into.string() + "' '" + archive.string() + "' 2>&1");
    return into;
  }

  fs::path destination_;
};

TEST_F(Backup, ArchivesEveryDataAndSettingsFileAsACopyThatOpens) {
  addRecords(core::Pacientes::def(), 1, 40);
  addRecords(core::LogConsultas::def(), 1, 25, "SECRETO-LEGIBLE");
  rt::DebugCapture trace;
  ScriptedMessages messages;
  WindowScript script;
  script.on(kTitle, [this](rt::WindowDriver& w) {
    EXPECT_EQ(rt::fromQString(w.control<QLineEdit>("?CAMINOPARARESPALDO")->text()), "");
    EXPECT_EQ(rt::fromQString(w.control<QLabel>("?LOC:UltimaFecha")->text()), "");
    w.control<QLineEdit>("?CAMINOPARARESPALDO")
        ->setText(rt::toQString(rt::runtimeName(destination_) + "\\"));
    rt::testing::click(w, "?OK");
  });
  rt::testing::PowerCutFiles cuts;
  ASSERT_TRUE(rt::testing::runOnThread([] { Respaldo(); }, 60s));
  const fs::path archive = destination_ / kArchive;
  expectDone(messages, archive);
  // Synced before it takes its name: a power cut never shows a partial one.
  EXPECT_EQ(cuts.problems(), std::vector<std::string>{});
  EXPECT_TRUE(cuts.lasted(archive));

  ASSERT_TRUE(fs::is_regular_file(archive));
  const std::string listing = rt::testing::commandOutput("7z l '" + archive.string() + "'");
  for (const char* name : {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat", "Dezedu.ini",
                           "varneta.INI", "respaldo.ini"}) {
    EXPECT_NE(listing.find(std::string(" ") + name + "\n"), std::string::npos) << name << "\n"
                                                                               << listing;
  }
  EXPECT_EQ(listing.find("notas.txt"), std::string::npos);
  const std::string ini = core::backupIniFile();
  EXPECT_EQ(rt::getIni("Respaldo", "Dia", "", ini), std::to_string(rt::testing::kTestDate));
  EXPECT_EQ(rt::getIni("Respaldo", "Hora", "", ini), std::to_string(rt::testing::kTestTime));
  EXPECT_EQ(rt::getIni("Respaldo", "Destino", "", ini), rt::runtimeName(destination_) + "\\");
  const std::vector<std::string> lines = trace.lines();
  ASSERT_FALSE(lines.empty());
  const std::string& line = lines.back();
  EXPECT_EQ(line.rfind("LineaComando -> ", 0), 0u) << line;
  EXPECT_NE(line.find(" a -ssw -mx=9 -myx=9 -mmt1 -y "), std::string::npos) << line;

  const fs::path copy = unpack(archive);
  EXPECT_EQ(slurp(copy / "Dezedu.ini"), slurp(rt::workingFolder() / "Dezedu.ini"));
  EXPECT_EQ(slurp(copy / "VarnetaC.dat").find("SECRETO-LEGIBLE"), std::string::npos)
      << "sealed pages";
  EXPECT_EQ(slurp(copy / "Varneta.dat").find("SQLite format 3"), 0u);
  reopenIn(copy);
  EXPECT_EQ(count(core::Pacientes::def()), 40);
  EXPECT_EQ(count(core::LogConsultas::def()), 25);
  EXPECT_EQ(rt::integrityCheck(core::clinicalDataFile()), "ok");
  reopenIn(rt::workingFolder());
}

// Files whose names read as the archiver's switches, a list file or a
// wildcard are packed as files, and the data files with them.
TEST_F(Backup, NamesThatReadAsSwitchesArePackedAsFilesBesideEveryDataFile) {
  addRecords(core::Pacientes::def(), 1, 3);
  const char* planted[] = {"-x!*.dat", "@lista.ini", "*.ini"};
  for (const char* name : planted) std::ofstream(name) << "x";
  ScriptedMessages messages;
  backUpTo(destination_);
  expectDone(messages, destination_ / kArchive);
  const std::string listing =
      rt::testing::commandOutput("7z l -slt -- '" + (destination_ / kArchive).string() + "'");
  for (const std::string name : {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat", "Dezedu.ini",
                                 "-x!*.dat", "@lista.ini", "*.ini"}) {
    EXPECT_NE(listing.find("\nPath = " + name + "\n"), std::string::npos) << name << "\n"
                                                                          << listing;
  }
  EXPECT_EQ(rt::getIni("Respaldo", "Dia", "", core::backupIniFile()),
            std::to_string(rt::testing::kTestDate));
}

// In a data folder others can write to, a link planted under a settings or
// data file's name (to a private file of the account, to the system's
// passwords) never brings what it points at into the archive: only the
// folder's own regular files are packed, and the names passed over are
// written in the activity log.
TEST_F(Backup, ALinkInTheFolderIsPassedOverAndNamedInTheLog) {
  addRecords(core::Pacientes::def(), 1, 3);
  core::BuildArchivoLog();
  const fs::path log = rt::resolvePath(GLO::ArchivoLog);
  fs::remove(log);
  const fs::path outside = scratch("privado");
  std::ofstream(outside / "cuenta.txt") << "TEXTO-PRIVADO-DE-LA-CUENTA";
  std::ofstream(outside / "claves.txt") << "root:$6$HASH-DE-CLAVES";
  fs::create_symlink(outside / "cuenta.txt", "fuera.ini");
  fs::create_symlink(outside / "claves.txt", "sombra.dat");
  ScriptedMessages messages;
  backUpTo(destination_);
  fs::remove("fuera.ini");
  fs::remove("sombra.dat");
  expectDone(messages, destination_ / kArchive);
  const std::string listing =
      rt::testing::commandOutput("7z l -slt -- '" + (destination_ / kArchive).string() + "'");
  for (const char* name : {"fuera.ini", "sombra.dat"}) {
    EXPECT_EQ(listing.find(std::string("\nPath = ") + name + "\n"), std::string::npos) << name;
  }
  EXPECT_NE(listing.find("\nPath = Dezedu.ini\n"), std::string::npos) << listing;
  const fs::path copy = unpack(destination_ / kArchive);
  for (const fs::directory_entry& file : fs::directory_iterator(copy)) {
    const std::string bytes = slurp(file.path());
    EXPECT_EQ(bytes.find("TEXTO-PRIVADO"), std::string::npos) << file.path();
    EXPECT_EQ(bytes.find("HASH-DE-CLAVES"), std::string::npos) << file.path();
  }
  const std::string logged = slurp(log);
  for (const char* name : {"fuera.ini", "sombra.dat"}) {
    EXPECT_NE(logged.find(std::string("Respaldo: no se copió ") + name), std::string::npos)
        << name << "\n"
        << logged;
  }
}

// A workstation commits, transaction after transaction, one record into a
// table of the plain file and one into a sealed one while the backup runs:
// the archive never holds one without the other.
TEST_F(Backup, CopiesAConsistentPairWhileAnotherWorkstationCommitsOverTwoFiles) {
  addRecords(core::Pacientes::def(), 1, 0);
  addRecords(core::LogConsultas::def(), 1, 0);
  const fs::path stop = scratch("parar") / "ahora";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string folder = rt::workingFolder().string();
  // The other workstation ends with the test however that ends.
  const pid_t child = rt::forkEndingWithThisProcess();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    sqlite3* db = nullptr;
    int rc = sqlite3_open((folder + "/Varneta.dat").c_str(), &db);
    sqlite3_busy_timeout(db, 20000);
    rt::sql::registerCollations(db);
    const std::string attach = "ATTACH 'file:" + folder + "/VarnetaC.dat?vfs=varneta-aes' AS c";
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    for (int i = 1; rc == SQLITE_OK && i <= 100000 && !fs::exists(stop); ++i) {
      const std::string sql = "BEGIN IMMEDIATE; " + insertSql(core::Pacientes::def(), "main", i) +
                              "; " + insertSql(core::LogConsultas::def(), "c", i) + "; COMMIT;";
      rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      if (i == 1) (void)!write(ready[1], "x", 1);
      usleep(500);  // a busy workstation still pauses between commits
    }
    if (rc != SQLITE_OK) fprintf(stderr, "writer: %s\n", sqlite3_errmsg(db));
    sqlite3_close(db);
    _exit(rc == SQLITE_OK ? 0 : 1);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ScriptedMessages messages;
  backUpTo(destination_);
  std::ofstream(stop) << "1";
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expectDone(messages, destination_ / kArchive);

  const fs::path copy = unpack(destination_ / kArchive);
  reopenIn(copy);
  const std::int64_t patients = count(core::Pacientes::def());
  EXPECT_GT(patients, 0);
  EXPECT_EQ(count(core::LogConsultas::def()), patients);
  reopenIn(rt::workingFolder());
}

// Another workstation has a new patient's form open while the backup is
// made: its record is reserved, blank, in the file. The archive lists that
// reservation beside the data, so a start from the unpacked archive removes
// the blank record instead of keeping it for ever.
TEST_F(Backup, ABlankRecordReservedByAnotherWorkstationGoesWhenTheArchiveIsStarted) {
  addRecords(core::Pacientes::def(), 1, 2);
  rt::closeDatabase();  // no connection is carried into the other workstation
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The other workstation ends with the test however that ends.
  const pid_t child = rt::forkEndingWithThisProcess();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    core::TableManagersInit();
    bool reserved = core::openPracticeDatabase(rt::workingFolder()) == 0;
    core::TableRelations& patients = core::relate(core::Pacientes::def());
    if (reserved) reserved = patients.open() == core::level::Benign;
    if (reserved) {
      patients.access().primeRecord();
      reserved = patients.access().insertNumbered(false) == core::level::Benign;
    }
    const char done = reserved ? '1' : '0';
    (void)!write(ready[1], &done, 1);
    for (;;) pause();
  }
  close(ready[1]);
  char reserved = 0;
  const bool answered = read(ready[0], &reserved, 1) == 1;
  close(ready[0]);
  struct EndChild {
    pid_t pid;
    ~EndChild() {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  } endChild{child};
  ASSERT_TRUE(answered && reserved == '1');
  reopenIn(rt::workingFolder());
  ASSERT_EQ(count(core::Pacientes::def()), 3);
  ScriptedMessages messages;
  backUpTo(destination_);
  expectDone(messages, destination_ / kArchive);

  const fs::path copy = unpack(destination_ / kArchive);
  reopenIn(copy);
  ASSERT_EQ(count(core::Pacientes::def()), 3) << "the reserved record is in the copy";
  core::TableManagersInit();
  const core::AbandonedReservations settled = core::removeAbandonedReservations(copy);
  core::TableManagersKill();
  EXPECT_EQ(settled.removed, 1);
  EXPECT_EQ(count(core::Pacientes::def()), 2);
  reopenIn(rt::workingFolder());
}

// A sealed file larger than the copy's page cache: its pages are written
// out before the copy ends, and each must be sealed as it goes.
TEST_F(Backup, ASealedFileLargerThanTheCacheIsCopiedWhole) {
  addRecords(core::LogConsultas::def(), 1, 0);
  rt::closeDatabase();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((rt::workingFolder() / "Varneta.dat").c_str(), &db), SQLITE_OK);
    rt::sql::registerCollations(db);
    const std::string sql =
        "ATTACH 'file:" + (rt::workingFolder() / "VarnetaC.dat").string() +
        "?vfs=varneta-aes' AS c; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
        "WHERE i < 200000) INSERT INTO c.LogConsul (Cod_LogConsulta, Cod_Consulta, Cod_Usuario, "
        "Operacion) "
        "SELECT i, i, i % 50, 'A' FROM n";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  ASSERT_GT(fs::file_size(rt::workingFolder() / "VarnetaC.dat"), 9u << 20);
  reopenIn(rt::workingFolder());
  const BackupSnapshot snapshot = snapshotWorkingFiles(rt::workingFolder());
  ASSERT_EQ(snapshot.error, "");
  reopenIn(snapshot.folder);
  EXPECT_EQ(count(core::LogConsultas::def()), 200000);
  EXPECT_EQ(rt::integrityCheck(core::clinicalDataFile()), "ok");
  reopenIn(rt::workingFolder());
}

// The copies hold patient data: they lie in the account's own temp folder,
// readable by the account only, and go with the snapshot.
TEST_F(Backup, TheStagedCopiesArePrivateAndRemovedAfterwards) {
  addRecords(core::Pacientes::def(), 1, 3);
  fs::permissions("Dezedu.ini", fs::perms::all);
  fs::path staged;
  {
    const BackupSnapshot snapshot = snapshotWorkingFiles(rt::workingFolder());
    ASSERT_EQ(snapshot.error, "");
    staged = snapshot.folder;
    EXPECT_EQ(staged.parent_path(), rt::privateTempFolder());
    EXPECT_EQ(fs::status(staged).permissions(), fs::perms::owner_all);
    for (const std::string& name : snapshot.names) {
      EXPECT_EQ(fs::status(staged / name).permissions(),
                fs::perms::owner_read | fs::perms::owner_write)
          << name;
    }
  }
  EXPECT_FALSE(fs::exists(staged));
}

TEST_F(Backup, CancelLeavesTheBackupRecordAsItWas) {
  rt::putIni("Respaldo", "Dia", "82000", core::backupIniFile());
  const std::string before = slurp(rt::iniFilePath(core::backupIniFile()));
  WindowScript script;
  script.on(kTitle, [this](rt::WindowDriver& w) {
    EXPECT_EQ(rt::fromQString(w.control<QLabel>("?LOC:UltimaFecha")->text()), "01/07/2025");
    w.control<QLineEdit>("?CAMINOPARARESPALDO")
        ->setText(rt::toQString(rt::runtimeName(destination_)));
    rt::testing::click(w, "?Cancel");
  });
  ASSERT_TRUE(rt::testing::runOnThread([] { Respaldo(); }));
  EXPECT_EQ(slurp(rt::iniFilePath(core::backupIniFile())), before);
  EXPECT_TRUE(fs::is_empty(destination_));
}

// A backup that was not made leaves "Dia" and "Hora" alone (the reminder
// keeps reminding) and "Destino" at the last place that worked, says why,
// and keeps the window open.
TEST_F(Backup, AFailedBackupSaysWhyAndKeepsTheRecordOfTheLastOne) {
  std::ofstream("un-archivo") << "x";
  const fs::path emptyPath = scratch("sin-programas");
  struct Case {
    fs::path destination;
    std::string path;  // $PATH for the run
    std::string detail;
  };
  std::vector<Case> cases = {
      {"", "/usr/bin:/bin", "No se indicó el camino para el respaldo."_cp},
      {"   ", "/usr/bin:/bin", "No se indicó el camino para el respaldo."_cp},
      {(rt::workingFolder() / "un-archivo" / "sub").string(), "/usr/bin:/bin",
       "El compresor terminó con el código 2."_cp},
      {destination_.string(), emptyPath.string(),
       "No se encontró el programa 7z (paquete p7zip-full)."_cp},
  };
  // An archiver that ends well but leaves the last name out of the archive.
  const fs::path dropping = scratch("compresor-incompleto");
  std::ofstream(dropping / "7z")
      << "#!/bin/bash\nif [ \"$1\" = a ]; then set -- \"${@:1:$(($#-1))}\"; fi\nexec '"
      << rt::findProgramOnPath("7z") << "' \"$@\"\n";
  fs::permissions(dropping / "7z", fs::perms::owner_all);
  cases.push_back({destination_.string(), dropping.string() + ":/usr/bin:/bin",
                   "El archivo comprimido no contiene: varneta.INI."});
  const std::string oldPath = std::getenv("PATH");
  for (const Case& c : cases) {
    rt::putIni("Respaldo", "Dia", "82000", core::backupIniFile());
    rt::putIni("Respaldo", "Hora", "100", core::backupIniFile());
    rt::putIni("Respaldo", "Destino", "/media/pendrive", core::backupIniFile());
    setenv("PATH", c.path.c_str(), 1);
    ScriptedMessages messages;
    backUpTo(c.destination);
    setenv("PATH", oldPath.c_str(), 1);
    ASSERT_EQ(messages.asked().size(), 1u) << c.destination;
    const std::string& text = messages.asked()[0].text.cp1252();
    EXPECT_EQ(text.rfind("No se pudo realizar el respaldo.|" + c.detail, 0), 0u) << text;
    EXPECT_EQ(rt::getIni("Respaldo", "Dia", "", core::backupIniFile()), "82000");
    EXPECT_EQ(rt::getIni("Respaldo", "Hora", "", core::backupIniFile()), "100");
    EXPECT_EQ(rt::getIni("Respaldo", "Destino", "", core::backupIniFile()), "/media/pendrive");
  }
  EXPECT_TRUE(fs::is_empty(destination_)) << "an archive that is not whole is not left behind";
}

// The names of a folder's files, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The archive's members, as 7z lists them.
std::vector<std::string> membersOf(const fs::path& archive) {
  const std::string listing = rt::testing::commandOutput("7z l -slt -- '" + archive.string() + "'");
  std::vector<std::string> members;
  std::istringstream lines(listing.substr(std::min(listing.find("\n----------"), listing.size())));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Path = ", 0) == 0) members.push_back(line.substr(7));
  }
  std::sort(members.begin(), members.end());
  return members;
}

// The real archiver, which, once it has written, copies the backup folder as
// it stands into a folder of the test's: what the program killed at that
// moment would leave there.
class BackupCutShort : public Backup {
 protected:
  void SetUp() override {
    Backup::SetUp();
    atKill_ = scratch("al-cortar");
    const fs::path folder = scratch("compresor-observado");
    std::ofstream(folder / "7z") << "#!/bin/bash\n'" << rt::findProgramOnPath("7z")
                                 << "' \"$@\"\nrc=$?\nif [ \"$1\" = a ]; then cp -p -- '"
                                 << destination_.string() << "'/* '" << atKill_.string()
                                 << "'/; fi\nexit $rc\n";
    fs::permissions(folder / "7z", fs::perms::owner_all);
    watchingPath_ = folder.string() + ":/usr/bin:/bin";
    oldPath_ = std::getenv("PATH");
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    Backup::TearDown();
  }

  // A backup made, watched or not.
  void backUp(bool watched) {
    setenv("PATH", watched ? watchingPath_.c_str() : oldPath_.c_str(), 1);
    ScriptedMessages messages;
    backUpTo(destination_);
    setenv("PATH", oldPath_.c_str(), 1);
    expectDone(messages, destination_ / kArchive);
  }

  fs::path atKill_;
  std::string watchingPath_;
  std::string oldPath_;
};

// Killed before its archive was whole, a backup leaves nothing under a
// backup's name, only its temporary file. The next backup into the folder
// removes that, unless another backup is writing there, and leaves every
// other file alone.
TEST_F(BackupCutShort, LeavesNoArchiveUnderItsNameAndTheNextBackupRemovesWhatItLeft) {
  addRecords(core::Pacientes::def(), 1, 5);
  backUp(true);
  const std::vector<std::string> left = namesIn(atKill_);
  ASSERT_EQ(left.size(), 1u) << "what the archiver wrote";
  EXPECT_NE(left[0], kArchive);
  EXPECT_EQ(membersOf(atKill_ / left[0]), membersOf(destination_ / kArchive));

  fs::remove(destination_ / kArchive);
  fs::copy_file(atKill_ / left[0], destination_ / left[0]);
  fs::copy_file(atKill_ / left[0], destination_ / (left[0] + ".tmp"));
  const std::vector<std::string> others = {"Varneta-notas.txt", "otro.7z"};
  for (const std::string& name : others) std::ofstream(destination_ / name) << "x";
  {
    // Another backup writing into the folder holds it: its files stay.
    const int held = ::open(destination_.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(held, LOCK_SH), 0);
    backUp(false);
    ::close(held);
    EXPECT_TRUE(fs::exists(destination_ / left[0]));
  }
  backUp(false);
  std::vector<std::string> expected = others;
  expected.push_back(kArchive);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(destination_), expected);
}

// A second backup in the same minute adds to that minute's archive, which
// keeps the first one's content until the second is whole.
TEST_F(BackupCutShort, ASecondBackupInTheSameMinuteAddsToTheArchiveWithoutTouchingItMeanwhile) {
  std::ofstream("primero.ini") << "1";
  backUp(false);
  const std::string first = slurp(destination_ / kArchive);
  fs::remove("primero.ini");
  std::ofstream("segundo.ini") << "2";
  backUp(true);
  EXPECT_TRUE(slurp(atKill_ / kArchive) == first) << "the archive changed while the archiver ran";
  const std::vector<std::string> members = membersOf(destination_ / kArchive);
  for (const char* name : {"primero.ini", "segundo.ini", "Varneta.dat", "Dezedu.ini"}) {
    EXPECT_NE(std::find(members.begin(), members.end(), name), members.end()) << name;
  }
  EXPECT_EQ(namesIn(destination_), std::vector<std::string>{kArchive});
}

// Whether a process has ended (gone, or a zombie left for its reaper).
bool processEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'Z';
}

// The program ended while the archiver writes its archive: the archiver ends
// with it. Ended by SIGTERM, the program removes the partial archive too;
// killed (SIGKILL), it cannot, and the next backup into the folder does.
TEST_F(Backup, TheArchiverEndsWithTheProgramAndItsPartialArchiveGoes) {
  const fs::path slow = scratch("compresor-lento");
  // Writes part of the archive, says who it is, and goes on "compressing".
  std::ofstream(slow / "7z") << "#!/bin/sh\necho parcial > \"$8\"\necho $$ > \"$STARTED.tmp\"\n"
                             << "mv \"$STARTED.tmp\" \"$STARTED\"\nexec sleep 60\n";
  fs::permissions(slow / "7z", fs::perms::owner_all);
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(signal);
    for (const std::string& name : namesIn(destination_)) fs::remove(destination_ / name);
    const fs::path started = scratch("arrancado") / "7z.pid";
    setenv("STARTED", started.c_str(), 1);
    // The program ends with the test however that ends.
    const pid_t program = rt::forkEndingWithThisProcess();
    ASSERT_GE(program, 0);
    if (program == 0) {
      rt::installEndingCleanup();
      PendingArchive pending(destination_ / kArchive);
      const std::vector<std::string> names = {"Dezedu.ini"};
      runArchiver((slow / "7z").string(), archiverArguments(pending.temporary(), names),
                  rt::workingFolder(), pending.temporary(), names);
      _exit(0);
    }
    pid_t archiver = 0;
    for (const rt::testing::Deadline starting(10s); archiver == 0 && !starting.passed();) {
      std::ifstream pid(started);
      if (!(pid >> archiver)) std::this_thread::sleep_for(10ms);
    }
    ASSERT_GT(archiver, 0) << "the archiver did not start";
    struct EndArchiver {
      pid_t pid;
      ~EndArchiver() { kill(pid, SIGKILL); }
    } endArchiver{archiver};
    ASSERT_EQ(namesIn(destination_).size(), 1u) << "the partial archive";
    ASSERT_TRUE(PendingArchive::isTemporaryName(namesIn(destination_)[0]));

    ASSERT_EQ(kill(program, signal), 0);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended as by the signal";
    bool ended = false;
    for (const rt::testing::Deadline ending(5s);
         !(ended = processEnded(archiver)) && !ending.passed();)
      std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(ended) << "the archiver outlived the program";
    EXPECT_EQ(namesIn(destination_).size(), signal == SIGTERM ? 0u : 1u);
  }
  unsetenv("STARTED");
}

TEST(BackupArchiveName, TakesTheDateAndTheTimeAsShown) {
  const rt::Date date = rt::makeDate(3, 7, 2026);
  EXPECT_EQ(backupArchiveName("E:\\Respaldos", date, rt::makeTime(14, 35)),
            "E:\\Respaldos\\Varneta-20260307-1435");
  EXPECT_EQ(backupArchiveName("E:\\", date, rt::makeTime(9, 5)), "E:\\\\Varneta-20260307-0905");
  EXPECT_EQ(backupArchiveName("/media/usb   ", date, rt::makeTime(0, 0)),
            "/media/usb\\Varneta-20260307-0000");
}

TEST(BackupArchiver, AnArgumentWithABlankStaysWhole) {
  EXPECT_EQ(archiverArguments("/media/mi usb/Varneta-1", {"a b.ini"}),
            (std::vector<std::string>{"a", "-ssw", "-mx=9", "-myx=9", "-mmt1", "-y", "-spd",
                                      "/media/mi usb/Varneta-1", "--", "a b.ini"}));
  EXPECT_EQ(commandLineText("/usr/bin/7z", {"a", "/x y/V"}), "/usr/bin/7z a \"/x y/V\"");
}

}  // namespace
}  // namespace admin
