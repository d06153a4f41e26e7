// Every connection that writes the data files has SQLite overwrite what its
// writes free, whatever the SQLite build it runs on does by default: the
// program's own, table maintenance's, and the repair's (datfix's), whose
// rebuilt file in memory is written into the data file as it stands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "admin/tests/admin_fixture.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/data_files.h"
#include "core/tables/table_registration.h"
#include "platform/data/maintenance.h"
#include "platform/repair/repair.h"

namespace admin {
namespace {

namespace fs = std::filesystem;

// While alive, every connection opened starts with freed pages left as they
// were (as a SQLite built without secure delete has it), and as it closes,
// the setting of each of its files it may write is noted, by the file's
// name (a file it only reads frees nothing).
class FreedPagesSeen {
 public:
  FreedPagesSeen() {
    seen().clear();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&FreedPagesSeen::opened));
  }
  ~FreedPagesSeen() {
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&FreedPagesSeen::opened));
  }
  FreedPagesSeen(const FreedPagesSeen&) = delete;
  FreedPagesSeen& operator=(const FreedPagesSeen&) = delete;

  // Each file's settings as its connections closed (1: erased).
  static std::map<std::string, std::vector<int>>& seen() {
    static std::map<std::string, std::vector<int>> files;
    return files;
  }

 private:
  static int opened(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    sqlite3_trace_v2(db, SQLITE_TRACE_CLOSE, &FreedPagesSeen::closing, nullptr);
    return SQLITE_OK;
  }
  static int closing(unsigned, void*, void* connection, void*) {
    auto* db = static_cast<sqlite3*>(connection);
    sqlite3_stmt* files = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA database_list", -1, &files, nullptr);
    std::vector<std::pair<std::string, std::string>> schemas;
    while (files && sqlite3_step(files) == SQLITE_ROW) {
      const auto* file = reinterpret_cast<const char*>(sqlite3_column_text(files, 2));
      const auto* schema = reinterpret_cast<const char*>(sqlite3_column_text(files, 1));
      if (file && *file && sqlite3_db_readonly(db, schema) == 0) {
        schemas.emplace_back(schema, fs::path(file).filename().string());
      }
    }
    sqlite3_finalize(files);
    for (const auto& [schema, file] : schemas) {
      sqlite3_stmt* setting = nullptr;
      sqlite3_prepare_v2(db, ("PRAGMA " + schema + ".secure_delete").c_str(), -1, &setting,
                         nullptr);
      seen()[file].push_back(
          setting && sqlite3_step(setting) == SQLITE_ROW ? sqlite3_column_int(setting, 0) : -1);
      sqlite3_finalize(setting);
    }
    return 0;
  }
};

using FreedPages = AdminFixture;

TEST_F(FreedPages, EveryConnectionThatWritesTheDataFilesErasesWhatItFrees) {
  addRecords(core::Pacientes::def(), 1, 20);
  const fs::path folder = scratch("liberadas");
  rt::closeDatabase();
  for (const rt::DataFile* file : core::practiceDataFiles())
    fs::copy_file(rt::workingFolder() / file->fileName, folder / file->fileName);
  ASSERT_EQ(rt::writeStructureFile(core::mainDataFile(), core::registeredTables(),
                                   folder / "Varneta.tpe"),
            0);
  const std::vector<std::string> practice = {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat"};
  const auto expectErasing = [&](const std::vector<std::string>& files) {
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      ASSERT_FALSE(FreedPagesSeen::seen()[file].empty()) << "no connection closed";
      for (int setting : FreedPagesSeen::seen()[file]) EXPECT_EQ(setting, 1);
    }
    FreedPagesSeen::seen().clear();
  };
  FreedPagesSeen seen;
  {
    SCOPED_TRACE("the program's connection");
    ASSERT_EQ(core::openPracticeDatabase(folder), 0);
    rt::closeDatabase();
    expectErasing(practice);
  }
  {
    SCOPED_TRACE("table maintenance");
    rt::MaintenanceConnection maintenance(folder, core::practiceDataFiles());
    ASSERT_EQ(maintenance.open(), 0);
    maintenance.close();
    expectErasing(practice);
  }
  {
    SCOPED_TRACE("the repair");
    rt::RepairRequest request;
    request.file = folder / "Varneta.dat";
    request.structure = folder / "Varneta.tpe";
    const rt::RepairOutcome outcome = rt::repairDataFile(request);
    EXPECT_EQ(outcome.code, rt::RepairOutcome::Repaired) << outcome.text.utf8();
    expectErasing({"varneta-repair"});
  }
  reopenIn(rt::workingFolder());
}

}  // namespace
}  // namespace admin
