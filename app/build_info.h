#pragma once
// What this program was built from, as the build wrote it (a source
// generated at each build by cmake/WriteBuildInfo.cmake).
#include "core/frame/program_build.h"

namespace app {

core::ProgramBuild builtFrom();

}  // namespace app
