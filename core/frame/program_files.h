#pragma once
// What the program makes in its data folder, by name: only these entries are
// its to narrow at start (the folder may hold the user's own files too).
#include <filesystem>
#include <string_view>

namespace core {

// Whether an entry of the data folder, by its name (any case), is one the
// program makes: the data files, their journals and the copies kept of
// damaged ones, the settings files, the reservation listings, the mark of a
// backup's copy, the structures written for a repair, backup archives (whole
// or cut short), and the PDF/ and Exportados/ folders.
bool isProgramEntry(std::string_view name);

// The data folder's rule for the process, with what an earlier version of
// the program left open there closed to it (rt::applyFileModes).
void applyProgramFileModes(const std::filesystem::path& dataFolder);

}  // namespace core
