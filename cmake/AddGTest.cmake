# add_gtest(<name> SOURCES <file>... [LIBRARIES <lib>...] [DEFINITIONS <def>...]
#           [INCLUDES <dir>...] [DEPENDS <target>...] [PROPERTIES <property> <value>...])
#
# A GoogleTest program linked with the tests' support library and gtest_main, whose tests ctest
# lists when it runs them (so that a build never waits for a test program, and a program that
# needs a display is listed under it). The listing may take a minute on a loaded machine.
# PROPERTIES go to every test listed (TIMEOUT, LABELS).
if(CMAKE_CROSSCOMPILING)
  # No GoogleTest for the target system is installed: Debian's sources, built with the cross
  # compiler (googletest's own warnings are not this project's).
  set(GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources (package googletest)")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR}/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(target gtest gtest_main)
    set_property(TARGET ${target} PROPERTY COMPILE_OPTIONS -w)
  endforeach()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(add_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" ""
                        "SOURCES;LIBRARIES;DEFINITIONS;INCLUDES;DEPENDS;PROPERTIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "add_gtest(${name}): SOURCES, then LIBRARIES, DEFINITIONS, INCLUDES, "
                        "DEPENDS or PROPERTIES; not ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} test_support GTest::gtest_main)
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  if(arg_INCLUDES)
    target_include_directories(${name} PRIVATE ${arg_INCLUDES})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${name} ${arg_DEPENDS})
  endif()
  set(properties)
  if(arg_PROPERTIES)
    set(properties PROPERTIES ${arg_PROPERTIES})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${properties})
endfunction()
