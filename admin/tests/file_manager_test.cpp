// Table maintenance: the list and its buttons, information and creation,
// rebuilding and packing that keep every record as it was, the message when
// another workstation holds a file, the repair program's command lines and
// the repair itself, the bad-table prompt at start and the automatic
// information pass over an older structure.
#include "admin/file_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QPushButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "admin/tests/admin_fixture.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_registration.h"
#include "platform/base/child_process.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/outside_actions.h"
#include "platform/base/runtime_errors.h"
#include "platform/base/safe_file.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/maintenance.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/ui/testing/pdf_probe.h"

namespace admin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using rt::testing::ScriptedMessages;
using rt::testing::WindowScript;

// Caption the window scripts wait for. Each script registered under it runs once the file manager
// window opens, so a test whose script never ran ends with `pending()` above zero.
constexpr const char* kTitle = "Administrador de Versiones de Bases de Datos";
// A patients' table whose keys no longer fit in the room left on a full
// disk, beside tables that each fit.
constexpr int kFullDiskPatients = 2000;
// Room left on the full disk in the second and third full-disk cases: 250 * 1024 = 256000 bytes.
constexpr std::uintmax_t kFullDiskRoom = 250 * 1024;
// The seven buttons that act on tagged rows. The first test expects each of them disabled with no
// row tagged and enabled with one. Tag all, untag all and close are not listed because they stay
// enabled either way.
const char* const kActions[] = {"?Build",   "?Pack", "?Release", "?Fix",
                                "?Freshen", "?Info", "?Create"};

// Linear search of the rows by FILENAME. On a miss it records a non-fatal gtest failure and
// answers -1, so the test goes on and shows every missing label rather than stopping at the first.
int rowOf(const std::vector<FileRow>& rows, const std::string& label) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].FILENAME == label) return static_cast<int>(i);
  }
  ADD_FAILURE() << "no row " << label;
  return -1;
}

// `at` converts a -1 from rowOf to the largest size_t and throws std::out_of_range, so a missing
// label ends the test rather than reading past the vector.
const FileRow& row(const std::vector<FileRow>& rows, const std::string& label) {
  return rows.at(rowOf(rows, label));
}

// Each (_id, _rv) of a stored table, in order.
std::vector<std::pair<std::int64_t, std::int64_t>> versions(const fs::path& file,
                                                            const std::string& table,
                                                            const std::string& vfs = {}) {
  // Opens read-only through a URI so that a `vfs` query parameter can name a registered VFS, as
  // the sealed file needs ("varneta-aes"). With `vfs` empty the default VFS is used.
  sqlite3* db = nullptr;
  std::string uri = "file:" + file.string() + (vfs.empty() ? "" : "?vfs=" + vfs);
  sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  sqlite3_stmt* s = nullptr;
  // The table name is quoted as an SQL identifier. Ordering by _id lets two snapshots be compared
  // element by element with ==. If preparing fails, `s` stays null, the loop is skipped and the
  // answer is empty.
  sqlite3_prepare_v2(db, ("SELECT _id, _rv FROM \"" + table + "\" ORDER BY _id").c_str(), -1, &s,
                     nullptr);
  while (s && sqlite3_step(s) == SQLITE_ROW)
    out.emplace_back(sqlite3_column_int64(s, 0), sqlite3_column_int64(s, 1));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// Fixture that swaps the program runner for a recorder. Every program the window starts is logged
// in started_ and answered by repair_, or by a canned success when repair_ is unset. The window
// itself is driven through runWith.
class FileManager : public AdminFixture {
 protected:
  void SetUp() override {
    AdminFixture::SetUp();
    // Empties the bad-file entry so the start-up question about a crashed table stays out of every
    // test except the one that sets the entry on purpose.
    rt::putIni(core::kTableCheckSection, core::kBadFileEntry, "");
    // The runner set before is kept for two uses: TearDown puts it back, and a test's repair_ can
    // forward to it to run the real repair binary.
    previousRunner_ = rt::setProgramRunner([this](const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const fs::path& folder) {
      // onWorker is true when the start comes from any thread other than the one that built the
      // fixture.
      started_.push_back({program, args, folder, std::this_thread::get_id() != guiThread_});
      // Default answer: a run that ended with exit code 0 and printed "Reparado." plus a newline.
      // The repair test expects the outcome shown as "Reparado.".
      return repair_ ? repair_(args, folder) : rt::ProgramRun{true, 0, rt::Utf8Text("Reparado.\n")};
    });
  }
  void TearDown() override {
    // Restored before the base teardown, so later tests start programs through the runner that was
    // in place before this fixture.
    rt::setProgramRunner(previousRunner_);
    AdminFixture::TearDown();
  }

  // Opens the window, tags the rows named, presses the buttons in turn and
  // closes; answers the rows as the window left them.
  std::vector<FileRow> runWith(const std::vector<std::string>& tagged,
                               const std::vector<std::string>& buttons) {
    // The script acts inside the open window in a fixed order: tag each listed row, click each
    // button in turn, then close. The window's own Run loop returns only after the close.
    WindowScript script;
    script.on(kTitle, [&](rt::WindowDriver& w) {
      auto& manager = dynamic_cast<FileManagerWindow&>(w);
      // Each index is looked up in the rows as they stand at that moment. A missing label toggles
      // -1 after rowOf has already recorded the failure.
      for (const std::string& label : tagged) manager.toggle(rowOf(manager.rows(), label));
      for (const std::string& button : buttons) rt::testing::click(w, button);
      rt::testing::click(w, "?Close");
    });
    std::vector<FileRow> rows;
    // The window runs on a separate thread with a 60-second limit. A window that never closes, for
    // example one waiting on an unanswered message, fails here rather than hanging the suite.
    EXPECT_TRUE(rt::testing::runOnThread(
        [&] {
          FileManagerWindow window;
          window.Run();
          // Copied after Run returns, so the rows carry whatever counts and disk names the clicked
          // actions left in them.
          rows = window.rows();
        },
        60s));
    // Zero pending means the script ran, which proves the window opened under the expected
    // caption.
    EXPECT_EQ(script.pending(), 0);
    return rows;
  }

  struct Start {
    std::string program;
    std::vector<std::string> args;
    fs::path folder;
    bool onWorker = false;
  };
  std::vector<Start> started_;
  // What the repair program does when run; by default it says "Reparado.".
  std::function<rt::ProgramRun(const std::vector<std::string>& args, const fs::path& folder)>
      repair_;
  // Captured when the fixture is constructed, on the test's own thread. Starts recorded from
  // elsewhere count as run on a worker.
  const std::thread::id guiThread_ = std::this_thread::get_id();
  rt::ProgramRunner previousRunner_;
};

TEST_F(FileManager, ListsTheTablesByDescriptionAndEnablesTheActionsOnlyWithARowTagged) {
  WindowScript script;
  script.on(kTitle, [](rt::WindowDriver& w) {
    auto& manager = dynamic_cast<FileManagerWindow&>(w);
    const std::vector<FileRow>& rows = manager.rows();
    // ASSERT rather than EXPECT, so the front() and back() checks below never run on a list of the
    // wrong size.
    ASSERT_EQ(rows.size(), 26u);
    EXPECT_EQ(rows.front().FILEDESC, "Agenda (Recordatorio)");
    EXPECT_EQ(rows.back().FILEDESC, "Usuarios del Sistema");
    std::set<std::string> owners;
    for (const FileRow& r : rows) {
      // No row has been counted before Info runs, so every count shows "?".
      EXPECT_EQ(r.FILERECORDS, "?");
      if (r.OWNER == "1") owners.insert(r.FILENAME);
    }
    EXPECT_EQ(owners, (std::set<std::string>{"Agenda", "AgendaRecordatoria", "LogConsultas",
                                             "Planilla", "PlanillaHorarios", "RubrosAgenda"}));
    // Before Info the disk name carries the file, a backslash-bang, then the stored table name.
    // After Info the same row shows only the file name, as the next test checks.
    EXPECT_EQ(row(rows, "Pacientes").DISKNAME, "Varneta.dat\\!PACIENTE");
    EXPECT_EQ(row(rows, "LogFileTL").FILEDRIVER, "ASCII");
    for (const char* name : kActions) EXPECT_FALSE(w.control(name)->isEnabled()) << name;
    for (const char* name : {"?TagAll", "?UntagAll", "?Close"})
      EXPECT_TRUE(w.control(name)->isEnabled()) << name;
    // Tagging one row enables every action, and untagging it disables them again. Enablement
    // therefore follows whether any row is tagged, not whether a row was ever tagged.
    manager.toggle(rowOf(rows, "Turnos"));
    for (const char* name : kActions) EXPECT_TRUE(w.control(name)->isEnabled()) << name;
    manager.toggle(rowOf(rows, "Turnos"));
    for (const char* name : kActions) EXPECT_FALSE(w.control(name)->isEnabled()) << name;
    rt::testing::click(w, "?Close");
  });
  // Opened through RuntimeFileManager, the program's entry point, rather than by constructing the
  // window, so that path is checked to open the same window.
  ASSERT_TRUE(rt::testing::runOnThread([] { RuntimeFileManager(); }));
  EXPECT_EQ(script.pending(), 0);
}

TEST_F(FileManager, InfoShowsCountsAndFilesAMissingTableAsEmptyAndCreateMakesIt) {
  addRecords(core::Pacientes::def(), 1, 3);
  addRecords(core::Especialidades::def(), 1, 2);
  // The database is closed before a direct SQLite connection drops ESPECIAL, then reopened so the
  // program sees the table missing from a file that exists.
  rt::closeDatabase();
  ASSERT_EQ(execOn(rt::workingFolder() / "Varneta.dat", "DROP TABLE ESPECIAL"), SQLITE_OK);
  reopenIn(rt::workingFolder());

  std::vector<FileRow> rows =
      runWith({"Pacientes", "Especialidades", "LogFileTL", "Agenda"}, {"?Info"});
  EXPECT_EQ(row(rows, "Pacientes").FILERECORDS, "3");
  EXPECT_EQ(row(rows, "Pacientes").DISKNAME, "Varneta.dat");
  EXPECT_EQ(row(rows, "Agenda").FILERECORDS, "0");
  EXPECT_EQ(row(rows, "Agenda").DISKNAME, "VarnetaA.dat");
  EXPECT_EQ(row(rows, "Especialidades").FILERECORDS, "0") << "a table not stored yet is empty";
  EXPECT_EQ(row(rows, "Especialidades").DISKNAME, "Varneta.dat");
  // A nonzero probe error means ESPECIAL is still absent after Info, even though its row reads
  // "0".
  EXPECT_NE(rt::probeTable(core::Especialidades::def()).error, 0) << "Info creates nothing";
  EXPECT_EQ(row(rows, "LogFileTL").FILERECORDS, "?") << "no action touches it";

  ScriptedMessages messages;
  // Pacientes is tagged beside the missing table to show that Create leaves an existing table and
  // its 3 records as they were.
  rows = runWith({"Especialidades", "Pacientes"}, {"?Create"});
  EXPECT_EQ(row(rows, "Especialidades").FILERECORDS, "0");
  EXPECT_EQ(row(rows, "Especialidades").DISKNAME, "Varneta.dat");
  EXPECT_EQ(row(rows, "Pacientes").FILERECORDS, "3");
  EXPECT_EQ(rt::probeTable(core::Especialidades::def()).error, 0);
}

TEST_F(FileManager, BuildAndPackKeepEveryRecordAndLeaveSoundFiles) {
  addRecords(core::Pacientes::def(), 1, 120);
  addRecords(core::Consultas::def(), 1, 30);
  addRecords(core::LogConsultas::def(), 1, 60);
  // Gaps and changed records, so that packing has pages to free.
  {
    // Scoped so the other workstation's connection is gone before the snapshots below are read.
    rt::testing::OtherWorkstation other(rt::workingFolder() / "Varneta.dat");
    // Deleting every _id divisible by 3 removes 40 of the 120 patients (3, 6, ..., 120), which
    // leaves the 80 asserted below.
    ASSERT_TRUE(other.run("DELETE FROM PACIENTE WHERE _id % 3 = 0")) << other.error();
    ASSERT_TRUE(other.change("PACIENTE", "", "_id % 5 = 0")) << other.error();
  }
  const fs::path plain = rt::workingFolder() / "Varneta.dat";
  const fs::path clinical = rt::workingFolder() / "VarnetaC.dat";
  const auto patients = versions(plain, "PACIENTE");
  const auto visits = versions(plain, "Consulta");
  // LogConsul lives in the sealed clinical file and can only be read through the varneta-aes VFS.
  const auto log = versions(clinical, "LogConsul", "varneta-aes");
  ASSERT_EQ(patients.size(), 80u);
  ASSERT_EQ(log.size(), 60u);

  ScriptedMessages messages;
  const std::vector<FileRow> rows =
      runWith({"Pacientes", "Consultas", "LogConsultas"}, {"?Build", "?Pack"});
  // One message per clicked button: rebuilding and then packing each report once.
  ASSERT_EQ(messages.asked().size(), 2u) << "each run says it is done, and nothing else";
  EXPECT_EQ(messages.asked()[0].caption, "Reconstruir");
  EXPECT_EQ(messages.asked()[1].caption, "Compactar");
  EXPECT_EQ(row(rows, "Pacientes").FILERECORDS, "80");
  EXPECT_EQ(versions(plain, "PACIENTE"), patients);
  EXPECT_EQ(versions(plain, "Consulta"), visits);
  EXPECT_EQ(versions(clinical, "LogConsul", "varneta-aes"), log);
  for (const rt::DataFile* file :
       {&core::mainDataFile(), &core::clinicalDataFile(), &core::agendaDataFile()}) {
    EXPECT_EQ(rt::integrityCheck(*file), "ok") << file->fileName;
  }
  // A free-list count of 0 read by the sqlite3 shell means packing left no free pages in the plain
  // file.
  EXPECT_EQ(rt::testing::commandOutput("sqlite3 '" + plain.string() + "' 'PRAGMA freelist_count'"),
            "0\n");
  // A sealed file's first page is sealed too: no plain SQLite header.
  EXPECT_NE(slurp(clinical).rfind("SQLite format 3", 0), 0u) << "still sealed after packing";
  EXPECT_EQ(count(core::Pacientes::def()), 80);
}

// Another workstation in the middle of a write transaction on the plain
// file: its tables cannot be rebuilt (said once for the table), the sealed
// file's table still is.
TEST_F(FileManager, AFileAnotherWorkstationIsWritingIsReportedAndTheRunGoesOn) {
  addRecords(core::Pacientes::def(), 1, 5);
  addRecords(core::LogConsultas::def(), 1, 5);
  // Two pipes. The child writes one byte on `held` once it holds the write lock ('y') or failed to
  // take it ('n'). The parent writes on `hold` to let the child release the lock and exit.
  int hold[2], held[2];
  ASSERT_EQ(pipe(hold), 0);
  ASSERT_EQ(pipe(held), 0);
  const std::string file = (rt::workingFolder() / "Varneta.dat").string();
  // The other workstation ends with the test however that ends.
  const pid_t child = rt::forkEndingWithThisProcess();
  ASSERT_GE(child, 0);
  if (child == 0) {
    {
      rt::testing::OtherWorkstation other(file);
      const bool writing = other.holdWriteLock() && other.change("PACIENTE", "");
      (void)!write(held[1], writing ? "y" : "n", 1);
      char c;
      (void)!read(hold[0], &c, 1);
    }
    _exit(0);
  }
  char state = 0;
  // Blocks until the child reports. The run below only starts once the plain file is really being
  // written by the child.
  ASSERT_EQ(read(held[0], &state, 1), 1);
  ASSERT_EQ(state, 'y');
  ScriptedMessages messages;
  runWith({"Pacientes", "LogConsultas"}, {"?Build"});
  (void)!write(hold[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, "File Access Error");
  EXPECT_EQ(messages.asked()[0].text,
            "This option requires exclusive file access.|Please ensure no other users are in the "
            "system. |An "
            "error occured trying to open the file : Error " +
                rt::errorText(rt::error::FileLocked));
  EXPECT_EQ(messages.asked()[1].text,
            "Se reconstruyeron las claves de:|LogConsultas (VarnetaC.dat)")
      << "the refused table is not named done";
  EXPECT_EQ(rt::integrityCheck(core::clinicalDataFile()), "ok");
}

// The plain file's journal as a commit leaves it just before it goes,
// copied to `journalImage`.
fs::path journalImage;
// Delete hook: called with the path being deleted and whether the delete is done. Only before
// deletion, and only while journalImage is set, does it copy Varneta.dat's journal. That saves the
// journal exactly as a finished commit leaves it.
void copyTheJournalBeforeItGoes(const char* path, bool done) {
  if (done || journalImage.empty() || fs::path(path).filename() != "Varneta.dat-journal") return;
  fs::copy_file(path, journalImage, fs::copy_options::overwrite_existing);
}

// A journal of an interrupted write found beside a file while the program
// runs stops every open of the files. Liberar names it as the start does,
// once for the run, never telling of other users holding the files, and
// releases nothing.
TEST_F(FileManager, AJournalThatFailsItsCheckIsNamedAsTheStartNamesIt) {
  addRecords(core::Pacientes::def(), 1, 5);
  journalImage = scratch("diario") / "Varneta.dat-journal";
  rt::setDeleteHook(copyTheJournalBeforeItGoes);
  // This commit writes and then deletes a journal, which the hook copies on its way out.
  addRecords(core::Pacientes::def(), 6, 6);
  rt::setDeleteHook(nullptr);
  const fs::path journal = rt::workingFolder() / "Varneta.dat-journal";
  // value_or("") turns a journal that was never copied into a failed size check rather than an
  // exception.
  std::string bytes = rt::readWholeFile(journalImage).value_or("");
  journalImage.clear();
  ASSERT_GT(bytes.size(), 4096u);
  // Flips one bit 100 bytes before the end of the saved journal, so the journal no longer passes
  // its check.
  bytes[bytes.size() - 100] ^= 0x01;
  // Writing the altered journal beside the data file makes it look like an interrupted write to
  // every later open.
  std::ofstream(journal, std::ios::binary) << bytes;
  ScriptedMessages messages;
  runWith({"Pacientes", "LogConsultas"}, {"?Release"});
  // Removed after the run so the journal does not block the files for the fixture's teardown.
  fs::remove(journal);
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, "Archivo de datos dañado"_cp);
  EXPECT_EQ(messages.asked()[0].text,
            "El diario Varneta.dat-journal de una escritura interrumpida en el archivo de datos "
            "Varneta.dat está alterado o dañado: no se aplica ni se borra, y el archivo no puede "
            "usarse."_cp);
  EXPECT_EQ(messages.asked()[1].text, "No se liberó ninguna tabla."_cp);
}

// A sealed file is repaired as the plain one is, with its key; only a file
// its key opens nowhere cannot be fixed.
TEST_F(FileManager, FixOfAnEncryptedTableRepairsItWithItsKeyUnlessTheKeyOpensNothing) {
  addRecords(core::Agenda::def(), 1, 40, "Direccion ");
  rt::closeDatabase();
  const fs::path file = rt::workingFolder() / "VarnetaA.dat";
  // Zeroing the first 100 bytes of the agenda file leaves it unopenable until it is repaired.
  overwrite(file, 0, std::string(100, '\0'));
  // The program opens the window over the files it could not open.
  repair_ = [this](const std::vector<std::string>& args, const fs::path& folder) {
    // Forwards to the previous runner with the built repair binary in place of the program name,
    // so the real repair runs on the damaged file.
    return previousRunner_(VARNETA_DATFIX_BINARY, args, folder);
  };
  {
    // Yes answers the question about the shared file, and Ok dismisses the outcome.
    ScriptedMessages messages({rt::button::Yes, rt::button::Ok});
    runWith({"Agenda"}, {"?Fix"});
    ASSERT_EQ(messages.asked().size(), 2u);
    EXPECT_EQ(messages.asked()[1].text.cp1252().rfind(
                  "Reparado VarnetaA.dat: 40 registros recuperados, 0 "
                  "ilegibles; el archivo dañado quedó como "_cp,
                  0),
              0u)
        << messages.asked()[1].text;
    // Read back through the sealed VFS: all 40 agenda records are there after the repair.
    EXPECT_EQ(versions(file, "Agenda", "varneta-aes").size(), 40u);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].args[0], "VarnetaA.dat");
  }
  // The whole file is replaced by 64 KiB of one repeated byte, so no page opens with the file's
  // key.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(64 * 1024, '\x5A');
  ScriptedMessages messages({rt::button::Yes, rt::button::Ok});
  runWith({"Agenda"}, {"?Fix"});
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[1].text, "Can't fix encrypted file : Agenda");
  // Compared byte by byte: a file that cannot be repaired is not touched.
  EXPECT_EQ(slurp(file), std::string(64 * 1024, '\x5A')) << "left as it was";
}

TEST_F(FileManager, FixAsksAboutTheSharedFileThenRunsTheRepairProgramOnItOnAWorker) {
  // With the structure file removed beforehand, the checks at the end show that the repair run
  // wrote it anew.
  fs::remove(rt::workingFolder() / "Varneta.tpe");
  {
    // A single No answers the warning. Its default button being No means pressing Enter starts
    // nothing.
    ScriptedMessages no({rt::button::No});
    runWith({"Pacientes"}, {"?Fix"});
    ASSERT_EQ(no.asked().size(), 1u);
    EXPECT_EQ(no.asked()[0].caption, "Warning");
    EXPECT_EQ(no.asked()[0].defaultButton, rt::button::No);
    EXPECT_TRUE(started_.empty());
  }
  // Two tables of one file: one repair of the file.
  ScriptedMessages yes({rt::button::Yes, rt::button::Yes});
  // Pacientes and Turnos share Varneta.dat, so the run starts one repair of that file rather than
  // one per table.
  runWith({"Pacientes", "Turnos"}, {"?Fix"});
  ASSERT_EQ(yes.asked().size(), 2u) << "the question, then the outcome";
  EXPECT_EQ(yes.asked()[1].text, "Reparado.");
  ASSERT_EQ(started_.size(), 1u);
  // The repair program is datfix from the program folder, run with the working folder as its
  // folder.
  EXPECT_EQ(started_[0].program, (rt::programFolder() / "datfix").string());
  EXPECT_EQ(started_[0].folder, rt::workingFolder());
  EXPECT_EQ(started_[0].args,
            (std::vector<std::string>{"Varneta.dat", "/E:Varneta.tpe", "/K", "/A"}));
  EXPECT_TRUE(started_[0].onWorker) << "the windows go on answering while it runs";
  started_.clear();
  ScriptedMessages again({rt::button::Yes, rt::button::Ok});
  runWith({"Turnos"}, {"?Fix"});
  ASSERT_EQ(started_.size(), 1u) << "a new run repairs it again";
  // The second run's arguments end with /O after the four the first run used.
  EXPECT_EQ(started_[0].args,
            (std::vector<std::string>{"Varneta.dat", "/E:Varneta.tpe", "/K", "/A", "/O"}));
  const std::string structure = slurp(rt::workingFolder() / "Varneta.tpe");
  // The structure file holds a CREATE TABLE for each table of Varneta.dat and nothing from the
  // clinical file.
  EXPECT_NE(structure.find("CREATE TABLE main.\"PACIENTE\""), std::string::npos);
  EXPECT_NE(structure.find("CREATE TABLE main.\"Turnos\""), std::string::npos);
  EXPECT_EQ(structure.find("LogConsul"), std::string::npos) << "only the tables of that file";
}

// The practice's own file with the header of a page of patients overwritten:
// "Arreglar" runs the repair program and shows what it did (every patient
// back, those of that page named for review: nothing shows that the damage
// kept to its header), and the list then counts every patient.
TEST_F(FileManager, FixShowsEachFilesOutcome) {
  addRecords(core::Pacientes::def(), 1, 60, "Paciente ");
  rt::closeDatabase();
  const fs::path file = rt::workingFolder() / "Varneta.dat";
  // SQLite numbers pages from 1, so page n starts at (n - 1) * page_size. For page 3 with
  // 4096-byte pages the 8 bytes overwritten start at offset 8192.
  overwrite(file, (fullestLeaf(file, "PACIENTE") - 1) * sqliteNumber(file, "PRAGMA page_size"),
            std::string(8, '\xA5'));
  // NOT INDEXED forces a scan of the table itself, so the count passes through the damaged leaf
  // rather than an index.
  ASSERT_NE(sqliteSays(file, "SELECT count(*) FROM PACIENTE NOT INDEXED"), "60\n");
  // Reopened so the program starts from the damaged file.
  reopenIn(rt::workingFolder());
  repair_ = [this](const std::vector<std::string>& args, const fs::path& folder) {
    return previousRunner_(VARNETA_DATFIX_BINARY, args, folder);
  };
  ScriptedMessages messages({rt::button::Yes, rt::button::Ok});
  const std::vector<FileRow> rows = runWith({"Pacientes"}, {"?Fix"});
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[1].caption, "Fix");
  EXPECT_EQ(messages.asked()[1].icon, rt::MessageIcon::Warning);
  EXPECT_EQ(messages.asked()[1].text,
            "Reparación incompleta de Varneta.dat: 60 registros recuperados, 0 ilegibles, 27 "
            "registros que pueden haber cambiado (PACIENTE 1 a 27: revise sus valores); el "
            "archivo dañado quedó como Varneta.dat.dañado."_cp);
  EXPECT_EQ(row(rows, "Pacientes").FILERECORDS, "60");
  EXPECT_EQ(sqliteSays(file, "SELECT count(*) FROM PACIENTE NOT INDEXED"), "60\n");
  // The damaged original is kept beside the repaired file under the name the message gives. It is
  // removed afterwards to keep the working folder as the other tests expect it.
  EXPECT_TRUE(fs::exists(rt::workingFolder() / "Varneta.dat.dañado"));
  fs::remove(rt::workingFolder() / "Varneta.dat.dañado");
}

TEST(RepairCommandLine, FollowsTheNameAsGiven) {
  struct Case {
    const char* name;
    const char* oem;
    const char* line;
  } cases[] = {
      {"PACIENTE", "/O", "datfix PACIENTE.dat  /E:PACIENTE.tpe /K /A /O"},
      {"Varneta.dat", "  ", "datfix Varneta.dat  /E:Varneta.tpe /K /A   "},
      {"Mis Datos", "/O", "datfix \"Mis Datos.dat\"  /E:\"Mis Datos.tpe\" /K /A /O"},
      {"Mis Datos.v2.dat", "  ", "datfix \"Mis Datos.v2.dat\"  /E:\"Mis Datos.v2.tpe\" /K /A   "},
  };
  // Each line: datfix, the name with ".dat" appended unless it already ends so, two spaces, /E:
  // and the same base with ".tpe", then /K /A and the two-character oem argument. Names with a
  // space are quoted, and only the final ".dat" of "Mis Datos.v2.dat" becomes ".tpe". With "  " as
  // oem, the line ends in three spaces.
  for (const Case& c : cases) EXPECT_EQ(repairCommandLine(c.name, c.oem), c.line) << c.name;
  // Splitting drops the quotes but keeps spaces inside them, and /E: joined to a quoted name stays
  // one word: "/E:Mis Datos.tpe".
  EXPECT_EQ(
      commandWords(cases[2].line),
      (std::vector<std::string>{"datfix", "Mis Datos.dat", "/E:Mis Datos.tpe", "/K", "/A", "/O"}));
}

TEST_F(FileManager, ABadTableAtStartIsAskedAboutExplainedAndForgotten) {
  // Marks Pacientes as the table the program may have crashed opening, so the window asks about it
  // as soon as it opens.
  rt::putIni(core::kTableCheckSection, core::kBadFileEntry, "Pacientes");
  ScriptedMessages messages({rt::button::Yes});
  // Nothing is tagged or clicked: both messages come from opening the window.
  runWith({}, {});
  ASSERT_EQ(messages.asked().size(), 2u);
  EXPECT_EQ(messages.asked()[0].caption, "Warning");
  EXPECT_EQ(messages.asked()[0].text,
            "Warning : The program may have crashed attempting to open the file Pacientes. Do you "
            "wish to have the "
            "program attempt to fix the file ? ");
  EXPECT_EQ(messages.asked()[0].defaultButton, rt::button::Yes);
  EXPECT_EQ(messages.asked()[1].caption, "Information");
  EXPECT_EQ(messages.asked()[1].text,
            "Select the Pacientes file from the list, and then click on the FIX button.");
  // The "unset" default separates an entry left empty from one removed. The entry ends up empty,
  // so the question is not asked again.
  EXPECT_EQ(rt::getIni(core::kTableCheckSection, core::kBadFileEntry, "unset"), "");
}

// A table stored under an older structure: the window tags every table,
// shows their information and closes by itself.
TEST_F(FileManager, AnOlderStructureRunsInformationOnEveryTableAndCloses) {
  addRecords(core::Pacientes::def(), 1, 7);
  rt::closeDatabase();
  // Lowering PACIENTE's version in _varneta_meta makes its stored structure older than the one the
  // program expects.
  ASSERT_EQ(execOn(rt::workingFolder() / "Varneta.dat",
                   "UPDATE _varneta_meta SET version = version - 1 WHERE tbl = 'PACIENTE'"),
            SQLITE_OK);
  reopenIn(rt::workingFolder());
  EXPECT_EQ(tu_DoFullUpgrade(0, 1), 1);
  std::vector<FileRow> rows;
  // No script and no clicks. The window closes by itself, or runOnThread fails after 60 seconds.
  ASSERT_TRUE(rt::testing::runOnThread(
      [&] {
        FileManagerWindow window;
        window.Run();
        rows = window.rows();
      },
      60s));
  // Every row comes back tagged, including those of the other files.
  for (const FileRow& r : rows) EXPECT_TRUE(r.TAGGED) << r.FILENAME;
  EXPECT_EQ(row(rows, "Pacientes").FILERECORDS, "7");
  EXPECT_EQ(row(rows, "Turnos").DISKNAME, "Varneta.dat");
}

TEST_F(FileManager, FreshenKeepsTheRecordsAndRefusesANewerStructure) {
  addRecords(core::Pacientes::def(), 1, 12);
  addRecords(core::Turnos::def(), 1, 4);
  const fs::path plain = rt::workingFolder() / "Varneta.dat";
  const auto patients = versions(plain, "PACIENTE");
  // Raising Turnos' version makes its stored structure newer than the program's, which Freshen
  // refuses.
  ASSERT_EQ(execOn(plain, "UPDATE _varneta_meta SET version = version + 1 WHERE tbl = 'Turnos'"),
            SQLITE_OK);
  ScriptedMessages messages;
  const std::vector<FileRow> rows = runWith({"Pacientes", "Turnos"}, {"?Freshen"});
  EXPECT_EQ(versions(plain, "PACIENTE"), patients);
  EXPECT_EQ(row(rows, "Pacientes").FILERECORDS, "12");
  ASSERT_EQ(messages.asked().size(), 2u);
  // Only the first message's mention of Turnos is checked, not its exact wording.
  EXPECT_NE(messages.asked()[0].text.cp1252().find("Turnos"), std::string::npos);
  EXPECT_EQ(messages.asked()[1].text,
            "Se copiaron a un archivo nuevo los registros de:|Pacientes (Varneta.dat)");
  // The refused table keeps its 4 records.
  EXPECT_EQ(versions(plain, "Turnos").size(), 4u);
}

// A run that ends says what it did, naming each table with its file (each
// file once for packing, which works on whole files), or that it did nothing.
TEST_F(FileManager, EachRunSaysWhatItDidNamingTheFiles) {
  addRecords(core::Pacientes::def(), 1, 3);
  addRecords(core::LogConsultas::def(), 1, 3);
  struct Case {
    std::vector<std::string> tagged;
    const char* button;
    const char* caption;
    std::string text;
  };
  // The Pack case names Varneta.dat once for both Pacientes and Consultas. The Especialidades
  // rebuild reports nothing done because the table is not stored.
  const Case cases[] = {
      {{"Pacientes", "LogConsultas"},
       "?Build",
       "Reconstruir",
       "Se reconstruyeron las claves de:|Pacientes (Varneta.dat)|LogConsultas (VarnetaC.dat)"},
      {{"Especialidades"}, "?Build", "Reconstruir", "No se reconstruyó ninguna tabla."_cp},
      {{"Pacientes", "Consultas", "LogConsultas"},
       "?Pack",
       "Compactar",
       "Se compactaron los archivos:|Varneta.dat|VarnetaC.dat"},
      {{"Pacientes"},
       "?Release",
       "Liberar",
       "Se liberaron los registros retenidos de:|Pacientes (Varneta.dat)"},
      {{"LogConsultas"},
       "?Freshen",
       "Refrescar",
       "Se copiaron a un archivo nuevo los registros de:|LogConsultas (VarnetaC.dat)"},
      {{"Pacientes", "Especialidades"},
       "?Create",
       "Crear",
       "Se crearon:|Especialidades (Varneta.dat)"},
      {{"Pacientes"}, "?Create", "Crear", "No faltaba ningún archivo: no se creó ninguno."_cp},
  };
  for (const Case& c : cases) {
    // Labels each failure with the case's button and expected text.
    SCOPED_TRACE(c.button + std::string(" ") + c.text);
    rt::closeDatabase();
    // Dropped before every case (IF EXISTS so a repeat drop succeeds), so each Create case starts
    // with Especialidades missing.
    ASSERT_EQ(execOn(rt::workingFolder() / "Varneta.dat", "DROP TABLE IF EXISTS ESPECIAL"),
              SQLITE_OK);
    reopenIn(rt::workingFolder());
    ScriptedMessages messages;
    runWith(c.tagged, {c.button});
    ASSERT_EQ(messages.asked().size(), 1u);
    EXPECT_EQ(messages.asked()[0].caption, c.caption);
    EXPECT_EQ(messages.asked()[0].icon, rt::MessageIcon::Information);
    EXPECT_EQ(messages.asked()[0].text, c.text);
  }
}

// Fills the file system of `filler` to within `room` bytes.
void fillLeaving(const fs::path& filler, std::uintmax_t room) {
  {
    // 64 KiB blocks are written until a write fails on the full disk. The braces close the stream
    // before its size is read.
    std::ofstream out(filler, std::ios::binary);
    const std::string block(64 * 1024, 'r');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  // Shrinking the filler by `room` frees that many bytes: kFullDiskRoom frees 256000, and 0 leaves
  // the disk full.
  fs::resize_file(filler, fs::file_size(filler) - room);
}

// Every table tagged, then Reconstruir or Compactar, on a full disk: the
// full disk is said once, naming the table (file) the run stopped at, which
// is left as it was, then what the run did and what it did not do: no later
// one is tried, each would fail the same way. On a disk with no room left
// that is the first table; with some, the large patients' table that no
// longer fits beside the others. Once space is freed the same run does them
// all.
TEST_F(FileManager, AFullDiskStopsTheRunAndIsSaidOnceWithWhatWasAndWasNotDone) {
  struct Case {
    const char* button;
    std::uintmax_t room;  // bytes left on the disk
    // With byFile, the expected lists name files, each once, rather than "table (file)".
    bool byFile;          // packing works on whole files
    std::string stoppedAt;
  };
  const Case cases[] = {
      {"?Build", 0, false, "AgendaRecordatoria (VarnetaA.dat)"},
      {"?Build", kFullDiskRoom, false, "Pacientes (Varneta.dat)"},
      {"?Pack", kFullDiskRoom, true, "Varneta.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button + (" " + c.stoppedAt));
    const bool build = std::string(c.button) == "?Build";
    // Every row tagged; what each names, in the list's order, each once.
    std::vector<std::string> all, names;
    for (const FileRow& r : fileRows()) {
      all.push_back(r.FILENAME);
      // Rows without a file handle name nothing in the message. They are still tagged through
      // `all`.
      if (!r.FILEHANDLE) continue;
      const std::string file = r.FILEHANDLE->storage().file->fileName;
      const std::string name = c.byFile ? file : r.FILENAME + " (" + file + ")";
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    // The expected message is built from the list's order: the names before `stop` are done, and
    // `stop` and those after it are not.
    const auto stop = std::find(names.begin(), names.end(), c.stoppedAt);
    ASSERT_NE(stop, names.end());
    const std::string done =
        build ? "Se reconstruyeron las claves de:" : "Se compactaron los archivos:";
    std::string said = std::string("No queda espacio en el disco: ") +
                       (build ? "la reconstrucción"_cp : "la compactación"_cp) + " se detuvo en " +
                       c.stoppedAt + ", que quedó como estaba.|"_cp;
    // When the run stopped at the first name, the nothing-rebuilt sentence replaces the done list,
    // and the loop below adds no names.
    said += stop == names.begin() ? "No se reconstruyó ninguna tabla."_cp : done;
    for (auto n = names.begin(); n != stop; ++n) said += "|" + *n;
    said += build ? "|No se reconstruyeron las claves de:" : "|No se compactaron los archivos:";
    for (auto n = stop; n != names.end(); ++n) said += "|" + *n;
    std::string allDone = done;
    for (const std::string& n : names) allDone += "|" + n;

    rt::closeDatabase();
    const fs::path folder = rt::testing::freshFolder("disco-lleno");
    // Each case gets its own 6 MB file system. Where none can be mounted, GTEST_SKIP ends the test
    // at the first case.
    rt::testing::FolderLimit limit(folder, rt::testing::FolderLimit::Tiny, "size=6m");
    if (!limit.active()) GTEST_SKIP() << "no small file system can be mounted here";
    reopenIn(folder);
    // Opening every table in the new folder creates them, and 0 is success.
    ASSERT_EQ(core::openAllTables(), 0);
    // 2000 patients with a 200-character field hold at least 400000 bytes of that field alone,
    // more than the 256000 left in the second and third cases.
    addRecords(core::Pacientes::def(), 1, kFullDiskPatients, std::string(200, 'p'));
    const fs::path plain = folder / "Varneta.dat";
    const auto patients = versions(plain, "PACIENTE");
    // The disk is filled only after the records are in place, so their insertion never meets the
    // full disk.
    fillLeaving(folder / "relleno", c.room);

    ScriptedMessages messages;
    runWith(all, {c.button});
    std::string told;
    // Every message text is gathered so a wrong count shows what was said.
    for (const auto& asked : messages.asked()) told += asked.text.cp1252() + "\n";
    ASSERT_EQ(messages.asked().size(), 1u) << told;
    EXPECT_EQ(messages.asked()[0].caption, build ? "Reconstruir" : "Compactar");
    EXPECT_EQ(messages.asked()[0].icon, rt::MessageIcon::Error);
    EXPECT_EQ(messages.asked()[0].text, said);
    EXPECT_EQ(versions(plain, "PACIENTE"), patients);
    for (const rt::DataFile* file : core::practiceDataFiles()) {
      EXPECT_EQ(rt::integrityCheck(*file), "ok") << file->fileName;
      // No journal is left beside any file: the stopped table's work ended without leaving an
      // interrupted write.
      EXPECT_FALSE(fs::exists(folder / (file->fileName + "-journal"))) << file->fileName;
    }

    // Removing the filler frees the disk, and the same tags and button then complete every name.
    fs::remove(folder / "relleno");
    ScriptedMessages again;
    runWith(all, {c.button});
    ASSERT_EQ(again.asked().size(), 1u);
    EXPECT_EQ(again.asked()[0].text, allDone);
    for (const rt::DataFile* file : core::practiceDataFiles())
      EXPECT_EQ(rt::integrityCheck(*file), "ok") << file->fileName;
    EXPECT_EQ(versions(plain, "PACIENTE"), patients);
    // Closed before the next case mounts its own folder.
    rt::closeDatabase();
  }
  // Back to the working folder, so the fixture's teardown finds the database where it opened it.
  reopenIn(rt::workingFolder());
}

// Cancel during a rebuild abandons that table's rebuild as a whole.
TEST_F(FileManager, ACancelledRebuildIsRolledBack) {
  addRecords(core::Pacientes::def(), 1, 20);
  rt::closeDatabase();
  const fs::path plain = rt::workingFolder() / "Varneta.dat";
  // Dropping this index beforehand means the rebuild has to make it again. The check below shows
  // that the remade index went with the rollback.
  ASSERT_EQ(execOn(plain, "DROP INDEX PACIENTE_PAS_002"), SQLITE_OK);
  reopenIn(rt::workingFolder());
  // A maintenance connection over every practice file, used directly without the window.
  rt::MaintenanceConnection connection(rt::workingFolder(), core::practiceDataFiles());
  std::atomic<bool> cancel{false};
  bool cancelled = false;
  std::vector<int> keys;
  EXPECT_EQ(connection.rebuildKeys(
                core::Pacientes::def(),
                [&](int key) {
                  keys.push_back(key);
                  // The callback reports each key number as it starts and asks to cancel once key
                  // 1 is reported. {0, 1} shows no later key began.
                  if (key == 1) cancel = true;
                },
                cancel, &cancelled),
            0);
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(keys, (std::vector<int>{0, 1}));
  EXPECT_EQ(rt::testing::commandOutput(
                "sqlite3 '" + plain.string() +
                "' \"SELECT count(*) FROM sqlite_master WHERE name = 'PACIENTE_PAS_002'\""),
            "0\n")
      << "the key made again in the rebuild went with it";
  cancel = false;
  // An empty callback is accepted, and the uncancelled rebuild leaves the file sound.
  EXPECT_EQ(connection.rebuildKeys(core::Pacientes::def(), {}, cancel, &cancelled), 0);
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
}

TEST_F(FileManager, CountingAnEmptyTableEndsAtAHundredPercent) {
  rt::MaintenanceConnection connection(
      rt::workingFolder(),
      {&core::mainDataFile(), &core::clinicalDataFile(), &core::agendaDataFile()});
  addRecords(core::Feriados::def(), 1, 0);
  // -1 before the call, so the check below proves countRecords wrote the count.
  std::int64_t records = -1;
  std::vector<int> seen;
  EXPECT_EQ(
      connection.countRecords(core::Feriados::def(), &records, [&](int p) { seen.push_back(p); }),
      0);
  EXPECT_EQ(records, 0);
  // An empty table reports progress exactly once, at 100, with no 0 before it.
  EXPECT_EQ(seen, std::vector<int>{100});
}

}  // namespace
}  // namespace admin
