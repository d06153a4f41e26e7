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
  endif()

  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(test_sources)
    set(test_target ${name}_tests)
    add_executable(${test_target} ${test_sources})
    if(ARG_QT)
      set_target_properties(${test_target} PROPERTIES AUTOMOC ON)
      set(test_main varneta_ui_test_main)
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
# varneta_write_test_programs.
function(varneta_discover_tests test_target)
  set_property(GLOBAL APPEND PROPERTY VARNETA_TEST_PROGRAMS ${test_target})
  gtest_discover_tests(${test_target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# In a sanitized build, the tests' own sources are compiled without
# optimisation: the sanitizers' checks at -O1 double their compile time, and
# they are thin callers of the libraries, which keep their optimisation.
function(varneta_sanitized_test_sources)
  if(VARNETA_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O0)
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
