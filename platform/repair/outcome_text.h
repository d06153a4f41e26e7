#pragma once
// What a repair says: the one line of its outcome, and what became of the
// write a damaged journal held. The word of the line and its code come
// from one judgement (whole).
#include <filesystem>
#include <string>
#include <vector>

#include "platform/repair/journal_set_aside.h"
#include "platform/repair/repair.h"

namespace rt {

// Whether nothing of the file was lost.
bool whole(const RepairOutcome& outcome);

// Rows as the outcome names them: each table once, its numbers in order,
// a run of numbers as its first and last ("PACIENTE 12, 40 a 52, USUARIOS 3").
std::string namedRows(std::vector<RepairOutcome::Row> rows);

// The rows an interrupted write left, as the outcome names them after
// `lead`, and, when its journal no longer names every page it changed, that
// other rows may differ too.
std::string leftRowsText(const RepairOutcome& outcome, const char* lead);

// The line of a file written back: what was recovered, lost, set aside
// (`aside`: why) and named, and where the damaged file was kept.
std::string writtenBackText(const RepairOutcome& outcome, const std::string& name,
                            const std::string& aside);

// What became of the write the damaged journal held, once it is set aside.
std::string journalText(const std::filesystem::path& file, const DamagedJournal& journal,
                        const RepairOutcome& outcome);

}  // namespace rt
