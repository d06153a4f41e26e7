// datcheck [folder]: SQLite's integrity check of the three data files of a
// data folder (the current folder by default), with the program's
// collations and the owner passwords of the sealed files. Prints one line per
// file and ends with 0 when every file is sound, 3 when another workstation
// holds a file for its write (its lock or its live journal: nothing was
// checked), 1 otherwise. A folder where a write was interrupted (a journal to
// roll back) is not opened, which would roll it back: each such journal is
// reported, and the end is 1.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tables/data_files.h"
#include "platform/base/cp1252.h"
#include "platform/base/paths.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/database.h"

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
  // Opening the files would finish or undo an interrupted write: the
  // checker only says it is there.
  constexpr int kBusy = 3;
  const std::vector<std::string> pending = rt::journalsPending(folder, core::practiceDataFiles());
  for (const std::string& problem : pending)
    std::printf("%s: %s\n", folder.c_str(), rt::cp1252ToUtf8(problem).c_str());
  if (!pending.empty()) {
    for (const rt::DataFile* file : core::practiceDataFiles()) {
      if (rt::journalState(rt::dataFilePath(folder, *file)) == rt::JournalState::Busy) return kBusy;
    }
    return 1;
  }
  if (const int opened = core::openPracticeDatabase(folder); opened != 0) {
    const std::string& problem = rt::refusedDataFile();
    // The program's texts are CP1252; a terminal reads UTF-8.
    std::printf("%s: %s\n", folder.c_str(),
                problem.empty() ? "cannot be opened" : rt::cp1252ToUtf8(problem).c_str());
    return opened == rt::error::FileLocked ? kBusy : 1;
  }
  bool sound = true;
  for (const rt::DataFile* file :
       {&core::mainDataFile(), &core::clinicalDataFile(), &core::agendaDataFile()}) {
    const std::string result = rt::integrityCheck(*file);
    std::printf("%s: %s\n", file->fileName.c_str(), result.c_str());
    sound = sound && result == "ok";
  }
  rt::closeDatabase();
  return sound ? 0 : 1;
}
