#pragma once
// Who may read and write what the program makes. Its files hold patient data
// and passwords, so they are the account's own (files 0600, folders 0700);
// in a data folder shared with a group (setgid, or writable by its group)
// that group shares them (0660, 0770). Other accounts never get in.
//
// The rule is taken once from the data folder at start and set as the
// process's creation mask, so every file and folder that the program, SQLite,
// Qt, the office-file libraries and the programs it starts (the archiver)
// make follows it. A file rewritten through a temporary one keeps the mode it
// had, narrowed to the rule.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace rt {

struct FileModes {
  mode_t file = 0600;
  mode_t folder = 0700;
};

// The rule for what the program makes in `dataFolder`.
FileModes fileModesFor(const std::filesystem::path& dataFolder);

// Whether an entry of the data folder, by its name, is one the program makes.
using OwnEntry = std::function<bool(std::string_view name)>;

// Sets the rule of `dataFolder` for the process, and narrows to it what an
// earlier version left open there: the program's own files and folders in
// it (those `own` names), and the files of those folders (PDF/, Exportados/
// ...); whatever else lies in the folder is someone else's and stays as it
// is. Only the account's own files change, and only ever lose permissions
// (0644 becomes 0600, or 0640 in a group-shared folder); links are never
// followed.
void applyFileModes(const std::filesystem::path& dataFolder, const OwnEntry& own);

// `mode` without what the rule in force forbids (the process's creation mask).
mode_t permittedMode(mode_t mode);

}  // namespace rt
