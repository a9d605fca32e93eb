# jb_add_test(NAME SOURCES src... LIBS lib... [GUI] [TIMEOUT seconds])
# Each test binary links only what it tests. Every GoogleTest case is a CTest entry of its own,
# named NAME.Suite.Case and run in a process of its own, so that one case's state cannot reach
# another and a hanging case stops alone. GUI tests run on Qt's offscreen platform so that they
# need no display. TIMEOUT is per case: 30 seconds by default, 60 for GUI tests.
include(GoogleTest)

set(JB_TEST_ENVIRONMENT QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy LC_ALL=C.UTF-8)

# The cases are listed when ctest starts (PRE_TEST), by running each binary with
# --gtest_list_tests inside ctest's own process, which the ENVIRONMENT property does not reach. A
# GUI binary that makes its QApplication before listing would look for a display there, so ctest
# reads this file first and lists every binary in the environment its cases run in.
set(jb_test_environment_file ${PROJECT_BINARY_DIR}/JbTestEnvironment.cmake)
set(jb_test_environment_script "# Written by cmake/JbTest.cmake.\n")
foreach(setting IN LISTS JB_TEST_ENVIRONMENT)
  string(REGEX MATCH "^[^=]+" variable ${setting})
  string(REGEX REPLACE "^[^=]+=" "" value ${setting})
  string(APPEND jb_test_environment_script "set(ENV{${variable}} \"${value}\")\n")
endforeach()
file(WRITE ${jb_test_environment_file} ${jb_test_environment_script})

function(jb_add_test name)
  if(NOT JB_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "GUI" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  if(NOT ARG_GUI)
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})

  if(NOT ARG_TIMEOUT)
    if(ARG_GUI)
      set(ARG_TIMEOUT 60)
    else()
      set(ARG_TIMEOUT 30)
    endif()
  endif()

  # Before the listing of this directory's binaries, which gtest_discover_tests appends below.
  get_property(include_files DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  if(NOT jb_test_environment_file IN_LIST include_files)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${jb_test_environment_file})
  endif()

  gtest_discover_tests(${name}
    TEST_PREFIX ${name}.
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  # PROPERTIES would split the list ENVIRONMENT holds into separate arguments on its way through the
  # generated script, so the environment is set on the listed cases once they are known.
  set(properties_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
  file(WRITE ${properties_file}
    "foreach(test IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${test}\" PROPERTIES ENVIRONMENT \"${JB_TEST_ENVIRONMENT}\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_file})
endfunction()
