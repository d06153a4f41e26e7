#pragma once
// The three files and tables of the crash tests, shared by the writer that
// gets killed and the test that checks what it left.
#include <array>
#include <string>
#include <vector>

#include "platform/data/table_dictionary.h"

namespace rt::crash {

inline const DataFile& mainFile() {
  static const DataFile f{"Varneta.dat", ""};
  return f;
}
inline const DataFile& clinicalFile() {
  static const DataFile f{"VarnetaC.dat", "k3y9pass1"};
  return f;
}
inline const DataFile& agendaFile() {
  static const DataFile f{"VarnetaA.dat", "a9enda77x"};
  return f;
}
inline std::vector<const DataFile*> files() {
  return {&mainFile(), &clinicalFile(), &agendaFile()};
}

inline TableDef movementsOf(const DataFile& f, const char* name, const char* prefix,
                            const char* storage) {
  return TableBuilder(name, prefix, storage, f, 1)
      .field<ULong>("Codigo")
      .field<String<60>>("Texto")
      .key(std::string(prefix) + "01", "Codigo", KeyKind::Primary, true, "Codigo", 1)
      .build();
}

// A table of this layout in each of the three files.
inline std::array<TableDef, 3> inEachFile(const char* name, const char* prefix,
                                          const char* storage) {
  return {movementsOf(mainFile(), name, prefix, storage),
          movementsOf(clinicalFile(), name, prefix, storage),
          movementsOf(agendaFile(), name, prefix, storage)};
}

// One table per file; each transaction of the writer touches the three.
inline const TableDef& movements(int file) {
  static const std::array<TableDef, 3> defs = inEachFile("Movimientos", "MOV", "MOVIMIENTOS");
  return defs[file];
}

// Another table per file, which the writer writes after each transaction
// over the three files in a commit of each file alone.
inline const TableDef& confirmations(int file) {
  static const std::array<TableDef, 3> defs = inEachFile("Confirmados", "CNF", "CONFIRMADOS");
  return defs[file];
}

// The tables of a file.
inline std::vector<const TableDef*> tablesOf(int file) {
  return {&movements(file), &confirmations(file)};
}

}  // namespace rt::crash
