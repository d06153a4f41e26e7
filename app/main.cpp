/*
 * Sets allocator thresholds, registers the procedures and records the build, then hands the
 * arguments to core::ProgramEntry.
 */
#include "app/all_procedures.h"
#include "app/build_info.h"
#include "core/frame/program_build.h"
#include "core/frame/program_startup.h"
#include "platform/base/memory_release.h"

int main(int argc, char** argv) {
  rt::setAllocatorThresholds();
  app::registerAllProcedures();
  core::setProgramBuild(app::builtFrom());
  return core::ProgramEntry(argc, argv);
}
