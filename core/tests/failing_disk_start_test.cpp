// A start while the disk cannot read the main data file's first page, or
// the journal an interrupted write left beside it (a real failing read,
// through a user-space file system over the working folder): the start says
// the disk could not read the file, naming it, and the program ends leaving
// the files (the journal too) as they were, recording nothing for table
// maintenance; once the disk reads again, the next start opens the files as
// usual (undoing the write).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/frame/startup_hooks.h"
#include "core/register_procedures.h"
#include "core/tables/data_files.h"
#include "core/tables/table_registration.h"
#include "platform/base/cp_literal.h"
#include "platform/base/ini_file.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/base/procedures.h"
#include "platform/base/safe_file.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/structure_versions.h"
#include "platform/data/table_status.h"
#include "platform/data/testing/failing_disk.h"
#include "platform/ui/testing/window_test_kit.h"

namespace core {
namespace {

namespace fs = std::filesystem;

std::string fileBytes(const fs::path& path) { return rt::readWholeFile(path).value_or(""); }

// The working folder moved to `folder` for as long as it lives.
class WorkingIn {
 public:
  explicit WorkingIn(const fs::path& folder) : before_(fs::current_path()) {
    fs::current_path(folder);
    rt::captureWorkingFolder();
  }
  ~WorkingIn() {
    fs::current_path(before_);
    rt::captureWorkingFolder();
  }
  WorkingIn(const WorkingIn&) = delete;
  WorkingIn& operator=(const WorkingIn&) = delete;

 private:
  fs::path before_;
};

// The main file and its journal as a commit leaves them just before the
// journal goes, copied into `crashImage`.
fs::path crashImage;
void copyBeforeTheJournalGoes(const char* path, bool done) {
  const fs::path journal(path);
  if (done || crashImage.empty() || journal.filename() != "Varneta.dat-journal") return;
  for (const char* name : {"Varneta.dat", "Varneta.dat-journal"})
    fs::copy_file(journal.parent_path() / name, crashImage / name,
                  fs::copy_options::overwrite_existing);
}

// The start's step that opens the data files; whether it halted the program.
bool startHalts() {
  bool halted = false;
  const rt::HaltHandler previous = rt::setHaltHandler([&](int) { halted = true; });
  EXPECT_TRUE(rt::testing::runOnThread([] { rt::callProcedure(hook::TableUpgradeRegistration); },
                                       std::chrono::seconds(60)));
  rt::setHaltHandler(previous);
  return halted;
}

TEST(FailingDiskStart, TheReadErrorIsSaidAndNothingIsRecordedForMaintenance) {
  struct Case {
    const char* what;
    const char* file;
    std::int64_t at;  // in the first page
    bool directIo;
    std::string said;
  };
  // Through the page cache the kernel reads the whole first page, and the
  // look at the header before opening meets the error; read straight, the
  // header reads and SQLite's read of the first page meets it.
  const std::string dataFile =
      "No se pudo leer el archivo de datos Varneta.dat: el disco no pudo leer una parte de él."_cp;
  const std::string journal =
      "No se pudo leer el diario Varneta.dat-journal del archivo de datos Varneta.dat: el disco "
      "no pudo leer una parte de él."_cp;
  for (const Case& c : {Case{"the header", "Varneta.dat", 0, false, dataFile},
                        Case{"past the header", "Varneta.dat", 200, true, dataFile},
                        Case{"the journal", "Varneta.dat-journal", 0, false, journal}}) {
    SCOPED_TRACE(c.what);
    const fs::path folder = rt::testing::freshFolder("failing-start");
    ASSERT_EQ(openPracticeDatabase(folder), 0) << rt::refusedDataFile();
    ASSERT_EQ(openAllTables(), 0);
    closeAllTables();
    if (fs::path(c.file) == "Varneta.dat-journal") {
      const fs::path image = rt::testing::freshFolder("failing-start-image");
      crashImage = image;
      rt::setDeleteHook(copyBeforeTheJournalGoes);
      EXPECT_EQ(rt::sql::Connection::get().exec("CREATE TABLE escritura(a)"), SQLITE_OK);
      rt::setDeleteHook(nullptr);
      crashImage.clear();
      rt::closeDatabase();
      for (const char* name : {"Varneta.dat", "Varneta.dat-journal"})
        fs::copy_file(image / name, folder / name, fs::copy_options::overwrite_existing);
    }
    rt::closeDatabase();
    const fs::path mounted = rt::testing::freshFolder("failing-start-mounted");
    fs::create_directories(mounted);
    rt::testing::FailingDisk disk(folder, mounted, c.directIo);
    if (!disk.mounted()) GTEST_SKIP() << disk.whyNot();
    ASSERT_TRUE(rt::putIni(kTableCheckSection, kBadFileEntry, ""));
    registerProcedures();
    {
      WorkingIn working(mounted);
      disk.spoil(c.file, c.at, 100);
      const std::string before = fileBytes(folder / c.file);
      rt::testing::ScriptedMessages messages;
      EXPECT_TRUE(startHalts());
      ASSERT_EQ(messages.asked().size(), 1u);
      EXPECT_EQ(messages.asked()[0].caption, "Error de lectura del disco"_cp);
      const std::string text = messages.asked()[0].text.cp1252();
      EXPECT_EQ(text.rfind(c.said, 0), 0u) << text;
      EXPECT_NE(text.find("El programa se cerrará"_cp), std::string::npos) << text;
      EXPECT_EQ(rt::getIni(kTableCheckSection, kBadFileEntry), "");
      EXPECT_TRUE(fileBytes(folder / c.file) == before) << "kept as it was";

      disk.mend();
      rt::testing::ScriptedMessages none;
      EXPECT_FALSE(startHalts());
      EXPECT_TRUE(none.asked().empty());
      EXPECT_TRUE(rt::databaseIsOpen());
      rt::closeDatabase();
    }
    rt::setTableHealthHook(nullptr);
    rt::setDamagedFileHook(nullptr);
    rt::setDamagedKeysHook(nullptr);
  }
}

}  // namespace
}  // namespace core
