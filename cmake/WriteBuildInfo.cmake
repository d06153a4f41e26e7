# Writes what a build was made from into OUTPUT, a C++ source defining
# app::builtFrom(): the commit of the sources at SOURCE_DIR (their short
# hash; empty when they are not a git checkout of their own or GIT is not
# given), whether they held changes not committed, and the day of the
# build. The file is rewritten only when that changes, so a build after a
# new commit compiles that one file again and nothing else.
#   cmake -DSOURCE_DIR=<folder> -DOUTPUT=<file> [-DGIT=<git>] -P WriteBuildInfo.cmake
set(commit "")
set(uncommitted false)
if(GIT)
  execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  RESULT_VARIABLE rc OUTPUT_VARIABLE top
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # Sources unpacked inside another repository are not at its commit.
  if(rc EQUAL 0)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(rc EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    RESULT_VARIABLE rc OUTPUT_VARIABLE hash
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0)
      set(commit "${hash}")
      # Without optional locks: the build never holds up a git command run
      # beside it. Files git does not track are not the build's.
      execute_process(COMMAND "${GIT}" --no-optional-locks -C "${SOURCE_DIR}" status
                              --porcelain --untracked-files=no
                      RESULT_VARIABLE rc OUTPUT_VARIABLE changes ERROR_QUIET)
      if(NOT rc EQUAL 0 OR NOT changes STREQUAL "")
        set(uncommitted true)
      endif()
    endif()
  endif()
endif()
string(TIMESTAMP day "%d/%m/%Y")

set(text "// Written by cmake/WriteBuildInfo.cmake at each build; do not edit.
#include \"app/build_info.h\"

namespace app {

core::ProgramBuild builtFrom() { return {\"${commit}\", ${uncommitted}, \"${day}\"}; }

}  // namespace app
")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
