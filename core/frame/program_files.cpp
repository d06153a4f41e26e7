#include "core/frame/program_files.h"

#include <string>

#include "core/tables/data_files.h"
#include "core/tables/reservation_ledger.h"
#include "platform/base/file_modes.h"
#include "platform/data/copy_mark.h"

namespace core {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The settings files the program writes in its data folder.
constexpr std::string_view kSettingsFiles[] = {"varneta.ini", "dezedu.ini", "emailtl.ini",
                                               "tlmail.ini", "respaldo.ini"};
constexpr std::string_view kFolders[] = {"pdf", "exportados"};

// A data file's own entries: the file, its journal, and the copies kept of
// either when damaged (".dañado", ".dañado2" ...).
bool isDataFileEntry(const std::string& name, const std::string& dataFile) {
  for (const std::string& base : {dataFile, dataFile + "-journal"}) {
    if (name == base) return true;
    if (name.starts_with(base + ".dañado")) return true;
  }
  return false;
}

}  // namespace

bool isProgramEntry(std::string_view entry) {
  const std::string name = lower(entry);
  for (const rt::DataFile* file : practiceDataFiles()) {
    const std::string dataFile = lower(file->fileName);
    if (isDataFileEntry(name, dataFile)) return true;
    // The structure a repair writes for the file: "Varneta.tpe".
    if (name == dataFile.substr(0, dataFile.rfind('.')) + ".tpe") return true;
  }
  for (std::string_view settings : kSettingsFiles) {
    if (name == settings) return true;
  }
  for (std::string_view folder : kFolders) {
    if (name == folder) return true;
  }
  if (name == rt::kCopyMarkFileName) return true;
  // The reservation listings and their locks, and backup archives made into
  // the data folder with the temporary names of those cut short.
  return isReservationFileName(name) ||
         (name.starts_with("varneta-") && name.find(".7z") != std::string::npos);
}

void applyProgramFileModes(const std::filesystem::path& dataFolder) {
  rt::applyFileModes(dataFolder, isProgramEntry);
}

}  // namespace core
