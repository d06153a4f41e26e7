#include "app/all_procedures.h"
#include "core/frame/program_startup.h"
#include "platform/base/memory_release.h"

int main(int argc, char** argv) {
  rt::setAllocatorThresholds();
  app::registerAllProcedures();
  return core::ProgramEntry(argc, argv);
}
