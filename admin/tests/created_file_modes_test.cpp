// What a practice's work makes in its data folder (the three data files, the
// settings files with their passwords, a PDF listing, a folder, the backup
// archive) is the account's own, or the group's of a folder shared with a
// group; other local accounts can read none of it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QString>
#include <fstream>

#include "admin/backup.h"
#include "core/aids/main_services.h"
#include "core/frame/program_files.h"
#include "core/tables/data_files.h"
#include "platform/base/ini_file.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/base/testing/test_environment.h"
#include "platform/data/database.h"
#include "platform/ui/reports/report_output.h"

namespace admin {
namespace {

namespace fs = std::filesystem;

// Fixture that closes any open database around each test and sets the process umask to 022. The
// modes checked below therefore come from the program's own narrowing, not from an inherited mask.
// TearDown puts the earlier mask back.
class CreatedFileModes : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::closeDatabase();
    // umask returns the mask in force before, which is kept for TearDown. Under 022, a file the
    // program failed to narrow would show 0644 and fail the checks.
    mask_ = ::umask(022);
  }
  void TearDown() override {
    rt::closeDatabase();
    ::umask(mask_);
  }
  mode_t mask_ = 022;
};

TEST_F(CreatedFileModes, EveryFileOfAPracticeIsClosedToOtherAccounts) {
  // Runs twice: in a private 0755 folder, and in a setgid 02770 folder shared with a group, where
  // the group keeps access.
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "setgid folder" : "own folder");
    const fs::path folder = rt::testing::freshFolder("consultorio");
    ASSERT_EQ(::chmod(folder.c_str(), shared ? 02770 : 0755), 0);
    // Applied before anything exists, so every file created later must come out at the right mode
    // by itself.
    core::applyProgramFileModes(folder);

    // The data files are created here and the database closed at once, so they are on disk as
    // finished files when their modes are read.
    ASSERT_EQ(core::openPracticeDatabase(folder, true), 0);
    rt::closeDatabase();
    // Each of the five settings files gets a password entry, so all of them exist and hold
    // something private.
    for (const char* ini :
         {"varneta.INI", "emailtl.ini", "TLMail.ini", "Dezedu.ini", "respaldo.ini"}) {
      ASSERT_TRUE(rt::putIni("Cuenta", "Password", "secreta", rt::runtimeName(folder / ini)))
          << ini;
    }
    ASSERT_EQ(core::MakeDirectory(rt::runtimeName(folder / "PDF")), 0);
    ASSERT_TRUE(
        rt::writePdf({}, QString::fromStdString((folder / "PDF" / "Listado.PDF").string()), {}));
    const std::vector<std::string> names = {"Varneta.dat", "VarnetaC.dat", "VarnetaA.dat",
                                            "varneta.INI"};
    const fs::path archive = folder / "Varneta-20250929-1030.7z";
    // runArchiver yields an empty string when the archive was made, which is what the comparison
    // with "" requires.
    ASSERT_EQ(runArchiver(rt::findProgramOnPath("7z"), archiverArguments(archive, names), folder,
                          archive, names),
              "");

    // Expected permission bits: read and write for the group only in the setgid folder, nothing
    // for others in either case.
    const mode_t file = shared ? 0660 : 0600;
    const mode_t subfolder = shared ? 0770 : 0700;
    std::vector<std::string> seen;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      SCOPED_TRACE(entry.path().string());
      seen.push_back(entry.path().filename().string());
      struct stat info {};
      // lstat judges a link itself rather than what it points at, and the recursive walk also
      // reaches PDF/Listado.PDF.
      ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
      // Masking with 0777 drops the setgid bit a subfolder inherits, so only the rwx bits are
      // compared.
      EXPECT_EQ(info.st_mode & 0777, S_ISDIR(info.st_mode) ? subfolder : file);
    }
    std::sort(seen.begin(), seen.end());
    // The exact sorted list also shows that nothing else, such as a journal or a temporary
    // archive, is left in the folder.
    EXPECT_EQ(seen, (std::vector<std::string>{"Dezedu.ini", "Listado.PDF", "PDF", "TLMail.ini",
                                              "Varneta-20250929-1030.7z", "Varneta.dat",
                                              "VarnetaA.dat", "VarnetaC.dat", "emailtl.ini",
                                              "respaldo.ini", "varneta.INI"}));
  }
}

// At start only what the program makes is narrowed: the data folder may hold
// the user's own files and folders beside the practice's, and those keep
// their modes.
TEST_F(CreatedFileModes, OnlyThePracticesOwnEntriesAreNarrowedAtStart) {
  const fs::path folder = rt::testing::freshFolder("compartida");
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  for (const char* sub : {"PDF", "Exportados", "Fotos"}) {
    fs::create_directory(folder / sub);
    ASSERT_EQ(::chmod((folder / sub).c_str(), 0755), 0);
  }
  // Expected to be narrowed even with different letter case, extra suffixes after a data file's
  // name, or a place inside a subfolder.
  const std::vector<std::string> own = {"Varneta.dat",
                                        "VARNETAC.DAT",
                                        "VarnetaA.dat-journal",
                                        "Varneta.dat.dañado",
                                        "varneta.INI",
                                        "Dezedu.ini",
                                        "TLMail.ini",
                                        "reservas-equipo-1-a.txt",
                                        "Varneta.tpe",
                                        "PDF/Listado.PDF",
                                        "Exportados/pacientes.csv",
                                        "Varneta-20250929-1030.7z"};
  // Lookalikes that must keep 0644: a name with the Varneta- prefix outside the archive pattern,
  // and other .dat and .ini names.
  const std::vector<std::string> foreign = {"filler",   "notas.txt",   "Varneta-notas.txt",
                                            "otro.dat", "Fotos/a.jpg", "otro.ini"};
  // Every file starts at 0644, so any change the call makes is visible.
  for (const std::vector<std::string>* names : {&own, &foreign}) {
    for (const std::string& name : *names) {
      std::ofstream(folder / name) << "x";
      ASSERT_EQ(::chmod((folder / name).c_str(), 0644), 0) << name;
    }
  }
  core::applyProgramFileModes(folder);
  auto modeOf = [&](const std::string& name) {
    struct stat info {};
    EXPECT_EQ(::lstat((folder / name).c_str(), &info), 0) << name;
    return info.st_mode & 0777;
  };
  for (const std::string& name : own) EXPECT_EQ(modeOf(name), 0600u) << name;
  for (const std::string& name : foreign) EXPECT_EQ(modeOf(name), 0644u) << name;
  // The program's PDF folder is narrowed, while the user's Fotos folder keeps 0755.
  EXPECT_EQ(modeOf("PDF"), 0700u);
  EXPECT_EQ(modeOf("Fotos"), 0755u);
}

}  // namespace
}  // namespace admin
