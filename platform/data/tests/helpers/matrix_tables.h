#pragma once
// The table of the killed-write matrix, shared by the helper that writes and
// opens the files and the test that judges what it left: consultations with
// a short text, a key over that text (so a write changes index pages too)
// and notes longer than a page (so a write changes overflow chains), one
// table in each of the crash tests' three files (one plain, two sealed).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/data/table_dictionary.h"
#include "platform/data/tests/helpers/crash_tables.h"

namespace rt::matrix {

// Small pages in the plain file: a write that changes every page of it
// keeps its journal near 300 KB with many records. The sealed files keep
// SQLite's page size, the only one the program makes them at (their VFS
// seals pages of one size, and their repair writes them back at it).
constexpr int kPlainPageSize = 1024;
// The consultations each file holds before the write.
constexpr std::int64_t kRows = 600;

inline TableDef consultationsOf(const DataFile& f) {
  return TableBuilder("Consultas", "CON", "CONSULTAS", f, 1)
      .field<ULong>("Codigo")
      .field<String<60>>("Texto")
      .key("CON01", "Codigo", KeyKind::Primary, true, "Codigo", 1)
      .key("CON02", "Texto", KeyKind::Duplicates, false, "Texto")
      .memo("Notas", 20000)
      .build();
}

inline const TableDef& consultations(int file) {
  static const std::array<TableDef, 3> defs = {consultationsOf(crash::mainFile()),
                                               consultationsOf(crash::clinicalFile()),
                                               consultationsOf(crash::agendaFile())};
  return defs[file];
}

inline std::vector<const TableDef*> tablesOf(int file) { return {&consultations(file)}; }

// Every sixteenth consultation has a note.
inline bool hasNote(std::int64_t code) { return code % 16 == 0; }

// A note longer than a page of any of the files (five of the plain file's
// small pages), different for each consultation and version.
inline std::string note(std::int64_t code, int version) {
  const std::string sentence =
      "Nota " + std::to_string(version) + " de la consulta " + std::to_string(code) + ". ";
  std::string text;
  while (text.size() < 5000) text += sentence;
  return text;
}

}  // namespace rt::matrix
