#pragma once
// A power cut made as SQLite's own crash tests make it. The process that
// writes records, under the data files' VFS, every write and truncation
// with the bytes it replaced, every sync of a file, every deletion with the
// bytes the file held and every sync of a folder, in a log beside the
// files; after it is killed, every write not yet synced is undone on the
// disk: either all of them, or a random half of their 512-byte sectors
// (what a disk may keep of writes it was never asked to make lasting). A
// truncation not yet synced is undone whole, and a deletion whose folder
// was not synced after it is undone: the file is back as its last sync
// left it (a file system keeps a deletion only once it writes the folder).
#include <filesystem>
#include <random>
#include <string>

namespace rt::power_cut {

// Puts the recording layer under the data files' VFS, logging to `log`
// (made anew). Called before anything opens a data file.
void recordWrites(const std::string& log);

enum class Loss { WholeWrites, Sectors };

struct Undone {
  int files = 0;      // files with something undone
  int writes = 0;     // writes undone, whole or in part
  int sectors = 0;    // sectors given back their former bytes
  int deletions = 0;  // deleted files given back
};

// Undoes on the disk what `log` records as not synced.
Undone cut(const std::filesystem::path& log, Loss loss, std::mt19937& random);

}  // namespace rt::power_cut
