#include "platform/base/safe_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/testing/power_cut_files.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

// A file whose renaming is done on a worker ends as one renamed here: the new
// content in its place and nothing beside it; a renaming that fails (a folder
// in the file's place) answers its own error and leaves no scratch file.
TEST(ReplaceFile, RenamedOnAWorkerEndsAsRenamedHere) {
  for (rt::Commit commit : {rt::Commit::Here, rt::Commit::OnWorker}) {
    const fs::path folder = rt::workingFolder() / "reemplazos";
    fs::remove_all(folder);
    fs::create_directories(folder / "carpeta" / "dentro");
    const auto writeNew = [](const fs::path& scratch) {
      std::ofstream(scratch, std::ios::binary) << "nuevo";
      return true;
    };
    std::ofstream(folder / "listado.pdf", std::ios::binary) << "viejo";
    EXPECT_EQ(rt::replaceFile(folder / "listado.pdf", writeNew, commit), 0);
    EXPECT_EQ(rt::readWholeFile(folder / "listado.pdf").value_or(""), "nuevo");
    EXPECT_EQ(rt::replaceFile(folder / "carpeta", writeNew, commit), EISDIR);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"carpeta", "listado.pdf"}));
    fs::remove_all(folder);
  }
}

// Every way a file is written whole (a caller's writer on this thread or
// with the renaming on a worker, a settings edit, a link replaced by a
// file) syncs the new bytes before the name leads to them, then the folder:
// a power cut at any step leaves the former file or the new one whole.
TEST(ReplaceFile, ANewFileIsSyncedBeforeItsNameAndTheFolderAfter) {
  const fs::path folder = rt::workingFolder() / "reemplazos-sincronizados";
  fs::remove_all(folder);
  fs::create_directories(folder);
  std::ofstream(folder / "destino.ini", std::ios::binary) << "[a]\nb=1\n";
  fs::create_symlink("destino.ini", folder / "enlace.ini");
  rt::testing::PowerCutFiles cuts;
  const auto writeNew = [](const fs::path& scratch) {
    std::ofstream(scratch, std::ios::binary) << std::string(100000, 'x');
    return true;
  };
  EXPECT_EQ(rt::replaceFile(folder / "listado.pdf", writeNew, rt::Commit::Here), 0);
  EXPECT_EQ(rt::replaceFile(folder / "listado.pdf", writeNew, rt::Commit::OnWorker), 0);
  EXPECT_TRUE(rt::editFileAtomically(folder / "opciones.ini", [](std::string& content) {
    content += "[a]\nb=2\n";
    return true;
  }));
  EXPECT_TRUE(rt::editFileAtomically(folder / "enlace.ini", [](std::string& content) {
    content += "c=3\n";
    return true;
  }));
  EXPECT_EQ(cuts.problems(), std::vector<std::string>{});
  EXPECT_EQ(cuts.lasting(), 5) << "two replacements, a settings edit, a link and its edit";
  fs::remove_all(folder);
}

}  // namespace
