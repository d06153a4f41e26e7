// datcheck [folder]: SQLite's integrity check of the three data files of a
// data folder (the current folder by default), with the program's
// collations and the owner passwords of the sealed files. Prints one line per
// file and ends with
//   0 every file is sound;
//   1 a file has problems, is missing beside the others, or a write on the
//     folder was interrupted (a journal to roll back: it is not opened, which
//     would roll it back; each such journal is reported), or the disk could
//     not read a part of a file (said as such: what lies past it was not
//     judged) or of a journal (said as such, the journal not judged);
//   3 another workstation held a file for its write at some step of the check
//     (its lock or its live journal): it says which, and nothing else is
//     judged, since what it read then says nothing about the file;
//   4 the folder holds no data (none of the data files, or only empty ones):
//     nothing was checked and nothing is created there.
// The checker changes nothing and creates nothing: a journal whose header was
// never completed (a write killed as it began) holds nothing the file needs;
// it is named and left where it is, and the files are judged as they are.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tables/data_files.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/paths.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/database.h"

namespace {

constexpr int kSound = 0;
constexpr int kProblems = 1;
constexpr int kBusy = 3;
constexpr int kNoData = 4;

// The program's texts are CP1252; a terminal reads UTF-8.
void say(const std::string& who, const std::string& what) {
  std::printf("%s: %s\n", who.c_str(), rt::cp1252ToUtf8(what).c_str());
}

bool holdsData(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::current_path();
  const std::string folderName = folder.string();
  const std::vector<const rt::DataFile*>& files = core::practiceDataFiles();
  // Opening a folder without data would create the files: a share that is
  // not mounted would pass for a sound practice.
  bool anyData = false;
  std::vector<const rt::DataFile*> missing;
  for (const rt::DataFile* file : files) {
    const std::filesystem::path path = rt::dataFilePath(folder, *file);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      missing.push_back(file);
    anyData = anyData || holdsData(path);
  }
  if (!anyData) {
    std::string names;
    for (const rt::DataFile* file : files) names += (names.empty() ? "" : ", ") + file->fileName;
    say(folderName, "no es una carpeta de datos del programa: no tiene datos en " + names +
                        ". No se comprobó nada."_cp);
    return kNoData;
  }
  if (!missing.empty()) {
    for (const rt::DataFile* file : missing)
      say(folderName, "Falta el archivo de datos " + file->fileName + ".");
    return kProblems;
  }
  // Opening the files would finish or undo an interrupted write: the
  // checker only says it is there.
  bool journalInUse = false;
  std::vector<std::string> unwritten;
  const std::vector<std::string> pending =
      rt::journalsPending(folder, files, &journalInUse, &unwritten);
  for (const std::string& problem : pending) say(folderName, problem);
  if (!pending.empty()) return journalInUse ? kBusy : kProblems;
  // A journal that counts nothing is named and left: the program's start
  // removes it.
  for (const std::string& note : unwritten) say(folderName, note);
  if (const int opened = rt::openDatabase(folder, files, false, rt::UnwrittenJournal::Leave);
      opened != 0) {
    const std::string& problem = rt::refusedDataFile();
    say(folderName, problem.empty() ? "cannot be opened" : problem);
    return opened == rt::error::FileLocked ? kBusy : kProblems;
  }
  // One judgement for the run: a file held at any step is in use, and the
  // other files' findings are not mixed with it.
  std::vector<std::pair<std::string, rt::IntegrityFinding>> results;
  bool held = false;
  for (const rt::DataFile* file : files) {
    results.emplace_back(file->fileName, rt::integrityCheckOf(*file));
    held = held || results.back().second.held;
  }
  rt::closeDatabase();
  bool sound = true;
  for (const auto& [name, finding] : results) {
    if (held && !finding.held) continue;
    // SQLite's findings are UTF-8 already.
    if (finding.held)
      say(name, finding.problems);
    else
      std::printf("%s: %s\n", name.c_str(), finding.problems.c_str());
    // The disk's failure, not the file's, in the program's words.
    if (finding.unread) say(name, rt::diskCouldNotRead(name));
    sound = sound && finding.problems == "ok";
  }
  if (held) return kBusy;
  return sound ? kSound : kProblems;
}
