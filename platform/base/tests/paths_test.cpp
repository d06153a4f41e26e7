/*
 * Tests how runtime names map to files: resolvePath accepts backslashes, a drive letter, "." and
 * "..", finds existing parts in the working folder whatever their case, and keeps the given
 * spelling for parts that do not exist, while absolute Unix names are kept as given. Other tests
 * check the windows and temp folders derived from environment variables, and that runtimeName
 * gives cp1252 text. The working folder is shared by tests, so what a test creates there is
 * removed afterwards.
 */
#include "platform/base/paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/testing/test_environment.h"

namespace {

namespace fs = std::filesystem;

// resolvePath takes runtime text, so UTF-8 literals are turned into cp1252 first.
std::string w(const char* utf8) { return rt::utf8ToCp1252(utf8); }

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // Creates the parent folders, then a one-byte file.
  std::ofstream(path) << "x";
}

using rt::testing::ScopedEnv;

TEST(Paths, WorkingFolderIsTheDirectoryAtStart) {
  // The test environment starts the process in testRoot()/work.
  EXPECT_EQ(rt::workingFolder(), rt::testing::testRoot() / "work");
}

// Removes what a test made in the shared working folder, whatever the outcome:
// a "Varneta.INI" left there would be the one the next test's "varneta.INI" finds.
class Removed {
 public:
  explicit Removed(std::vector<fs::path> paths) : paths_(std::move(paths)) {}
  ~Removed() {
    for (const fs::path& p : paths_) fs::remove_all(p);
  }

 private:
  std::vector<fs::path> paths_;
};

TEST(Paths, WindowsNamesResolveInTheWorkingFolderWhateverTheCase) {
  const fs::path work = rt::workingFolder();
  const Removed removed({work / "Varneta.INI", work / "Informes"});
  touch(work / "Varneta.INI");
  touch(work / "Informes" / "Mayo" / "Lista.PDF");
  touch(work / "Informes" / "Año.txt");
  struct Case {
    std::string name;
    fs::path expected;
  };
  // "C:\\" maps to the working folder like a leading backslash, a trailing separator gives an
  // empty last part, ".." is resolved, and an empty name gives the working folder itself.
  const Case cases[] = {
      {".\\varneta.ini", work / "Varneta.INI"},
      {"VARNETA.INI", work / "Varneta.INI"},
      {"\\informes\\MAYO\\lista.pdf", work / "Informes" / "Mayo" / "Lista.PDF"},
      {"informes/mayo/lista.pdf", work / "Informes" / "Mayo" / "Lista.PDF"},
      {"C:\\Informes\\Mayo\\Lista.PDF", work / "Informes" / "Mayo" / "Lista.PDF"},
      {w("informes\\AÑO.TXT"), work / "Informes" / "Año.txt"},
      // Missing parts keep the spelling given; the existing ones are found.
      {"INFORMES\\Junio\\Nuevo.pdf", work / "Informes" / "Junio" / "Nuevo.pdf"},
      {"\\PDF\\", work / "PDF" / ""},
      {".\\informes\\..\\varneta.ini", work / "Varneta.INI"},
      {"", work},
  };
  for (const Case& c : cases) EXPECT_EQ(rt::resolvePath(c.name), c.expected) << c.name;
}

TEST(Paths, AbsoluteUnixNamesStay) {
  const fs::path root = rt::testing::testRoot();
  touch(root / "otro" / "Datos.txt");
  // The name as the program gives it: runtime text, whatever the root holds.
  const std::string name = rt::runtimeName(root);
  EXPECT_EQ(rt::resolvePath(name + "/otro/Datos.txt"), root / "otro" / "Datos.txt");
  EXPECT_EQ(rt::resolvePath(name + "/OTRO/datos.TXT"), root / "otro" / "Datos.txt");
  // A name with no existing parts is returned unchanged.
  EXPECT_EQ(rt::resolvePath("/no/existe"), fs::path("/no/existe"));
}

TEST(Paths, WindowsAndTempFolders) {
  const fs::path root = rt::testing::testRoot();
  EXPECT_EQ(rt::windowsFolder(), root / "windows");
  {
    // With VARNETA_WINDIR unset the folder comes from XDG_CONFIG_HOME/varneta, or from
    // HOME/.config/varneta when that is unset too, and windowsFolder creates it.
    ScopedEnv windir("VARNETA_WINDIR", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", (root / "config").c_str());
    EXPECT_EQ(rt::windowsFolder(), root / "config" / "varneta");
    EXPECT_TRUE(fs::is_directory(root / "config" / "varneta"));
    ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
    ScopedEnv home("HOME", (root / "home").c_str());
    EXPECT_EQ(rt::windowsFolder(), root / "home" / ".config" / "varneta");
    EXPECT_TRUE(fs::is_directory(root / "home" / ".config" / "varneta"));
  }
  EXPECT_EQ(rt::tempFolder(), root / "tmp");
  // With TMPDIR unset the temp folder falls back to /tmp.
  ScopedEnv noTmp("TMPDIR", nullptr);
  EXPECT_EQ(rt::tempFolder(), fs::path("/tmp"));
}

TEST(Paths, RuntimeNamesAreCp1252) {
  EXPECT_EQ(rt::runtimeName(fs::path("/datos/Año")), w("/datos/Año"));
}

}  // namespace
