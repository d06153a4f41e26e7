/*
 * Holds the process's build record in a static that setProgramBuild replaces and programBuildLine
 * turns into the start's log line.
 */
#include "core/frame/program_build.h"

#include <utility>

#include "platform/base/cp_literal.h"

namespace core {
namespace {

ProgramBuild& programBuild() {
  static ProgramBuild build;
  return build;
}

}  // namespace

void setProgramBuild(ProgramBuild build) { programBuild() = std::move(build); }

std::string programBuildLine() {
  const ProgramBuild& build = programBuild();
  if (build.date.empty()) return {};
  // Without a commit it reads "sin git", and the uncommitted mark is never added.
  std::string commit = build.commit.empty() ? "sin git" : build.commit;
  if (!build.commit.empty() && build.uncommitted) commit += " con cambios sin confirmar";
  return "Inicio del programa: compilación "_cp + commit + " del " + build.date + ".";
}

}  // namespace core
