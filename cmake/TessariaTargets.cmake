# Shared flags and the helpers that every folder uses to declare its library and its tests.

set(TESSARIA_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# Several rules depend on exact single-precision results: no contraction into fused multiply-adds.
set(TESSARIA_FP_FLAGS -ffp-contract=off)

if(TESSARIA_SANITIZE)
  # The sanitizer build is the test build: -O1 -g1 keeps the stack traces readable and costs about
  # half the compile time of -O2 -g. These come after the build type's flags and override them.
  add_compile_options(-O1 -g1)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

# tessaria_add_library(NAME SOURCES... [DEPS targets...])
# Declares the library target tessaria_NAME for one folder under src/.
function(tessaria_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target tessaria_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_compile_options(${target} PRIVATE ${TESSARIA_WARNINGS} ${TESSARIA_FP_FLAGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# tessaria_add_tests(NAME SOURCES... [DEPS targets...])
# One test executable per folder, discovered by ctest. Tests run with TESSARIA_RESOURCES pointing at
# the build tree's resource copy and HOME-relative folders inside the build tree.
function(tessaria_add_tests name)
  if(NOT TESSARIA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target tessaria_${name}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TESSARIA_WARNINGS} ${TESSARIA_FP_FLAGS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSARIA_TEST_RESOURCES="${TESSARIA_RESOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_dependencies(${target} tessaria_resources)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TESSARIA_RESOURCES=${TESSARIA_RESOURCE_DIR}")
endfunction()

# tessaria_add_folder(NAME [DEPS targets...] [TEST_DEPS targets...])
# The usual shape of a folder: every *.cpp but *_test.cpp makes the library tessaria_NAME, and
# every *_test.cpp makes its test executable.
function(tessaria_add_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(library_sources ${sources})
  list(FILTER library_sources EXCLUDE REGEX "_test\\.cpp$")
  set(test_sources ${sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  tessaria_add_library(${name} SOURCES ${library_sources} DEPS ${ARG_DEPS})
  if(test_sources)
    tessaria_add_tests(${name} SOURCES ${test_sources} DEPS tessaria_${name} ${ARG_TEST_DEPS})
  endif()
endfunction()
