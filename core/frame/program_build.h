#pragma once
// The build the program was made from. Every build of a version shows the
// same title, so each start names its build in the activity log: the
// workstations of a practice can be told apart when one was not updated.
#include <string>

namespace core {

struct ProgramBuild {
  std::string commit;        // the sources' commit (short hash); empty outside git
  bool uncommitted = false;  // the sources held changes beside that commit
  std::string date;          // the build's day, dd/mm/yyyy
};

// Set by the program before its start; a start without it (a test that runs
// the start in its own process) names no build.
void setProgramBuild(ProgramBuild build);

// The start's line of the activity log, "Inicio del programa: compilación
// 1a2b3c4d5e6f del 02/10/2025." (runtime text); empty when no build was set.
std::string programBuildLine();

}  // namespace core
