// datfix <file> /E:<structure> [/K] [/A] [/O]: repairs a damaged data file
// from the description of its structure that table maintenance writes
// ("<file base>.tpe"). Every readable record is copied into a fresh file of
// that structure, which is then written back into the same file; the damaged
// file is kept as "<file>.dañado" (/K, accepted, asks for what is always
// done). A file of the practice sealed with an owner password (known by its
// name) is read and written back with its key. /A asks nothing, /O is
// accepted for the old character-set switch and changes nothing (the files
// keep their text in UTF-8). Relative names lie in the current folder.
// Prints one line of outcome and ends with its code: 0 repaired, 1 bad
// arguments, 2 unreadable (a file the disk cannot read whole among them,
// left as it is, and a journal beside it the disk cannot read, left with the
// file as they are), 3 in use elsewhere (nothing changed), 4 a newer
// structure than the description (nothing changed), 5 could not write (the
// file and its journal left as they were: a write cut short is undone),
// 6 the user said no, 7 repaired but incomplete: records set aside (read,
// but not given to a table: the line names the table that holds them), or
// pages a table's tree names that could not be read (counted, the tables
// named), or pages a damaged journal of an interrupted write could not
// bring back to what they held before it (counted), or rows kept that the
// file's own indexes contradict or that a damage may have changed (named),
// 8 a sealed file its key opens nowhere (nothing changed). The word of the
// line and the code come from one outcome.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <string>

#include "core/tables/data_files.h"
#include "platform/base/paths.h"
#include "platform/data/maintenance.h"
#include "platform/repair/repair.h"

namespace {

bool hasPrefix(const std::string& text, const char* prefix) {
  const std::string p(prefix);
  if (text.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(text[i])) != p[i]) return false;
  }
  return true;
}

bool sameLetters(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

int usage(const std::string& why) {
  std::printf("datfix: %s\nuso: datfix <archivo> /E:<estructura> [/K] [/A] [/O]\n", why.c_str());
  return rt::RepairOutcome::BadArguments;
}

}  // namespace

int main(int argc, char** argv) {
  rt::RepairRequest request;
  bool ask = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (hasPrefix(arg, "/E:")) {
      request.structure = arg.substr(3);
    } else if (hasPrefix(arg, "/K") && arg.size() == 2) {
      // The damaged file is always kept.
    } else if (hasPrefix(arg, "/A") && arg.size() == 2) {
      ask = false;
    } else if (hasPrefix(arg, "/O") && arg.size() == 2) {
    } else if (!arg.empty() && arg[0] != '/' && request.file.empty()) {
      request.file = arg;
    } else {
      return usage("argumento desconocido: " + arg);
    }
  }
  if (request.file.empty()) return usage("falta el archivo a reparar");
  for (const rt::DataFile* file : core::practiceDataFiles()) {
    if (!file->ownerPassword.empty() &&
        sameLetters(rt::runtimeName(request.file.filename()), file->fileName))
      request.sealedAs = file;
  }
  if (request.structure.empty()) return usage("falta la descripción de la estructura (/E:)");
  if (ask) {
    std::printf("¿Reparar %s? Se reescribe el archivo. (S/N) ", request.file.c_str());
    std::fflush(stdout);
    std::string answer;
    if (!std::getline(std::cin, answer) || (answer != "S" && answer != "s")) {
      std::printf("datfix: no se modificó %s.\n", request.file.c_str());
      return 6;
    }
  }
  const rt::RepairOutcome outcome = rt::repairDataFile(request);
  std::printf("%s\n", outcome.text.utf8().c_str());
  return outcome.code;
}
