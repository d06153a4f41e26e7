// The repair program on damaged copies of the plain data file: what it gives
// back, what it keeps, and when it changes nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "admin/tests/admin_fixture.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_registration.h"
#include "platform/base/child_process.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/testing/folder_limit.h"
#include "platform/base/testing/test_deadline.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/maintenance.h"
#include "platform/data/testing/other_workstation.h"
#include "platform/data/testing/table_rows.h"
#include "platform/ui/testing/pdf_probe.h"

namespace admin {
namespace {

namespace fs = std::filesystem;

class Repair : public AdminFixture {
 protected:
  // A copy of the plain data file and its structure in a folder of its own.
  fs::path copyWithStructure() {
    rt::closeDatabase();
    const fs::path folder = scratch("reparar");
    fs::copy_file(rt::workingFolder() / "Varneta.dat", folder / "Varneta.dat");
    reopenIn(rt::workingFolder());
    EXPECT_EQ(rt::writeStructureFile(core::mainDataFile(), core::registeredTables(),
                                     folder / "Varneta.tpe"),
              0);
    return folder;
  }
  // A copy of a data file of the practice and its structure in a folder of
  // its own; the copy's path.
  fs::path copyOfFile(const rt::DataFile& file) {
    rt::closeDatabase();
    const fs::path folder = scratch("copia");
    fs::copy_file(rt::workingFolder() / file.fileName, folder / file.fileName);
    reopenIn(rt::workingFolder());
    const std::string base = file.fileName.substr(0, file.fileName.rfind('.'));
    EXPECT_EQ(rt::writeStructureFile(file, core::registeredTables(), folder / (base + ".tpe")), 0);
    return folder / file.fileName;
  }
  // Every file of a folder and its bytes.
  static std::map<std::string, std::string> folderBytes(const fs::path& folder) {
    std::map<std::string, std::string> bytes;
    for (const auto& entry : fs::directory_iterator(folder))
      bytes[entry.path().filename().string()] = slurp(entry.path());
    return bytes;
  }
  // A super-journal listing the journals of the plain and the clinical file
  // of a folder, as a commit over both writes it.
  static void writeSuperJournal(const fs::path& super) {
    std::ofstream out(super, std::ios::binary);
    for (const char* name : {"Varneta.dat-journal", "VarnetaC.dat-journal"})
      out << (super.parent_path() / name).string() << '\0';
  }
  // A copy of the three data files in a folder of its own.
  fs::path copyOfThePractice(const std::string& name) {
    rt::closeDatabase();
    const fs::path folder = scratch(name);
    for (const rt::DataFile* file : core::practiceDataFiles())
      fs::copy_file(rt::workingFolder() / file->fileName, folder / file->fileName);
    reopenIn(rt::workingFolder());
    return folder;
  }
  // One byte of the name of a patients' index changed in the schema: SQLite
  // reads nothing of the file. The file's bytes after; empty when there is
  // no such name.
  static std::string damageIndexName(const fs::path& file) {
    std::string bytes = slurp(file);
    const std::size_t name = bytes.find("index" + core::Pacientes::def().storageName + "_");
    if (name == std::string::npos) return {};
    bytes[name + 5 + core::Pacientes::def().storageName.size() + 1] ^= 0x01;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return bytes;
  }
  static int datfix(const fs::path& folder, const std::string& args,
                    std::string* output = nullptr) {
    const std::string command = "cd '" + folder.string() + "' && '" VARNETA_DATFIX_BINARY "' " +
                                args + " > datfix.out 2>&1";
    const int status = std::system(command.c_str());
    if (output) *output = slurp(folder / "datfix.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(Repair, AnOverwrittenPageLosesOnlyItsRecordsAndTheDamagedFileIsKept) {
  for (int i = 1; i <= 400; ++i)
    addRecords(core::Pacientes::def(), i, i, "Paciente-" + std::string(40, 'x'));
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  // A leaf page of the patients in the middle of the file, overwritten.
  const std::string pages =
      rt::testing::commandOutput("sqlite3 '" + file.string() +
                                 "' \"SELECT pageno, pgsize FROM dbstat WHERE name = 'PACIENTE' "
                                 "AND pagetype = 'leaf' ORDER BY pageno\"");
  std::vector<std::pair<long, long>> leaves;
  std::istringstream lines(pages);
  for (std::string line; std::getline(lines, line);) {
    leaves.emplace_back(std::stol(line.substr(0, line.find('|'))),
                        std::stol(line.substr(line.find('|') + 1)));
  }
  ASSERT_GE(leaves.size(), 4u) << pages;
  const auto [page, size] = leaves[leaves.size() / 2];
  {
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp((page - 1) * size);
    out << std::string(size, '\xA5');
  }
  const std::string damaged = slurp(file);
  ASSERT_NE(
      rt::testing::commandOutput("sqlite3 '" + file.string() + "' 'PRAGMA integrity_check' 2>&1"),
      "ok\n");

  std::string output;
  // Records were lost: the repair is not said to be whole.
  EXPECT_EQ(datfix(folder, "Varneta.dat  /E:Varneta.tpe /K /A", &output), 7) << output;
  EXPECT_EQ(slurp(folder / "Varneta.dat.dañado"), damaged);
  reopenIn(folder);
  EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
  const std::int64_t kept = count(core::Pacientes::def());
  EXPECT_GT(kept, 300);
  EXPECT_LT(kept, 400);
  rt::Table& t = rt::table(core::Pacientes::def());
  t.setToStart(0);
  int read = 0;
  while (t.next() == rt::Step::Record) {
    ++read;
    const rt::FieldDef& name =
        core::Pacientes::def().fields.at(core::Pacientes::def().fieldIndex("Nombre"));
    EXPECT_EQ(std::string(rt::clip(rt::fieldText(name, t.record()))).substr(0, 9), "Paciente-");
  }
  EXPECT_EQ(read, kept);
  reopenIn(rt::workingFolder());
}

// A value of a row changed on its table's page, its index entries left as
// they were (a plain file has no tag over its rows): the indexes contradict
// the row, which is kept and named, and the repair is not said to be whole.
TEST_F(Repair, ARowItsOwnIndexesContradictIsNamedAndTheRepairIsIncomplete) {
  addRecords(core::Usuarios::def(), 1, 200, "Usuario-");
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  std::string bytes = slurp(file);
  const std::size_t pageSize =
      static_cast<unsigned char>(bytes[16]) << 8 | static_cast<unsigned char>(bytes[17]);
  // Every text of row 115 on the table's leaf, none in an index's.
  int changed = 0;
  for (std::size_t at = bytes.find("Usuario-115"); at != std::string::npos;
       at = bytes.find("Usuario-115", at + 1)) {
    const std::size_t page = at / pageSize * pageSize;
    if (bytes[page + (page == 0 ? 100 : 0)] != 0x0D) continue;  // a table's leaf
    bytes[at + 10] = 'Z';
    ++changed;
  }
  ASSERT_GT(changed, 0);
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 7) << output;
  EXPECT_EQ(output.rfind("Reparación incompleta de Varneta.dat: 200 registros recuperados", 0), 0u)
      << output;
  EXPECT_NE(output.find("1 registro que sus índices contradicen (" +
                        core::Usuarios::def().storageName + " 115: revise sus valores)"),
            std::string::npos)
      << output;
  reopenIn(folder);
  EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
  EXPECT_EQ(count(core::Usuarios::def()), 200) << "the row is kept";
  reopenIn(rt::workingFolder());
}

// One byte of an index name in the schema changed: SQLite reads nothing of
// the file, the repair reads every record from the table pages.
TEST_F(Repair, ADamagedSchemaGivesEveryRecordBackAndTheDamagedFileIsKept) {
  addRecords(core::Pacientes::def(), 1, 40, "Paciente ñandú "_cp);
  addRecords(core::Macros::def(), 1, 13, std::string(3000, 'm'));  // records spilling over pages
  addRecords(core::Usuarios::def(), 1, 10);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const std::string bytes = damageIndexName(file);
  ASSERT_FALSE(bytes.empty());
  ASSERT_NE(rt::testing::commandOutput("sqlite3 '" + file.string() +
                                       "' 'SELECT count(*) FROM PACIENTE' 2>&1")
                .find("malformed database schema"),
            std::string::npos);

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 0) << output;
  EXPECT_NE(output.find("63 registros recuperados, 0 ilegibles; el archivo dañado quedó como "
                        "Varneta.dat.dañado."),
            std::string::npos)
      << output;
  EXPECT_TRUE(slurp(folder / "Varneta.dat.dañado") == bytes)
      << "the damaged file is kept as it was";
  reopenIn(folder);
  EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
  EXPECT_EQ(count(core::Pacientes::def()), 40);
  EXPECT_EQ(count(core::Macros::def()), 13);
  EXPECT_EQ(count(core::Usuarios::def()), 10);
  rt::Table& t = rt::table(core::Pacientes::def());
  t.setToStart(0);
  ASSERT_EQ(t.next(), rt::Step::Record);
  const rt::FieldDef& field =
      core::Pacientes::def().fields.at(core::Pacientes::def().fieldIndex("Nombre"));
  EXPECT_EQ(std::string(rt::clip(rt::fieldText(field, t.record()))).substr(0, 15),
            "Paciente ñandú "_cp);
  reopenIn(rt::workingFolder());
}

// A repair that would leave less than it found, or that finds nothing, or
// that meets a journal of an unfinished write, changes nothing.
TEST_F(Repair, ARepairThatCannotKeepWhatItReadsChangesNothing) {
  struct Case {
    const char* name;
    int records;
    std::function<void(const fs::path& folder, std::string& bytes)> damage;
    int code;
    const char* says;
  };
  auto damageSchema = [](const fs::path&, std::string& bytes) {
    const std::size_t at = bytes.find("indexPACIENTE_");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 14] ^= 0x01;
  };
  const std::vector<Case> cases = {
      {"nothing readable", 0, damageSchema, 2,
       "No se recuperó ningún registro de Varneta.dat: no se modificó."},
      // A journal header as SQLite writes it (magic, no record yet, a
      // checksum seed, the file's pages, sector and page size): sound.
      {"a journal beside", 5,
       [](const fs::path& folder, std::string&) {
         std::ofstream(folder / "Varneta.dat-journal", std::ios::binary)
             << std::string(
                    "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7\0\0\0\0\x12\x34\x56\x78"
                    "\0\0\0\x10\0\0\x02\0\0\0\x10\0",
                    28)
             << std::string(512 - 28, '\0');
       },
       3, "Junto a Varneta.dat está el diario Varneta.dat-journal"},
      {"a super-journal beside", 5,
       [](const fs::path& folder, std::string&) {
         std::ofstream(folder / "Varneta.dat-mj0A1B2C3D") << "x";
       },
       3, "Varneta.dat-mj0A1B2C3D de una escritura en curso o interrumpida"},
      // A table the description does not know, found only in the pages.
      {"an unknown table", 5,
       [&](const fs::path& folder, std::string& bytes) {
         ASSERT_EQ(execOn(folder / "Varneta.dat",
                          "CREATE TABLE EXTRA (_id INTEGER PRIMARY KEY, a TEXT); "
                          "INSERT INTO EXTRA (a) VALUES ('x')"),
                   SQLITE_OK);
         bytes = slurp(folder / "Varneta.dat");
         damageSchema(folder, bytes);
       },
       4, "tiene la tabla EXTRA, que la descripción no conoce: no se modificó."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt::closeDatabase();
    for (const char* name : {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat"})
      fs::remove(rt::workingFolder() / name);
    ASSERT_EQ(core::openPracticeDatabase(rt::workingFolder()), 0);
    ASSERT_EQ(core::openAllTables(), 0);
    if (c.records) addRecords(core::Pacientes::def(), 1, c.records);
    const fs::path folder = copyWithStructure();
    const fs::path file = folder / "Varneta.dat";
    std::string bytes = slurp(file);
    c.damage(folder, bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    std::string output;
    EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), c.code) << output;
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_TRUE(slurp(file) == bytes) << "the file is left as it was";
    EXPECT_FALSE(fs::exists(folder / "Varneta.dat.dañado"));
  }
}

// A terminal reads UTF-8: the checker's refusal comes in it.
TEST_F(Repair, TheCheckerSpeaksUtf8) {
  const fs::path folder = copyWithStructure();
  for (const char* name : {"VarnetaC.dat", "VarnetaA.dat"})
    fs::copy_file(rt::workingFolder() / name, folder / name);
  std::ofstream(folder / "Varneta.dat", std::ios::trunc).close();
  const std::string output =
      rt::testing::commandOutput("'" VARNETA_DATCHECK_BINARY "' '" + folder.string() + "' 2>&1");
  EXPECT_NE(output.find("El archivo de datos Varneta.dat está vacío."), std::string::npos)
      << output;
}

TEST_F(Repair, AFileOfANewerStructureOrInUseIsLeftAsItWas) {
  addRecords(core::Pacientes::def(), 1, 10);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  ASSERT_EQ(execOn(file, "UPDATE _varneta_meta SET version = version + 1 WHERE tbl = 'PACIENTE'"),
            SQLITE_OK);
  const std::string before = slurp(file);
  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 4) << output;
  EXPECT_EQ(slurp(file), before);
  EXPECT_FALSE(fs::exists(folder / "Varneta.dat.dañado"));
  EXPECT_EQ(datfix(folder, "Varneta.dat", &output), 1) << output;
}

// Another workstation reads the file for the whole repair, so the repair
// cannot take the file's lock: refused, it leaves the file as it was and no
// copy of it behind.
TEST_F(Repair, ARefusedRepairLeavesNothingBehind) {
  addRecords(core::Pacientes::def(), 1, 60, "Paciente-" + std::string(40, 'x'));
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const std::string bytes = damageIndexName(file);
  ASSERT_FALSE(bytes.empty());
  // It reads until the repair has ended (told by a file), however long the
  // repair takes on a loaded machine; a minute at most (scaled).
  const fs::path done = rt::workingFolder() / "repair-ended";
  fs::remove(done);
  // It ends with the test however that ends (killed by a time limit).
  rt::ChildProgram reader;
  reader.arguments = {"/usr/bin/python3",
                      "-c",
                      "import os,sqlite3,sys,time\n"
                      "c=sqlite3.connect(sys.argv[1],isolation_level=None)\n"
                      "c.execute('PRAGMA writable_schema=ON'); c.execute('BEGIN')\n"
                      "c.execute('SELECT count(*) FROM sqlite_master').fetchall()\n"
                      "print('reading',flush=True)\n"
                      "end=time.time()+float(sys.argv[3])\n"
                      "while not os.path.exists(sys.argv[2]) and time.time()<end: time.sleep(0.02)",
                      file.string(),
                      done.string(),
                      std::to_string(rt::testing::scaled(std::chrono::minutes(1)).count() / 1000)};
  reader.output = rt::ChildProgram::Output::kPipe;
  const rt::StartedChild started = rt::startEndingWithThisProcess(reader);
  ASSERT_GT(started.pid, 0);
  FILE* other = fdopen(started.output, "r");
  ASSERT_NE(other, nullptr);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, other), nullptr);
  ASSERT_EQ(std::string(line), "reading\n");
  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 3) << output;
  std::ofstream(done).close();
  std::fclose(other);
  waitpid(started.pid, nullptr, 0);
  EXPECT_EQ(output, "El archivo Varneta.dat está en uso por otra estación: no se modificó.\n");
  EXPECT_TRUE(slurp(file) == bytes);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find("dañado"), std::string::npos)
        << entry.path().filename() << " left behind";
  }
}

// A journal beside a file another workstation holds for its write is that
// workstation's live journal, whatever it holds yet (nothing, just created,
// or its header): the repair says the file is in use, never that a write
// was cut short, and leaves the folder as it was.
TEST_F(Repair, AJournalBesideAFileAnotherWorkstationHoldsIsInUse) {
  addRecords(core::Pacientes::def(), 1, 5);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const fs::path journal = folder / "Varneta.dat-journal";
  const auto contents = [&] {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
      // The tool's output, which the test reads.
      if (entry.path().filename() != "datfix.out")
        found[entry.path().filename().string()] = slurp(entry.path());
    }
    return found;
  };
  const std::string header = std::string(
                                 "\xd9\xd5\x05\xf9\x20\xa1\x63\xd7\0\0\0\0\x12\x34\x56\x78"
                                 "\0\0\0\x10\0\0\x02\0\0\0\x10\0",
                                 28) +
                             std::string(512 - 28, '\0');
  for (const auto& [what, bytes] : {std::pair<const char*, std::string>{"just created", ""},
                                    std::pair<const char*, std::string>{"its header", header}}) {
    SCOPED_TRACE(what);
    const auto before = contents();
    rt::testing::OtherWorkstation holder(file);
    ASSERT_TRUE(holder.holdWriteLock()) << holder.error();
    std::ofstream(journal, std::ios::binary) << bytes;
    std::string output;
    EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 3) << output;
    EXPECT_NE(output.find("El archivo Varneta.dat está en uso por otra estación: no se modificó."),
              std::string::npos)
        << output;
    // The journal is read while the file is held; the file once released
    // (closing it in this process would end the hold).
    EXPECT_TRUE(fs::exists(journal) && slurp(journal) == bytes) << "the journal is left as it was";
    holder.release();
    fs::remove(journal);
    EXPECT_TRUE(contents() == before) << "nothing removed, changed or left behind";
  }
}

// A file of 60 patients, written by the program, damaged in one of the ways
// a disk or a cut copy damages it: every patient comes back, each as it was
// written.
TEST_F(Repair, EveryPatientWhoseCellsAreIntactComesBack) {
  struct Case {
    const char* name;
    // Damages the file, knowing its page size; answers what it did.
    std::function<std::string(const fs::path& file, long pageSize)> damage;
    int code;
    const char* says;
  };
  const std::string patients = "SELECT * FROM PACIENTE ORDER BY _id";
  const std::vector<Case> cases = {
      {"the header of the leaf holding most patients",
       [](const fs::path& file, long pageSize) {
         const long page = fullestLeaf(file, "PACIENTE");
         overwrite(file, (page - 1) * pageSize, std::string(8, '\xA5'));
         return "page " + std::to_string(page);
       },
       // Its rows come back whole, read by their cells; nothing shows that
       // the damage kept to the header, so they are named for review.
       7,
       "Reparación incompleta de Varneta.dat: 100 registros recuperados, 0 ilegibles, 22 "
       "registros que pueden haber cambiado (PACIENTE 1 a 22: revise sus valores);"},
      {"the file cut short by its last page, of another table",
       [](const fs::path& file, long pageSize) {
         const long pages = sqliteNumber(file, "PRAGMA page_count");
         const std::string owner =
             sqliteSays(file, "SELECT name FROM dbstat WHERE pageno = " + std::to_string(pages));
         EXPECT_EQ(owner, "Turnos\n");
         fs::resize_file(file, static_cast<std::uintmax_t>((pages - 1) * pageSize));
         return "cut at page " + std::to_string(pages - 1);
       },
       // The appointment on the page cut off is lost, and the page is
       // said: whatever it held is not counted, no number is guessed.
       7,
       "Reparación incompleta de Varneta.dat: 99 registros recuperados, 1 página que falta "
       "(Turnos);"},
      {"the root page of the patients, an interior page, lost",
       [](const fs::path& file, long pageSize) {
         const long root =
             sqliteNumber(file, "SELECT rootpage FROM sqlite_master WHERE name = 'PACIENTE'");
         EXPECT_EQ(
             sqliteSays(file, "SELECT pagetype FROM dbstat WHERE pageno = " + std::to_string(root)),
             "internal\n");
         overwrite(file, (root - 1) * pageSize,
                   std::string(static_cast<std::size_t>(pageSize), '\0'));
         return "root " + std::to_string(root);
       },
       0, "Reparado Varneta.dat: 100 registros recuperados, 0 ilegibles;"},
  };
  addRecords(core::Pacientes::def(), 1, 60, "Paciente ñ "_cp);
  addRecords(core::Turnos::def(), 1, 40, std::string(200, 't'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = copyWithStructure();
    const fs::path file = folder / "Varneta.dat";
    const std::string written = sqliteSays(file, patients);
    ASSERT_EQ(sqliteNumber(file, "SELECT count(*) FROM PACIENTE"), 60);
    const long pageSize = sqliteNumber(file, "PRAGMA page_size");
    const std::string what = c.damage(file, pageSize);
    ASSERT_TRUE(sqliteSays(file, patients) != written) << what;

    std::string output;
    EXPECT_EQ(datfix(folder, "Varneta.dat  /E:Varneta.tpe /K /A", &output), c.code) << output;
    EXPECT_EQ(output.rfind(c.says, 0), 0u) << output;
    EXPECT_TRUE(sqliteSays(file, patients) == written)
        << what << ": " << sqliteSays(file, "SELECT count(*) FROM PACIENTE");
    EXPECT_TRUE(fs::exists(folder / "Varneta.dat.dañado"));
    reopenIn(folder);
    EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
    reopenIn(rt::workingFolder());
  }
}

// The file cut where the patients' leaves begin: the interior page that
// names them survives, the leaves do not. The pages it names and the file
// does not hold are counted and their table named; the repair is not said
// to be done.
TEST_F(Repair, PagesATreeNamesButTheFileDoesNotHoldAreSaidAndTheRepairIsIncomplete) {
  addRecords(core::Usuarios::def(), 1, 13);
  addRecords(core::Pacientes::def(), 1, 65, "Paciente " + std::string(300, 'p'));
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const long pageSize = sqliteNumber(file, "PRAGMA page_size");
  const long root =
      sqliteNumber(file, "SELECT rootpage FROM sqlite_master WHERE name = 'PACIENTE'");
  const long firstLeaf = sqliteNumber(
      file, "SELECT min(pageno) FROM dbstat WHERE name = 'PACIENTE' AND pagetype = 'leaf'");
  const long leaves = sqliteNumber(
      file, "SELECT count(*) FROM dbstat WHERE name = 'PACIENTE' AND pagetype = 'leaf'");
  ASSERT_LT(root, firstLeaf);
  ASSERT_GT(leaves, 1);
  const long lastPage = sqliteNumber(file, "PRAGMA page_count");
  const long cutAway = lastPage - firstLeaf + 1;
  fs::resize_file(file, static_cast<std::uintmax_t>((firstLeaf - 1) * pageSize));

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 7) << output;
  EXPECT_EQ(output.find("Reparado"), std::string::npos) << output;
  EXPECT_EQ(output.find(" 0 ilegibles"), std::string::npos) << output;
  EXPECT_NE(output.find("Reparación incompleta de Varneta.dat: "), std::string::npos) << output;
  EXPECT_NE(output.find(std::to_string(leaves) + " páginas que faltan (PACIENTE"),
            std::string::npos)
      << output << " (" << cutAway << " pages cut away)";
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM PACIENTE"), 0);
}

// Nothing damaged: nothing changed, and the repair says so.
TEST_F(Repair, ASoundFileIsSaidToHaveNoDamageAndIsLeftAsItWas) {
  addRecords(core::Pacientes::def(), 1, 30);
  const fs::path folder = copyWithStructure();
  const std::string before = slurp(folder / "Varneta.dat");
  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 0) << output;
  EXPECT_EQ(output, "El archivo Varneta.dat no tiene daños: no se modificó.\n");
  EXPECT_TRUE(slurp(folder / "Varneta.dat") == before);
  EXPECT_FALSE(fs::exists(folder / "Varneta.dat.dañado"));
}

// A file in a folder the repair cannot write beside it (an account without
// the right, a full disk) is judged before anything is written there: a
// sound file, plain or sealed, is said sound; a damaged one, whose kept copy
// cannot be written, is left as it was, and the line says why.
TEST_F(Repair, AFileInAFolderTheRepairCannotWriteIsJudgedFirst) {
  if (::geteuid() != 0) GTEST_SKIP() << "the account and the small disk are had as root";
  addRecords(core::Pacientes::def(), 1, 30);
  struct Case {
    const char* what;
    const rt::DataFile* file;
    bool damaged;
    bool fullDisk;
    int code;
    std::string says;
  };
  const std::string plain = core::mainDataFile().fileName;
  const std::string sealed = core::clinicalDataFile().fileName;
  const std::string noCopy =
      "No se pudo guardar una copia del archivo dañado: no se pudo escribir ";
  const std::vector<Case> cases = {
      {"sound, no right", &core::mainDataFile(), false, false, 0,
       "El archivo " + plain + " no tiene daños: no se modificó."},
      {"sealed sound, no right", &core::clinicalDataFile(), false, false, 0,
       "El archivo " + sealed + " no tiene daños: no se modificó."},
      {"damaged, no right", &core::mainDataFile(), true, false, 5,
       noCopy + plain + ".dañado: la cuenta nobody no tiene permiso para escribir en la carpeta "},
      {"sealed damaged, no right", &core::clinicalDataFile(), true, false, 5,
       noCopy + sealed + ".dañado: la cuenta nobody no tiene permiso para escribir en la carpeta "},
      {"sound, full disk", &core::mainDataFile(), false, true, 0,
       "El archivo " + plain + " no tiene daños: no se modificó."},
      {"damaged, full disk", &core::mainDataFile(), true, true, 5,
       noCopy + plain + ".dañado: no queda espacio en el disco. No se modificó."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path copy = copyOfFile(*c.file);
    const std::string name = c.file->fileName;
    const std::string structure = name.substr(0, name.rfind('.')) + ".tpe";
    if (c.damaged) {
      // A stretch in the middle of the file: an index name of the plain
      // file, a page of the sealed one.
      if (c.file->ownerPassword.empty()) {
        ASSERT_FALSE(damageIndexName(copy).empty());
      } else {
        std::fstream out(copy, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(fs::file_size(copy) / 2));
        out << std::string(64, '\x5A');
      }
    }
    // A folder of its own that every account may enter.
    char made[] = "/tmp/varneta-sin-escritura-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const fs::path folder = made;
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    std::unique_ptr<rt::testing::FolderLimit> limit;
    if (c.fullDisk) {
      limit = std::make_unique<rt::testing::FolderLimit>(folder, rt::testing::FolderLimit::Tiny,
                                                         "size=8m");
      if (!limit->active()) GTEST_SKIP() << "no small file system can be mounted here";
    }
    for (const fs::path& from : {copy, copy.parent_path() / structure}) {
      fs::copy_file(from, folder / from.filename());
      fs::permissions(folder / from.filename(), fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::group_write |
                                                    fs::perms::others_read |
                                                    fs::perms::others_write);
    }
    std::string as;
    if (c.fullDisk) {
      // Whatever room is left, taken.
      std::ofstream filler(folder / "relleno", std::ios::binary);
      const std::string block(64 * 1024, 'r');
      while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
      }
    } else {
      as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const std::string before = slurp(folder / name);
    const std::string command = "cd '" + folder.string() + "' && " + as +
                                "'" VARNETA_DATFIX_BINARY "' " + name + " /E:" + structure + " /A";
    const std::string output = rt::testing::commandOutput(command + " 2>&1");
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    EXPECT_EQ(output.rfind(c.says, 0), 0u) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << output;
    EXPECT_TRUE(slurp(folder / name) == before);
    EXPECT_FALSE(fs::exists(folder / (name + ".dañado")));
    limit.reset();
    fs::remove_all(folder);
  }
}

// The data file and its journal as a crash leaves them just before a
// commit deletes the journal: the write done in the file, the journal that
// undoes it.
fs::path crashImage;

void copyBeforeTheJournalGoes(const char* path, bool done) {
  const fs::path journal(path);
  if (done || crashImage.empty() || journal.filename() != "Varneta.dat-journal") return;
  for (const char* name : {"Varneta.dat", "Varneta.dat-journal"}) {
    fs::copy_file(journal.parent_path() / name, crashImage / name,
                  fs::copy_options::overwrite_existing);
  }
}

// A sound journal is the program's to roll back: the repair leaves it. One
// that fails its check (a bit of a page copy changed, where SQLite's own
// checksum of the record does not look) is rolled back by the repair as far
// as its records pass, then set aside and kept. A plain journal's records
// are vouched for by its header's tag alone: none passes here, so the
// write stays, and the repair says so, naming the records on the pages it
// left, never that it undid it.
TEST_F(Repair, AJournalThatFailsItsCheckIsUndoneAsFarAsItsRecordsPassAndSetAside) {
  addRecords(core::Pacientes::def(), 1, 40, "Paciente " + std::string(200, 'p'));
  const fs::path folder = scratch("diario");
  ASSERT_EQ(rt::writeStructureFile(core::mainDataFile(), core::registeredTables(),
                                   folder / "Varneta.tpe"),
            0);
  crashImage = folder;
  rt::setDeleteHook(copyBeforeTheJournalGoes);
  addRecords(core::Pacientes::def(), 41, 41, "Paciente " + std::string(200, 'p'));
  rt::setDeleteHook(nullptr);
  crashImage.clear();
  const fs::path journal = folder / "Varneta.dat-journal";
  std::string bytes = slurp(journal);
  ASSERT_GT(bytes.size(), 2048u);

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 3) << output;
  EXPECT_TRUE(slurp(journal) == bytes) << "a sound journal is left where it is";

  bytes[bytes.size() / 2] ^= 0x01;
  std::ofstream(journal, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 7) << output;
  EXPECT_EQ(output.rfind("Reparación incompleta de Varneta.dat: su estructura no tiene daños, "
                         "no se modificó; ",
                         0),
            0u)
      << output;
  EXPECT_NE(output.find("pueden haber quedado como los dejó la escritura interrumpida (PACIENTE "),
            std::string::npos)
      << output;
  EXPECT_NE(output.find(" a 41: revise sus valores)"), std::string::npos) << output;
  EXPECT_NE(output.find("El diario Varneta.dat-journal de una escritura interrumpida no pasó su "
                        "control: ningún registro del diario que esa escritura cambió pasó su "
                        "control, y no se deshizo; "),
            std::string::npos)
      << output;
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_TRUE(slurp(folder / "Varneta.dat-journal.dañado") == bytes) << "kept as it was";
  reopenIn(folder);
  EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
  EXPECT_EQ(count(core::Pacientes::def()), 41) << "the write stays, named";
  reopenIn(rt::workingFolder());
}

// A folder a commit killed on its way left: the plain file's journal, hot,
// and a super-journal of the same moment that the journal does not name.
// The checker reports the journal as pending (nothing of it is "ok"), and
// removes nothing; the program's start then undoes the write.
TEST_F(Repair, TheCheckerReportsAPendingJournal) {
  addRecords(core::Pacientes::def(), 1, 40);
  const fs::path folder = scratch("pendiente");
  crashImage = folder;
  rt::setDeleteHook(copyBeforeTheJournalGoes);
  addRecords(core::Pacientes::def(), 41, 41);
  rt::setDeleteHook(nullptr);
  crashImage.clear();
  rt::closeDatabase();
  for (const char* name : {"VarnetaC.dat", "VarnetaA.dat"})
    fs::copy_file(rt::workingFolder() / name, folder / name);
  reopenIn(rt::workingFolder());
  writeSuperJournal(folder / "Varneta.dat-mj0A1B2C3D");
  const std::map<std::string, std::string> before = folderBytes(folder);
  ASSERT_TRUE(before.count("Varneta.dat-journal"));
  const std::string command = "'" VARNETA_DATCHECK_BINARY "' '" + folder.string() + "' 2>&1";
  const std::string output = rt::testing::commandOutput(command);
  EXPECT_NE(output.find("El diario Varneta.dat-journal de una escritura interrumpida en el archivo "
                        "de datos Varneta.dat está pendiente"),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("ok"), std::string::npos) << output;
  EXPECT_NE(std::system((command + " > /dev/null").c_str()), 0);
  EXPECT_TRUE(folderBytes(folder) == before) << "nothing removed, nothing changed";

  reopenIn(folder);
  EXPECT_EQ(count(core::Pacientes::def()), 40) << "the start undoes the write";
  reopenIn(rt::workingFolder());
}

// Another workstation holds a file for its write (its exclusive lock, no
// journal yet) as the checker opens the folder: the checker says the file
// is in use there, as it does while that workstation's journal exists, and
// ends as for a busy file. A sealed file held then is left out of the open:
// in use too, never "not attached".
TEST_F(Repair, TheCheckerSaysAFileAnotherWorkstationHoldsIsInUse) {
  const fs::path folder = copyOfThePractice("ocupado");
  for (const rt::DataFile* file : core::practiceDataFiles()) {
    SCOPED_TRACE(file->fileName);
    rt::testing::OtherWorkstation holder(folder / file->fileName);
    ASSERT_TRUE(holder.run("BEGIN EXCLUSIVE")) << holder.error();
    ASSERT_TRUE(holder.run("SELECT count(*) FROM sqlite_master")) << holder.error();
    ASSERT_FALSE(fs::exists(folder / (file->fileName + "-journal")));
    const std::string command = "'" VARNETA_DATCHECK_BINARY "' '" + folder.string() + "'";
    const std::string output = rt::testing::commandOutput(command + " 2>&1");
    EXPECT_NE(output.find("El archivo de datos " + file->fileName +
                          " está en uso por otra estación de trabajo, que escribe en él."),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("not attached"), std::string::npos) << output;
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << output;
    holder.run("ROLLBACK");
  }
}

// The checker creates nothing: a folder without data (a share that is not
// mounted, a wrong folder) is refused with an exit code of its own, named,
// and left as it was; one that lacks a file beside data is a problem.
TEST_F(Repair, TheCheckerRefusesAFolderWithoutDataAndCreatesNothing) {
  struct Case {
    const char* what;
    std::vector<const char*> emptyFiles, copiedFiles;
    bool folderExists;
    int code;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"no files",
       {},
       {},
       true,
       4,
       "no es una carpeta de datos del programa: no tiene datos en Varneta.dat, VarnetaC.dat, "
       "VarnetaA.dat. No se comprobó nada."},
      {"empty files",
       {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat"},
       {},
       true,
       4,
       "no es una carpeta de datos del programa"},
      {"no folder", {}, {}, false, 4, "no es una carpeta de datos del programa"},
      {"a file missing",
       {},
       {"Varneta.dat", "VarnetaC.dat"},
       true,
       1,
       "Falta el archivo de datos VarnetaA.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path folder = scratch("sin-datos");
    if (!c.folderExists) {
      fs::remove(folder);
      folder /= "no-montada";
    }
    for (const char* name : c.emptyFiles) std::ofstream(folder / name).close();
    for (const char* name : c.copiedFiles) fs::copy_file(rt::workingFolder() / name, folder / name);
    std::map<std::string, std::uintmax_t> before;
    if (c.folderExists) {
      for (const auto& entry : fs::directory_iterator(folder))
        before[entry.path().filename().string()] = fs::file_size(entry.path());
    }
    const std::string command = "'" VARNETA_DATCHECK_BINARY "' '" + folder.string() + "'";
    const std::string output = rt::testing::commandOutput(command + " 2>&1");
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
    EXPECT_NE(output.find(folder.string()), std::string::npos) << output;
    EXPECT_EQ(output.find("ok"), std::string::npos) << output;
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << output;
    std::map<std::string, std::uintmax_t> after;
    if (fs::exists(folder)) {
      for (const auto& entry : fs::directory_iterator(folder))
        after[entry.path().filename().string()] = fs::file_size(entry.path());
    }
    EXPECT_TRUE(after == before) << "nothing created, nothing changed";
    EXPECT_EQ(fs::exists(folder), c.folderExists);
  }
}

// A writer killed at its first sync leaves a journal whose header was never
// completed (it counts nothing) and, for a write over several files, the
// super-journal that lists it; a super-journal may also outlive every
// journal it lists. The checker names such a journal, leaves it and the
// super-journal where they are, and judges the files as they stand; the
// program's start then removes them.
TEST_F(Repair, TheCheckerNamesAndLeavesWhatAWriterKilledAsItBeganLeft) {
  struct Case {
    const char* what;
    bool journal;
    bool superJournal;
  };
  const Case cases[] = {
      {"a journal whose header was never completed", true, false},
      {"that journal and the super-journal listing it", true, true},
      {"a super-journal no journal names", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = copyOfThePractice("diario-sin-encabezado");
    const fs::path journal = folder / "Varneta.dat-journal";
    const fs::path super = folder / "Varneta.dat-mj916A25966";
    if (c.journal) {
      std::ofstream out(journal, std::ios::binary);
      out << std::string(512, '\0') << std::string(1024, 'x');
    }
    if (c.superJournal) writeSuperJournal(super);
    const std::map<std::string, std::string> before = folderBytes(folder);
    const std::string command = "'" VARNETA_DATCHECK_BINARY "' '" + folder.string() + "'";
    const std::string output = rt::testing::commandOutput(command + " 2>&1");
    EXPECT_EQ(
        output.find("El diario Varneta.dat-journal de una escritura que no llegó a empezar") !=
            std::string::npos,
        c.journal)
        << output;
    for (const rt::DataFile* file : core::practiceDataFiles())
      EXPECT_NE(output.find(file->fileName + ": ok"), std::string::npos) << output;
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_TRUE(folderBytes(folder) == before) << "nothing removed, nothing changed";

    reopenIn(folder);
    EXPECT_FALSE(fs::exists(journal)) << "the start removes the journal";
    EXPECT_FALSE(fs::exists(super)) << "and the super-journal";
    reopenIn(rt::workingFolder());
  }
}

// The check of a file another workstation holds at the check's own step
// (after the open) is no finding about the file: the file is in use.
TEST_F(Repair, AnIntegrityCheckMetByAHoldSaysTheFileIsInUse) {
  const fs::path folder = copyOfThePractice("comprobar-ocupado");
  reopenIn(folder);
  for (const rt::DataFile* file : core::practiceDataFiles()) {
    SCOPED_TRACE(file->fileName);
    rt::testing::OtherWorkstation other(folder / file->fileName);
    ASSERT_TRUE(other.run("BEGIN EXCLUSIVE")) << other.error();
    ASSERT_TRUE(other.run("SELECT count(*) FROM sqlite_master")) << other.error();
    const rt::IntegrityFinding finding = rt::integrityCheckOf(*file);
    EXPECT_TRUE(finding.held);
    EXPECT_EQ(finding.problems, rt::dataFileInUse(*file));
    other.run("ROLLBACK");
    EXPECT_EQ(rt::integrityCheckOf(*file).problems, "ok");
  }
  reopenIn(rt::workingFolder());
}

// The repair and the checker run by an account that may not read a damaged
// file name the permission problem as the start does, say that the file
// could not be looked at (what was not read was not judged, damaged or
// not), and change nothing.
TEST_F(Repair, TheToolsNameAFileTheirAccountMayNotReadAsNotLookedAt) {
  fs::path folder = copyOfThePractice("sin-permiso");
  ASSERT_EQ(rt::writeStructureFile(core::mainDataFile(), core::registeredTables(),
                                   folder / "Varneta.tpe"),
            0);
  ASSERT_FALSE(damageIndexName(folder / "Varneta.dat").empty());
  const bool root = ::geteuid() == 0;
  std::string as;
  if (root) {
    // root reads past file modes: the tools run as nobody, in a folder
    // every account may enter (the tests' own is private), on a file only
    // root may read.
    char name[] = "/tmp/varneta-sin-permiso-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path shared = name;
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    for (const char* file : {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat", "Varneta.tpe"}) {
      fs::copy_file(folder / file, shared / file);
      fs::permissions(shared / file, fs::perms::all);
    }
    folder = shared;
    as = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  }
  const fs::path file = folder / "Varneta.dat";
  fs::permissions(file, root ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
  const std::string before = slurp(file);
  struct Case {
    const char* tool;
    std::string command;
    int code;
  };
  const std::vector<Case> cases = {
      {"datfix", "'" VARNETA_DATFIX_BINARY "' Varneta.dat /E:Varneta.tpe /A", 2},
      {"datcheck", "'" VARNETA_DATCHECK_BINARY "' .", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    const std::string command = "cd '" + folder.string() + "' && " + as + c.command;
    const std::string output = rt::testing::commandOutput(command + " 2>&1");
    const int status = std::system((command + " > /dev/null 2>&1").c_str());
    EXPECT_NE(output.find("no tiene permiso para leer y escribir el archivo de datos Varneta.dat"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("El archivo no se pudo revisar y no se modificó."), std::string::npos)
        << output;
    EXPECT_EQ(output.find("no está dañado"), std::string::npos) << output;
    EXPECT_EQ(output.find("unable to open"), std::string::npos) << output;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << output;
    EXPECT_TRUE(slurp(file) == before);
    EXPECT_FALSE(fs::exists(folder / "Varneta.dat.dañado"));
  }
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  if (root) fs::remove_all(folder);
}

// What SQLite reads of a sealed file through the program's VFS, one line
// a row, the values apart by '|'.
std::string sealedSays(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, rt::kCryptVfsName) == SQLITE_OK) {
    rt::sql::registerCollations(db);
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        out += (i ? "|" : "") + std::string(text ? text : "");
      }
      out += "\n";
      rc = SQLITE_OK;
    }
    if (rc != SQLITE_DONE) out += "error " + std::to_string(rc) + "\n";
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

long sealedNumber(const fs::path& file, const std::string& sql) {
  const std::string text = sealedSays(file, sql);
  return text.empty() ? -1 : std::stol(text);
}

// A sealed file damaged as a disk or a cut copy damages it: page 1 zeroed,
// its first 100 bytes zeroed, its first four pages zeroed, the file cut in
// half. The repair reads its pages with its key as it reads the plain
// file's: every row on a page that is left comes back, the counts say what
// came back, and the file is sealed again.
TEST_F(Repair, ADamagedSealedFileGivesBackEveryReadableRowAndIsSealedAgain) {
  struct File {
    const rt::DataFile* file;
    std::vector<const rt::TableDef*> tables;
  };
  const std::vector<File> files = {
      {&core::agendaDataFile(),
       {&core::Agenda::def(), &core::RubrosAgenda::def(), &core::AgendaRecordatoria::def()}},
      {&core::clinicalDataFile(),
       {&core::LogConsultas::def(), &core::Planilla::def(), &core::PlanillaHorarios::def()}},
  };
  struct Damage {
    const char* name;
    long zeroedPages;  // the pages lost from the start (page 1 for its first 100 bytes)
    long zeroedBytes;  // 0: the pages
    bool cut;
  };
  const Damage damages[] = {{"page 1 zeroed", 1, 0, false},
                            {"first 100 bytes zeroed", 1, 100, false},
                            {"first four pages zeroed", 4, 0, false},
                            {"cut in half", 0, 0, true}};
  int n = 0;
  for (const File& f : files) {
    for (const rt::TableDef* def : f.tables) addRecords(*def, 1, 400 + 100 * n++, "Sellado ");
  }
  for (const File& f : files) {
    for (const Damage& d : damages) {
      const std::string fileName = f.file->fileName;
      SCOPED_TRACE(fileName + ", " + d.name);
      rt::closeDatabase();
      const fs::path folder = scratch("sellado");
      const fs::path file = folder / fileName;
      fs::copy_file(rt::workingFolder() / fileName, file);
      reopenIn(rt::workingFolder());
      const std::string base = fileName.substr(0, fileName.rfind('.'));
      ASSERT_EQ(rt::writeStructureFile(*f.file, core::registeredTables(), folder / (base + ".tpe")),
                0);
      const long pageSize = sealedNumber(file, "PRAGMA page_size");
      ASSERT_GT(pageSize, 0);
      // The rows whose pages are left, by table: those on the leaves after
      // the pages zeroed and before the cut.
      const std::uintmax_t size = fs::file_size(file);
      const long pagesLeft = d.cut ? static_cast<long>(size / 2) / pageSize : 1L << 30;
      auto everyRow = [&] {
        std::string rows;
        for (const rt::TableDef* def : f.tables)
          rows += sealedSays(file, "SELECT * FROM \"" + def->storageName + "\" ORDER BY _id");
        return rows;
      };
      const std::string written = everyRow();
      std::map<std::string, std::string> readable;
      long total = 0;
      for (const rt::TableDef* def : f.tables) {
        const std::string table = def->storageName;
        // A table's leaves, in the tree's order, hold its rows in order.
        std::istringstream leaves(
            sealedSays(file, "SELECT pageno, ncell FROM dbstat WHERE name = '" + table +
                                 "' AND pagetype = 'leaf' ORDER BY path"));
        std::istringstream rows(sealedSays(file, "SELECT * FROM \"" + table + "\" ORDER BY _id"));
        std::string& left = readable[table];
        for (std::string leaf; std::getline(leaves, leaf);) {
          const long page = std::stol(leaf.substr(0, leaf.find('|')));
          long cells = std::stol(leaf.substr(leaf.find('|') + 1));
          const bool kept = page > d.zeroedPages && page <= pagesLeft;
          for (std::string row; cells > 0 && std::getline(rows, row); --cells) {
            if (!kept) continue;
            left += row + "\n";
            ++total;
          }
        }
      }
      if (d.cut) {
        fs::resize_file(file, size / 2);
      } else {
        overwrite(file, 0,
                  std::string(d.zeroedBytes ? d.zeroedBytes : d.zeroedPages * pageSize, '\0'));
      }
      ASSERT_TRUE(everyRow() != written) << "damaged";

      std::string output;
      const int code = datfix(folder, fileName + " /E:" + base + ".tpe /A", &output);
      // Whole when every row is on a page left.
      const bool whole = !d.cut && total == std::count(written.begin(), written.end(), '\n');
      EXPECT_EQ(code, whole ? 0 : 7) << output;
      const std::string says = (!whole ? "Reparación incompleta de " : "Reparado ") + fileName +
                               ": " + std::to_string(total) + " registros recuperados";
      EXPECT_EQ(output.rfind(says, 0), 0u) << output << "(" << says << ")";
      for (const rt::TableDef* def : f.tables) {
        const std::string table = def->storageName;
        EXPECT_TRUE(sealedSays(file, "SELECT * FROM \"" + table + "\" ORDER BY _id") ==
                    readable[table])
            << table << ": " << sealedSays(file, "SELECT count(*) FROM \"" + table + "\"");
      }
      EXPECT_EQ(sealedSays(file, "PRAGMA integrity_check"), "ok\n");
      EXPECT_EQ(slurp(file).find("Sellado "), std::string::npos) << "sealed again";
      EXPECT_TRUE(fs::exists(folder / (fileName + ".dañado")));
    }
  }
}

// What the repair program says of a file and its structure beside it.
int repairOf(const fs::path& file, std::string& output) {
  const std::string name = file.filename().string();
  const std::string command =
      "cd '" + file.parent_path().string() + "' && '" VARNETA_DATFIX_BINARY "' " + name +
      " /E:" + name.substr(0, name.rfind('.')) + ".tpe /A > datfix.out 2>&1";
  const int status = std::system(command.c_str());
  output = slurp(file.parent_path() / "datfix.out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every row of a table as the file holds it, by number, each whole.
std::string everyRowOf(const fs::path& file, const rt::TableDef& def) {
  return sealedSays(file, "SELECT * FROM \"" + def.storageName + "\" ORDER BY _id");
}

// Two leaves of a table trade places (a write that went to another page):
// of the plain file, whose pages stand where the tree names them, and of a
// sealed one, whose pages open with the key only at their own number. Both
// are whole; every row comes back as it was, and the repair is done.
TEST_F(Repair, TwoLeavesThatTradePlacesGiveEveryRowBack) {
  struct Case {
    const rt::DataFile* file;
    const rt::TableDef* table;
  };
  const Case cases[] = {{&core::mainDataFile(), &core::Pacientes::def()},
                        {&core::clinicalDataFile(), &core::Planilla::def()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file->fileName);
    addRecords(*c.table, 1, 400, "Fila " + std::string(60, 'f'));
    const fs::path file = copyOfFile(*c.file);
    const std::string written = everyRowOf(file, *c.table);
    // The table's leaves in the tree's order: the second and the third.
    std::istringstream leaves(sealedSays(file, "SELECT pageno FROM dbstat WHERE name = '" +
                                                   c.table->storageName +
                                                   "' AND pagetype = 'leaf' ORDER BY path"));
    std::vector<long> pages;
    for (std::string line; std::getline(leaves, line);) pages.push_back(std::stol(line));
    ASSERT_GE(pages.size(), 4u);
    const long pageSize = sealedNumber(file, "PRAGMA page_size");
    const std::string bytes = slurp(file);
    auto pageAt = [&](long page) {
      return bytes.substr(static_cast<std::size_t>((page - 1) * pageSize),
                          static_cast<std::size_t>(pageSize));
    };
    overwrite(file, (pages[1] - 1) * pageSize, pageAt(pages[2]));
    overwrite(file, (pages[2] - 1) * pageSize, pageAt(pages[1]));
    ASSERT_NE(everyRowOf(file, *c.table), written) << "damaged";

    std::string output;
    EXPECT_EQ(repairOf(file, output), 0) << output;
    EXPECT_EQ(output.rfind("Reparado " + c.file->fileName + ": ", 0), 0u) << output;
    EXPECT_NE(output.find(" 0 ilegibles;"), std::string::npos) << output;
    EXPECT_TRUE(everyRowOf(file, *c.table) == written)
        << sealedSays(file, "SELECT count(*) FROM \"" + c.table->storageName + "\"");
    EXPECT_EQ(sealedSays(file, "PRAGMA integrity_check"), "ok\n");
  }
}

// The sqlite3 program's integrity check of a file, an independent reader.
// It has not the program's collations: it checks a copy whose keys are
// declared in its own order, which the records written here keep (texts
// differing in digits only).
std::string sqliteIntegrity(const fs::path& file) {
  const fs::path copy = file.string() + ".check";
  fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
  sqliteSays(copy,
             "PRAGMA writable_schema = ON; UPDATE sqlite_master SET sql = replace(replace(sql, "
             "' COLLATE rt_nocase', ''), ' COLLATE rt_case', '') WHERE type = 'index'");
  const std::string says = sqliteSays(copy, "PRAGMA integrity_check");
  fs::remove(copy);
  return says;
}

// The root page of a table, an interior page, overwritten with zeros.
void loseRoot(const fs::path& file, const std::string& table) {
  const long root =
      sqliteNumber(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
  ASSERT_EQ(sqliteSays(file, "SELECT pagetype FROM dbstat WHERE pageno = " + std::to_string(root)),
            "internal\n")
      << table;
  const long pageSize = sqliteNumber(file, "PRAGMA page_size");
  overwrite(file, (root - 1) * pageSize, std::string(static_cast<std::size_t>(pageSize), '\0'));
}

// Coverages, specialities and occupations are alike: a row of one fits the
// layout of the others (_id, _rv, code, description, inactive, notes).
const char* const kAlikeTables[] = {"COBERTUR", "ESPECIAL", "Ocupaciones"};

// Every row of the alike tables as a file holds them, one text a table.
std::vector<std::string> alikeRowsOf(const fs::path& file) {
  std::vector<std::string> rows;
  for (const char* table : kAlikeTables)
    rows.push_back(sqliteSays(file, "SELECT * FROM " + std::string(table) + " ORDER BY _id"));
  return rows;
}

// Each alike table holds its rows as written, nothing is set aside, and the
// file passes the sqlite3 program's check.
void expectAlikeRowsAsWritten(const fs::path& file, const std::vector<std::string>& written) {
  const std::vector<std::string> rows = alikeRowsOf(file);
  for (std::size_t i = 0; i < written.size(); ++i)
    EXPECT_TRUE(rows[i] == written[i]) << kAlikeTables[i];
  EXPECT_EQ(
      sqliteSays(file, "SELECT count(*) FROM sqlite_master WHERE name = '_varneta_apartados'"),
      "0\n");
  EXPECT_EQ(sqliteIntegrity(file), "ok\n");
}

// Rows found outside every tree whose layout fits the two tables whose
// trees were broken (coverages and specialities): none is guessed into a
// table, all are kept in a table of their own, and the outcome does not say
// repaired. The occupations, whose tree was read whole, are not named.
TEST_F(Repair, RowsThatFitSeveralTablesAreKeptAsideAndTheRepairSaysSo) {
  addRecords(core::Coberturas_Medicas::def(), 1, 300, "Cobertura ");
  addRecords(core::Especialidades::def(), 1, 300, "Especialidad ");
  addRecords(core::Pacientes::def(), 1, 5);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const std::string written =
      sqliteSays(file,
                 "SELECT * FROM (SELECT * FROM COBERTUR UNION ALL SELECT * FROM ESPECIAL) "
                 "ORDER BY 4");
  loseRoot(file, "COBERTUR");
  loseRoot(file, "ESPECIAL");

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 7) << output;
  EXPECT_EQ(output.find("Reparado"), std::string::npos) << output;
  EXPECT_NE(output.find("Reparación incompleta de Varneta.dat: 5 registros recuperados, 0 "
                        "ilegibles, 600 apartados "
                        "en la tabla _varneta_apartados"),
            std::string::npos)
      << output;
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM COBERTUR"), 0);
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM ESPECIAL"), 0);
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM PACIENTE"), 5);
  EXPECT_EQ(sqliteSays(file, "SELECT DISTINCT tablas FROM _varneta_apartados"),
            "COBERTUR, ESPECIAL\n");
  EXPECT_TRUE(
      sqliteSays(file, "SELECT fila, v2, v3, v4, v5, v6 FROM _varneta_apartados ORDER BY v4") ==
      written);

  // A later repair keeps them aside.
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 7) << output;
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM _varneta_apartados"), 600);
  reopenIn(folder);
  EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
  reopenIn(rt::workingFolder());
}

// A page no tree reaches belongs to a table whose tree could not be read
// whole: the leaves below the specialities' lost root go back to them, and
// the coverages and occupations, alike but read whole, lend them nothing.
TEST_F(Repair, TheLeavesBelowALostRootGoBackToTheOneTableWhoseTreeIsBroken) {
  addRecords(core::Coberturas_Medicas::def(), 1, 300, "Cobertura ");
  addRecords(core::Especialidades::def(), 1, 300, "Especialidad ");
  addRecords(core::Ocupaciones::def(), 1, 300, "Ocupación "_cp);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const std::vector<std::string> written = alikeRowsOf(file);
  loseRoot(file, "ESPECIAL");

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 0) << output;
  EXPECT_EQ(output.rfind("Reparado Varneta.dat: 900 registros recuperados, 0 ilegibles;", 0), 0u)
      << output;
  expectAlikeRowsAsWritten(file, written);
}

// A note whose first overflow page is lost: neither SQLite nor the pages
// read it, and it is counted once.
TEST_F(Repair, ARecordNoWayCouldReadIsCountedOnce) {
  // Notes of two overflow pages and more.
  rt::Table& notes = rt::table(core::Notas::def());
  ASSERT_EQ(notes.open(), 0);
  for (int i = 1; i <= 20; ++i) {
    notes.clear();
    for (const rt::FieldDef& f : core::Notas::def().fields) {
      if (rt::isTextField(f)) {
        rt::setFieldText(f, notes.record(), "N" + std::to_string(i));
      } else {
        rt::setFieldNumber(f, notes.record(), i);
      }
    }
    notes.buffer().memo(core::Notas::def().memoIndex("Nota")) = std::string(9000, 'n');
    ASSERT_EQ(notes.add(), 0) << i;
  }
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const long page = sqliteNumber(file,
                                 "SELECT pageno FROM dbstat WHERE name = 'NOTAS' AND pagetype = "
                                 "'overflow' AND path LIKE '%+000000' ORDER BY pageno LIMIT 1");
  ASSERT_GT(page, 0);
  const long pageSize = sqliteNumber(file, "PRAGMA page_size");
  overwrite(file, (page - 1) * pageSize, std::string(static_cast<std::size_t>(pageSize), '\0'));

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 7) << output;
  EXPECT_EQ(output.rfind(
                "Reparación incompleta de Varneta.dat: 19 registros recuperados, 1 ilegibles;", 0),
            0u)
      << output;
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM NOTAS"), 19);
}

// SQLite's own header of the file damaged: SQLite opens nothing, yet every
// page behind it is intact. The page size comes from the pages, the header
// is rebuilt, and every record comes back, counted as what it is.
TEST_F(Repair, AFileWhoseOwnHeaderIsDamagedGivesEveryRecordBack) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, long pageSize)> damage;
  };
  auto flip = [](long at, char bits) {
    return [at, bits](const fs::path& file, long) {
      const std::string bytes = slurp(file);
      overwrite(file, at,
                std::string(1, static_cast<char>(bytes[static_cast<std::size_t>(at)] ^ bits)));
    };
  };
  const std::vector<Case> cases = {
      {"a bit of the magic text", flip(0, 0x01)},
      {"a bit of the page size", flip(16, 0x01)},
      {"a page size that can be, but is not the file's", flip(16, 0x18)},
      {"a bit of the bytes reserved on each page", flip(20, 0x10)},
      {"the header zeroed",
       [](const fs::path& file, long) { overwrite(file, 0, std::string(100, '\0')); }},
      // The schema is gone too: the rows go by the tables' layouts.
      {"page 1 zeroed",
       [](const fs::path& file, long pageSize) {
         overwrite(file, 0, std::string(static_cast<std::size_t>(pageSize), '\0'));
       }},
  };
  {
    ASSERT_EQ(rt::beginTransaction(), 0);
    addRecords(core::Pacientes::def(), 1, 3000, "Paciente ñ "_cp);
    addRecords(core::Turnos::def(), 1, 40, std::string(200, 't'));
    ASSERT_EQ(rt::commitTransaction(), 0);
  }
  const std::string patients = "SELECT * FROM PACIENTE ORDER BY _id";
  const std::string appointments = "SELECT * FROM Turnos ORDER BY _id";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = copyWithStructure();
    const fs::path file = folder / "Varneta.dat";
    const std::string written = sqliteSays(file, patients);
    const std::string writtenAppointments = sqliteSays(file, appointments);
    ASSERT_EQ(sqliteNumber(file, "SELECT count(*) FROM PACIENTE"), 3000);
    c.damage(file, sqliteNumber(file, "PRAGMA page_size"));
    ASSERT_NE(sqliteIntegrity(file), "ok\n");

    std::string output;
    EXPECT_EQ(datfix(folder, "Varneta.dat  /E:Varneta.tpe /K /A", &output), 0) << output;
    EXPECT_EQ(output.rfind("Reparado Varneta.dat: 3040 registros recuperados, 0 ilegibles;", 0), 0u)
        << output;
    EXPECT_TRUE(sqliteSays(file, patients) == written)
        << sqliteSays(file, "SELECT count(*) FROM PACIENTE");
    EXPECT_TRUE(sqliteSays(file, appointments) == writtenAppointments);
    EXPECT_EQ(sqliteIntegrity(file), "ok\n");
    reopenIn(folder);
    EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
    reopenIn(rt::workingFolder());
  }
}

// The rows of a table as a file holds them.
rt::testing::TableRows rowsOf(const fs::path& file, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  rt::testing::TableRows rows = rt::testing::rowsOf(db, table);
  sqlite3_close(db);
  return rows;
}

// What a file answers to one query that gives one number, read with the
// program's collations; -1 when it does not answer.
long numberIn(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  long number = -1;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  rt::sql::registerCollations(db);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  if (s && sqlite3_step(s) == SQLITE_ROW) number = static_cast<long>(sqlite3_column_int64(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return number;
}

// The records of every table of the program in a file.
long recordsIn(const fs::path& file) {
  long records = 0;
  std::istringstream tables(
      sqliteSays(file,
                 "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                 "AND name NOT LIKE '_varneta_%'"));
  for (std::string table; std::getline(tables, table);)
    records += numberIn(file, "SELECT count(*) FROM \"" + table + "\"");
  return records;
}

// The number before `word` in a repair's line (0 when it does not say it).
long said(const std::string& output, const std::string& word) {
  const std::size_t at = output.find(" " + word);
  if (at == std::string::npos) return 0;
  const std::size_t start = output.find_last_of(" ,:", at - 1) + 1;
  return std::stol(output.substr(start, at - start));
}

// A file of 200 patients damaged as a disk or a cut copy damages it: the
// start and the repair judge it alike, no row comes back that the file
// never held or that a damage filled with zeros, every patient that does
// not come back is counted, and the repaired file is one the start takes.
TEST_F(Repair, WhatTheRepairGivesBackIsWhatTheFileHeldAndWhatItLosesIsCounted) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, long pageSize, long leaf)> damage;
  };
  auto noise = [](std::size_t length) {
    std::string bytes(length, '\0');
    std::uint32_t x = 12345;
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    return bytes;
  };
  const std::vector<Case> cases = {
      {"cut inside its last page",
       [](const fs::path& file, long, long) { fs::resize_file(file, fs::file_size(file) - 1000); }},
      {"cut inside a leaf of the patients",
       [](const fs::path& file, long pageSize, long leaf) {
         fs::resize_file(file, static_cast<std::uintmax_t>((leaf - 1) * pageSize + 1234));
       }},
      {"random bytes over a leaf of the patients",
       [&](const fs::path& file, long pageSize, long leaf) {
         overwrite(file, (leaf - 1) * pageSize + 300, noise(200));
       }},
      // The numbering damaged too: it gives the patients fewer numbers
      // than their records hold, and cannot tell what the leaf lost.
      {"the patients' counter lowered, random bytes over the head of a leaf",
       [&](const fs::path& file, long pageSize, long leaf) {
         sqliteSays(file, "UPDATE sqlite_sequence SET seq = 1 WHERE name = 'PACIENTE'");
         overwrite(file, (leaf - 1) * pageSize, noise(400));
       }},
      {"the second half of a leaf of the patients zeroed",
       [](const fs::path& file, long pageSize, long leaf) {
         overwrite(file, (leaf - 1) * pageSize + pageSize / 2,
                   std::string(static_cast<std::size_t>(pageSize / 2), '\0'));
       }},
  };
  addRecords(core::Pacientes::def(), 1, 200, "Paciente " + std::string(40, 'p'));
  const std::vector<const rt::DataFile*> files = {&core::mainDataFile()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = copyWithStructure();
    const fs::path file = folder / "Varneta.dat";
    const rt::testing::TableRows written = rowsOf(file, "PACIENTE");
    ASSERT_EQ(written.byId.size(), 200u);
    const long pageSize = sqliteNumber(file, "PRAGMA page_size");
    // A leaf in the middle of the patients' pages.
    const long leaf = sqliteNumber(
        file,
        "SELECT pageno FROM dbstat WHERE name = 'PACIENTE' AND pagetype = 'leaf' ORDER BY pageno "
        "LIMIT 1 OFFSET (SELECT count(*) / 2 FROM dbstat WHERE name = 'PACIENTE' AND pagetype = "
        "'leaf')");
    c.damage(file, pageSize, leaf);

    std::string output;
    const int code = datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output);
    EXPECT_EQ(output.find("no tiene daños"), std::string::npos) << output;
    const rt::testing::TableRows back = rowsOf(file, "PACIENTE");
    EXPECT_FALSE(back.nul) << "no text comes back holding NUL bytes";
    long lost = 0;
    for (const auto& [id, row] : written.byId) lost += back.byId.count(id) ? 0 : 1;
    for (const auto& [id, row] : back.byId) {
      if (!written.byId.count(id)) {
        ADD_FAILURE() << "a row numbered " << id << " the file never held";
        continue;
      }
      EXPECT_EQ(row, written.byId.at(id)) << id;
    }
    EXPECT_EQ(said(output, "registros recuperados"), recordsIn(file)) << output;
    // A page said lost or damaged held records nobody can count; else
    // every record lost is counted.
    if (lost > 0) {
      EXPECT_NE(code, 0) << output;
      if (said(output, "página") + said(output, "páginas") == 0) {
        EXPECT_GE(said(output, "ilegibles") + said(output, "apartados"), lost) << output;
      }
    }
    EXPECT_TRUE(code == 0 || code == 7) << output;
    EXPECT_EQ(rt::dataFileProblem(folder, core::mainDataFile(), files), "") << output;
    reopenIn(folder);
    EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
    reopenIn(rt::workingFolder());
  }
}

// Patients numbered 1 to `count` as a practice holds them: names and
// addresses of many lengths, accents among them, document numbers and dates,
// a note for one in five.
void addPatients(int count) {
  static const char* const surnames[] = {"Peña"_cp,     "González"_cp,  "Ibáñez"_cp,
                                         "Martínez"_cp, "Rodríguez"_cp, "López"_cp};
  static const char* const names[] = {"María"_cp,  "José"_cp,  "Lucía"_cp,
                                      "Andrés"_cp, "Sofía"_cp, "Martín"_cp};
  const rt::TableDef& def = core::Pacientes::def();
  rt::Table& t = rt::table(def);
  ASSERT_EQ(t.open(), 0);
  auto text = [&](const char* field, const std::string& value) {
    rt::setFieldText(def.fields.at(def.fieldIndex(field)), t.record(), value);
  };
  auto number = [&](const char* field, std::int64_t value) {
    rt::setFieldNumber(def.fields.at(def.fieldIndex(field)), t.record(), value);
  };
  ASSERT_EQ(rt::beginTransaction(), 0);
  for (int i = 1; i <= count; ++i) {
    t.clear();
    number("Cod_Paciente", i);
    text("Nombre",
         std::string(surnames[i % 6]) + ", " + names[i / 6 % 6] + " " + std::to_string(i));
    text("TipoDoc", "DNI");
    number("NroDoc", 20000000 + i * 7919 % 20000000);
    number("Fecha_Nacim", 60000 + i % 20000);
    text("Direccion", "Av. San Martín "_cp + std::to_string(100 + i % 3000) + ", Piso " +
                          std::to_string(i % 12));
    number("Cod_Postal", 1000 + i % 8000);
    text("Telefono", "011-4" + std::to_string(100000 + i % 900000));
    text("Email", "paciente" + std::to_string(i) + "@correo.com.ar");
    number("Cod_Cobertura", i % 40);
    text("Grupo_San", i % 2 ? "0+" : "A-");
    number("Fecha_Consulta", 78000 + i % 3000);
    text("Motivo_Consulta", i % 3 ? "Control" : "Dolor de cabeza");
    number("Fecha_Primer_Consulta", 70000 + i % 9000);
    text("NroCarnetObraSocial", std::to_string(i * 131));
    t.buffer().memo(def.memoIndex("Notas")) = i % 5 ? "" : "Nota del paciente " + std::to_string(i);
    ASSERT_EQ(t.add(), 0) << i;
  }
  ASSERT_EQ(rt::commitTransaction(), 0);
}

// The numbers of `table` a repair's line names for review, in the lists it
// closes with "revise sus valores" ("(PACIENTE 12, 40 a 52, USUARIOS 3: ...").
std::set<std::int64_t> namedForReview(const std::string& output, const std::string& table) {
  std::set<std::int64_t> out;
  const std::string end = ": revise sus valores)";
  for (std::size_t close = output.find(end); close != std::string::npos;
       close = output.find(end, close + 1)) {
    const std::size_t open = output.rfind('(', close);
    std::istringstream items(output.substr(open + 1, close - open - 1));
    std::string current;
    for (std::string item; std::getline(items >> std::ws, item, ',');) {
      std::istringstream read(item);
      std::vector<std::string> words;
      for (std::string word; read >> word;) words.push_back(word);
      std::size_t at = 0;
      if (!words.empty() && !std::isdigit(static_cast<unsigned char>(words[0][0])))
        current = words[at++];
      if (current != table || at >= words.size()) continue;
      const std::int64_t first = std::stoll(words[at]);
      const std::int64_t last = at + 2 < words.size() ? std::stoll(words[at + 2]) : first;
      for (std::int64_t id = first; id <= last; ++id) out.insert(id);
    }
  }
  return out;
}

// Forty bits of one leaf of the patients flipped at random, as a failing disk
// leaves a page. Every row SQLite still reads of the damaged file is kept,
// in its table or set aside under its number, never counted unreadable;
// every row kept from that leaf is named for review (its values may have
// changed even where their kinds fit), and so is every row kept that holds
// a value of another kind than its column's, or came back changed.
TEST_F(Repair, ALeafWithFlippedBitsKeepsWhatSqliteReadsAndNamesItsRowsForReview) {
  addPatients(600);
  // Seeds whose damage leaves rows that SQLite reads and a strict reading
  // of the pages would lose (all but 11), and values of another kind than
  // their column's (1, 11).
  for (const std::uint32_t seed : {1u, 2u, 5u, 6u, 9u, 11u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const fs::path folder = copyWithStructure();
    const fs::path file = folder / "Varneta.dat";
    const rt::testing::TableRows written = rowsOf(file, "PACIENTE");
    ASSERT_EQ(written.byId.size(), 600u);
    const long pageSize = sqliteNumber(file, "PRAGMA page_size");
    // A leaf in the middle of the patients' pages; the patients, numbered in
    // the order of the leaves, it holds.
    const std::string leaves = "FROM dbstat WHERE name = 'PACIENTE' AND pagetype = 'leaf'";
    const long leaf = sqliteNumber(file, "SELECT pageno " + leaves +
                                             " ORDER BY pageno LIMIT 1 OFFSET (SELECT count(*) / "
                                             "2 " +
                                             leaves + ")");
    const std::string path =
        "(SELECT path FROM dbstat WHERE pageno = " + std::to_string(leaf) + ")";
    const long before =
        sqliteNumber(file, "SELECT coalesce(sum(ncell), 0) " + leaves + " AND path < " + path);
    const long cells = sqliteNumber(file, "SELECT ncell " + leaves + " AND path = " + path);
    ASSERT_GT(cells, 5);
    std::string bytes = slurp(file);
    std::mt19937 random(seed);
    for (int i = 0; i < 40; ++i) {
      const std::size_t at = static_cast<std::size_t>((leaf - 1) * pageSize) + random() % pageSize;
      bytes[at] = static_cast<char>(bytes[at] ^ (1 << random() % 8));
    }
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    std::string output;
    EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 7) << output;
    ASSERT_TRUE(slurp(folder / "Varneta.dat.dañado") == bytes) << output;
    sqlite3* damaged = nullptr;
    sqlite3* repaired = nullptr;
    sqlite3_open_v2((folder / "Varneta.dat.dañado").c_str(), &damaged, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_open_v2(file.c_str(), &repaired, SQLITE_OPEN_READONLY, nullptr);
    rt::sql::registerCollations(damaged);
    rt::sql::registerCollations(repaired);
    const std::set<std::int64_t> reads =
        rt::testing::numbersSqliteReads(damaged, "PACIENTE", written);
    const rt::testing::TableRows back = rt::testing::rowsOf(repaired, "PACIENTE");
    const auto aside = rt::testing::rowsSetAside(repaired);
    const auto otherKinds = rt::testing::rowsOfOtherKinds(repaired, "PACIENTE");
    sqlite3_close(damaged);
    sqlite3_close(repaired);
    ASSERT_TRUE(otherKinds.has_value());
    const std::set<std::int64_t> named = namedForReview(output, "PACIENTE");
    for (const std::int64_t id : reads) {
      EXPECT_TRUE(back.byId.count(id) || aside.count({"PACIENTE", id}))
          << "row " << id << ", which SQLite reads, not kept: " << output;
    }
    for (const auto& [id, row] : back.byId) {
      ASSERT_TRUE(written.byId.count(id)) << "a row numbered " << id << " the file never held";
      const bool fromTheLeaf = id > before && id <= before + cells;
      const bool otherKind = otherKinds->count(id) > 0;
      if (fromTheLeaf || otherKind || row != written.byId.at(id)) {
        EXPECT_TRUE(named.count(id)) << "row " << id << (fromTheLeaf ? " of the leaf" : "")
                                     << (otherKind ? ", a value of another kind" : "")
                                     << ", not named for review: " << output;
      }
    }
    reopenIn(folder);
    EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
    reopenIn(rt::workingFolder());
  }
}

// The cells of a table leaf: where each lies on the page, and its number.
struct LeafCell {
  std::size_t at = 0;
  std::int64_t id = 0;
};
std::vector<LeafCell> cellsOfLeaf(const std::string& page) {
  auto twoBytes = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(page[at]) << 8 |
                                    static_cast<unsigned char>(page[at + 1]));
  };
  auto varint = [&](std::size_t& at) {
    std::uint64_t value = 0;
    for (int i = 0; i < 9; ++i) {
      const auto byte = static_cast<unsigned char>(page[at++]);
      value = i == 8 ? value << 8 | byte : value << 7 | (byte & 0x7F);
      if (i < 8 && !(byte & 0x80)) break;
    }
    return value;
  };
  std::vector<LeafCell> cells;
  for (std::size_t i = 0; i < twoBytes(3); ++i) {
    std::size_t at = twoBytes(8 + 2 * i);
    const std::size_t start = at;
    varint(at);  // the payload's size
    cells.push_back({start, static_cast<std::int64_t>(varint(at))});
  }
  return cells;
}

// A leaf of the patients of a 60-patient file damaged where its cells and
// their pointers lie: no row comes of zeros, nor of bytes below the leaf's
// cells (a cell the page no longer holds, left there when its cells moved),
// every patient not back is counted unreadable, and the rows kept from the
// leaf are named for review, nobody else's.
TEST_F(Repair, NoRowComesOfZerosOrBytesNoCellTakesAndEveryLostPatientIsCounted) {
  struct Case {
    const char* name;
    // Which leaf, in the tree's order.
    std::size_t leaf;
    // Damages the leaf's page; the patients whose cells it took.
    std::function<std::set<std::int64_t>(std::string& page, const std::string& other)> damage;
  };
  const std::vector<Case> cases = {
      {"the last 2,048 bytes of a leaf zeroed", 0,
       [](std::string& page, const std::string&) {
         std::set<std::int64_t> taken;
         for (const LeafCell& cell : cellsOfLeaf(page))
           if (cell.at >= page.size() - 2048) taken.insert(cell.id);
         page.replace(page.size() - 2048, 2048, 2048, '\0');
         return taken;
       }},
      {"random bytes over a leaf's cell pointers", 0,
       [](std::string& page, const std::string&) {
         std::uint32_t x = 777;
         // Counted before the pointers are overwritten: read after, they
         // lead anywhere.
         const std::size_t pointerBytes = 2 * cellsOfLeaf(page).size();
         for (std::size_t i = 0; i < pointerBytes; ++i)
           page[8 + i] = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
         return std::set<std::int64_t>{};
       }},
      // Another leaf's first patient, its name changed, below the cells of
      // the last leaf; that leaf's first cell pointer pointing at its head.
      {"a cell the leaf does not hold below its cells, a cell pointer lost", 2,
       [](std::string& page, const std::string& other) {
         const std::vector<LeafCell> cells = cellsOfLeaf(other);
         std::size_t first = other.size();
         for (const LeafCell& cell : cells) first = std::min(first, cell.at);
         const LeafCell& copied = cells.front();
         std::size_t end = other.size();
         for (const LeafCell& cell : cells)
           if (cell.at > copied.at) end = std::min(end, cell.at);
         std::string ghost = other.substr(copied.at, end - copied.at);
         const std::size_t name = ghost.find(", ");
         if (name != std::string::npos) ghost.replace(name, 2, "!!");
         const std::size_t pointersEnd = 8 + 2 * cellsOfLeaf(page).size();
         page.replace(pointersEnd + 64, ghost.size(), ghost);
         page[8] = page[9] = '\0';
         return std::set<std::int64_t>{};
       }},
  };
  addPatients(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = copyWithStructure();
    const fs::path file = folder / "Varneta.dat";
    const rt::testing::TableRows written = rowsOf(file, "PACIENTE");
    // The patients' leaves in the tree's order, and their size.
    std::istringstream order(sqliteSays(file,
                                        "SELECT pageno || ' ' || pgsize FROM dbstat WHERE name = "
                                        "'PACIENTE' AND pagetype = 'leaf' ORDER BY path"));
    std::vector<long> leaves;
    long pageSize = 0;
    for (long page; order >> page >> pageSize;) leaves.push_back(page);
    ASSERT_EQ(leaves.size(), 3u);
    std::string bytes = slurp(file);
    auto pageOf = [&](long number) {
      return bytes.substr(static_cast<std::size_t>((number - 1) * pageSize),
                          static_cast<std::size_t>(pageSize));
    };
    std::string page = pageOf(leaves[c.leaf]);
    std::set<std::int64_t> onTheLeaf;
    for (const LeafCell& cell : cellsOfLeaf(page)) onTheLeaf.insert(cell.id);
    const std::set<std::int64_t> taken = c.damage(page, pageOf(leaves[0]));
    overwrite(file, (leaves[c.leaf] - 1) * pageSize, page);

    std::string output;
    EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 7) << output;
    EXPECT_EQ(said(output, "registros recuperados"), 60 - static_cast<long>(taken.size()))
        << output;
    EXPECT_NE(output.find(" " + std::to_string(taken.size()) + " ilegibles"), std::string::npos)
        << output;
    const rt::testing::TableRows back = rowsOf(file, "PACIENTE");
    const std::set<std::int64_t> named = namedForReview(output, "PACIENTE");
    for (const auto& [id, row] : written.byId) {
      if (taken.count(id)) {
        EXPECT_FALSE(back.byId.count(id)) << id;
        continue;
      }
      if (!back.byId.count(id)) {
        ADD_FAILURE() << "patient " << id << " not back: " << output;
        continue;
      }
      EXPECT_TRUE(back.byId.at(id) == row || named.count(id)) << id << " changed, not named";
      EXPECT_EQ(named.count(id) > 0, onTheLeaf.count(id) > 0) << id << ": " << output;
    }
    // Rows set aside are only what SQLite reads where a pointer leads into
    // a cell: never zeros, nor a cell below the leaf's.
    const long aside = std::max(0L, numberIn(file, "SELECT count(*) FROM _varneta_apartados"));
    EXPECT_EQ(said(output, "apartados"), aside) << output;
    if (c.leaf == 2) {
      EXPECT_EQ(aside, 0) << output;
    }
    reopenIn(folder);
    EXPECT_EQ(rt::integrityCheck(core::mainDataFile()), "ok");
    reopenIn(rt::workingFolder());
  }
}

// Page 1 zeroed: the schema is gone, and coverages, specialities and
// occupations, alike, cannot be told by their rows' layout. Each table's
// tree is whole, and the numbering, found on its own page, tells which
// table each tree is (no other table numbered as far as its rows go, or
// that one is another tree's): every row goes back to its own table,
// nothing is set aside. The one page lost is the schema's, which holds no
// table's row: no table is said to have lost a page, not even the users,
// whose numbering went past their rows (a user deleted).
TEST_F(Repair, RowsSetAsideUntilTheirTableIsToldGoBackToIt) {
  addRecords(core::Coberturas_Medicas::def(), 1, 120, "Cobertura ");
  addRecords(core::Especialidades::def(), 1, 200, "Especialidad ");
  addRecords(core::Ocupaciones::def(), 1, 300, "Ocupación "_cp);
  addRecords(core::Pacientes::def(), 1, 30);
  addRecords(core::Usuarios::def(), 1, 8);
  rt::Table& users = rt::table(core::Usuarios::def());
  users.setToStart(0);
  ASSERT_EQ(users.previous(), rt::Step::Record);
  ASSERT_EQ(users.remove(), 0);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  const std::vector<std::string> written = alikeRowsOf(file);
  const long records = recordsIn(file);
  overwrite(file, 0,
            std::string(static_cast<std::size_t>(sqliteNumber(file, "PRAGMA page_size")), '\0'));

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 0) << output;
  EXPECT_EQ(output.rfind("Reparado Varneta.dat: " + std::to_string(records) +
                             " registros recuperados, 0 ilegibles;",
                         0),
            0u)
      << output;
  expectAlikeRowsAsWritten(file, written);
}

// A leaf written over the next one of its tree: its rows stand twice in
// the tree, and neither copy can be told the true one. Both stay aside, the
// words say they repeat a key of the patients', and the repair is not done.
TEST_F(Repair, RowsThatRepeatAKeyStayAsideAndTheWordsSayWhose) {
  addRecords(core::Pacientes::def(), 1, 400, "Paciente " + std::string(40, 'p'));
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  std::istringstream leaves(
      sqliteSays(file,
                 "SELECT pageno, ncell FROM dbstat WHERE name = 'PACIENTE' AND pagetype = 'leaf' "
                 "ORDER BY path"));
  std::vector<std::pair<long, long>> pages;
  for (std::string line; std::getline(leaves, line);)
    pages.emplace_back(std::stol(line.substr(0, line.find('|'))),
                       std::stol(line.substr(line.find('|') + 1)));
  ASSERT_GE(pages.size(), 4u);
  const long pageSize = sqliteNumber(file, "PRAGMA page_size");
  overwrite(file, (pages[2].first - 1) * pageSize,
            slurp(file).substr(static_cast<std::size_t>((pages[1].first - 1) * pageSize),
                               static_cast<std::size_t>(pageSize)));

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 7) << output;
  const long twice = 2 * pages[1].second;
  EXPECT_NE(output.find(std::to_string(twice) + " apartados en la tabla _varneta_apartados (" +
                        std::to_string(twice) + " repiten la clave de otro registro de PACIENTE)"),
            std::string::npos)
      << output;
  EXPECT_EQ(sqliteSays(file, "SELECT DISTINCT tablas FROM _varneta_apartados"), "PACIENTE\n");
  EXPECT_EQ(sqliteNumber(file, "SELECT count(*) FROM _varneta_apartados"), twice);
}

// The first 100 bytes of a table's root page garbled.
void damageRootOf(const fs::path& file, const std::string& table) {
  const long root =
      sqliteNumber(file, "SELECT rootpage FROM sqlite_master WHERE name = '" + table + "'");
  const long pageSize = sqliteNumber(file, "PRAGMA page_size");
  std::string head = slurp(file).substr(static_cast<std::size_t>((root - 1) * pageSize), 100);
  for (char& c : head) c = static_cast<char>(c ^ 0x5A);
  overwrite(file, (root - 1) * pageSize, head);
}

// The root page of an empty table damaged: nothing of it is lost, and no
// record is counted that never was.
TEST_F(Repair, ADamagedPageOfAnEmptyTableCountsNoRecord) {
  addRecords(core::Pacientes::def(), 1, 30);
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  ASSERT_EQ(numberIn(file, "SELECT count(*) FROM Ocupaciones"), 0);
  damageRootOf(file, "Ocupaciones");

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /A", &output), 0) << output;
  EXPECT_EQ(output.rfind("Reparado Varneta.dat: " + std::to_string(recordsIn(file)) +
                             " registros recuperados, 0 ilegibles;",
                         0),
            0u)
      << output;
  EXPECT_EQ(numberIn(file, "SELECT count(*) FROM PACIENTE"), 30);
  EXPECT_EQ(sqliteIntegrity(file), "ok\n");
}

// A deleted user's code is never given again, through a repair too: the
// numbering's counter of the users' codes, which no table is named after,
// is carried into the rebuilt file whole.
TEST_F(Repair, ADeletedUsersCodeIsNeverGivenAgainAfterARepair) {
  const rt::TableDef& users = core::Usuarios::def();
  const auto key = std::find_if(users.keys.begin(), users.keys.end(),
                                [](const rt::KeyDef& k) { return k.numbersNeverReused; });
  ASSERT_NE(key, users.keys.end());
  const rt::FieldDef& code = users.fields[key->components[key->autoNumbered - 1].field];
  const std::string counter =
      "SELECT seq FROM sqlite_sequence WHERE name = '" + users.storageName + ":" + key->name + "'";
  addRecords(users, 1, 8);
  rt::Table& t = rt::table(users);
  t.setToStart(0);
  ASSERT_EQ(t.previous(), rt::Step::Record);
  ASSERT_EQ(rt::fieldNumber(code, t.record()), 8);
  ASSERT_EQ(t.remove(), 0);  // user 8 deleted
  const fs::path folder = copyWithStructure();
  const fs::path file = folder / "Varneta.dat";
  ASSERT_EQ(numberIn(file, counter), 8);
  // A damaged page of an empty table: the file is rebuilt.
  damageRootOf(file, "Ocupaciones");

  std::string output;
  EXPECT_EQ(datfix(folder, "Varneta.dat /E:Varneta.tpe /K /A", &output), 0) << output;
  EXPECT_EQ(numberIn(file, counter), 8) << "the counter of the users' codes is kept";
  reopenIn(folder);
  rt::Table& again = rt::table(users);
  ASSERT_EQ(again.open(), 0);
  again.clear();
  ASSERT_EQ(again.addNumbered(), 0);
  EXPECT_EQ(rt::fieldNumber(code, again.record()), 9) << "never the deleted user's code";
  reopenIn(rt::workingFolder());
}

}  // namespace
}  // namespace admin
