# One library per folder: every *.cpp in the folder or its subfolders (tests/
# and testing/ apart) is a source of the library, every tests/*.cpp a source
# of its test program. New files are picked
# up without editing any CMakeLists.txt.
#
# Every test program, and what its tests run (the sanitized builds build this
# target alone).
add_custom_target(test_programs)

# varneta_library(<name> [QT] [DEPS <targets>...] [TEST_DEPS <targets>...])
#   builds the static library varneta_<name> from the folder's sources and, when
#   tests/ holds sources, the test program <name>_tests registered with ctest.
#   QT turns on moc and links the Qt test main (QApplication, offscreen);
#   other test programs link the plain test main.
function(varneta_library name)
  cmake_parse_arguments(ARG "QT" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "(^|/)(tests|testing)/")
  list(TRANSFORM sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set(target varneta_${name})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    varneta_use_precompiled_headers(${target} qt)
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_sources)
    set(test_target ${name}_tests)
    add_executable(${test_target} ${test_sources})
    if(ARG_QT)
      set_target_properties(${test_target} PROPERTIES AUTOMOC ON)
      set(test_main varneta_ui_test_main)
      varneta_use_precompiled_headers(${test_target} qt_tests)
    else()
      set(test_main varneta_test_main)
    endif()
    target_link_libraries(${test_target} PRIVATE ${target} ${ARG_TEST_DEPS} ${test_main} GTest::gmock)
    varneta_sanitized_test_sources(${test_sources})
    add_dependencies(test_programs ${test_target})
    # Test data lie beside the tests; the folder is given whole, since
    # __FILE__ may be relative (compiler launchers rewrite paths).
    target_compile_definitions(${test_target} PRIVATE VARNETA_TESTS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
    varneta_discover_tests(${test_target})
  endif()
endfunction()

# Registers every GoogleTest case of a test program with ctest, with the
# environment every test runs in (no display; the test mains fix the time
# zone, the folders and the clock), and lists the program for
# varneta_write_test_programs. No test has a time limit of its own: each
# gets ctest's default (varneta_write_ctest_time_limit).
function(varneta_discover_tests test_target)
  set_property(GLOBAL APPEND PROPERTY VARNETA_TEST_PROGRAMS ${test_target})
  gtest_discover_tests(${test_target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# ctest's limit on each test, 300 s, as its default: ctest reads it from
# DartConfiguration.tcl in the build folder, and `ctest --timeout` overrides
# it, which a test's own TIMEOUT would not. The scripts that run the tests
# give 300 s times the tests' time scale (scripts/test-time-scale.sh), as
# every deadline inside a test is scaled.
function(varneta_write_ctest_time_limit)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/DartConfiguration.tcl CONTENT "TimeOut: 300\n")
endfunction()

# In a sanitized build, the tests' own sources are compiled without
# optimisation: the sanitizers' checks at -O1 double their compile time, and
# they are thin callers of the libraries, which keep their optimisation.
# A precompiled header made at -O1 cannot serve them.
function(varneta_sanitized_test_sources)
  if(VARNETA_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O0 SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# Writes <build>/test-programs.txt, the path of every test program this tree
# defines, a line each: the scripts that run programs whole read it, so a
# program an older tree left in the build folder is never run as current.
# Called once, after every folder has defined its programs.
function(varneta_write_test_programs)
  get_property(targets GLOBAL PROPERTY VARNETA_TEST_PROGRAMS)
  set(lines "")
  foreach(target IN LISTS targets)
    string(APPEND lines "$<TARGET_FILE:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/test-programs.txt CONTENT "${lines}")
endfunction()

# Precompiled headers: the standard library, Qt, GoogleTest and GoogleMock
# headers the windows, reports and their tests include, compiled once per
# build in two holder targets and reused by every Qt library and its test
# program (REUSE_FROM). Measured, they save a tenth to a fifth of a window
# source's compile; the libraries without Qt do without: loading a
# precompiled header of the standard library cost their small sources more
# than it saved. A precompiled header is only used with the macros it was
# compiled with, so the holders link what their users link (Qt's modules
# define macros); -Winvalid-pch, an error here, says when that fails.
# VARNETA_PCH is off by default: a .gch of g++ is not the same from one
# compile to the next, and ccache hashes it into each compile that uses it,
# so a second build folder sharing the cache missed it for every Qt source
# (the gain above is smaller than a warm cache's). A build without ccache
# in one folder may turn it on.
#   varneta_pch_qt         the Qt libraries (windows, reports, subsystems)
#   varneta_pch_qt_tests   their test programs (adds GoogleTest, GoogleMock)
set(VARNETA_PCH_QT
  <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <vector>
  <QApplication> <QCheckBox> <QComboBox> <QGridLayout> <QGroupBox> <QHBoxLayout> <QHeaderView>
  <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMainWindow> <QMenu> <QPainter>
  <QPlainTextEdit> <QPointer> <QPushButton> <QSpinBox> <QString> <QTabWidget> <QTableView>
  <QTextDocument> <QTextEdit> <QTimer> <QVBoxLayout> <QWidget>)

function(varneta_define_precompiled_headers)
  if(NOT VARNETA_PCH)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pch_holder.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Compiles the precompiled headers alone.\n")
  add_library(varneta_pch_qt OBJECT ${source})
  add_library(varneta_pch_qt_tests OBJECT ${source})
  target_link_libraries(varneta_pch_qt PRIVATE Qt6::Widgets)
  # Not Qt6::Test: it defines QT_TESTCASE_BUILDDIR as each test program's own
  # folder, and g++ refuses a precompiled header made with another value (so
  # <QTest>, which reads it, stays out too).
  target_link_libraries(varneta_pch_qt_tests PRIVATE Qt6::Widgets GTest::gmock)
  target_precompile_headers(varneta_pch_qt PRIVATE ${VARNETA_PCH_QT})
  target_precompile_headers(varneta_pch_qt_tests PRIVATE
    ${VARNETA_PCH_QT} <gmock/gmock.h> <gtest/gtest.h>)
  foreach(holder varneta_pch_qt varneta_pch_qt_tests)
    varneta_precompiled_header_options(${holder})
  endforeach()
endfunction()

# What the compiles that use a precompiled header need besides it:
# - ccache caches them only when it can tell which header was used: g++
#   names it in its preprocessed output (-fpch-preprocess), clang leaves the
#   time out of the header (scripts/compiler-cache.sh sets the sloppiness
#   ccache asks for);
# - g++ 12 loses the system-header mark of headers read from a precompiled
#   header, so its optimiser's warnings about the standard library's own
#   inlined code (std::string's copies and fills), silenced in system headers,
#   would fail the build: they are off for these targets alone.
function(varneta_precompiled_header_options target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fpch-preprocess -Wno-array-bounds
                           -Wno-stringop-overflow -Wno-stringop-overread -Wno-restrict)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# varneta_use_precompiled_headers(<target> qt|qt_tests)
function(varneta_use_precompiled_headers target holder)
  if(VARNETA_PCH)
    target_precompile_headers(${target} REUSE_FROM varneta_pch_${holder})
    varneta_precompiled_header_options(${target})
  endif()
endfunction()
