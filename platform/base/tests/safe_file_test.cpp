#include "platform/base/safe_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/base/paths.h"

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

}  // namespace
