# Shared flags and the helpers that every folder uses to declare its library and its tests.

set(TESSARIA_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# Several rules depend on exact single-precision results: no contraction into fused multiply-adds.
set(TESSARIA_FP_FLAGS -ffp-contract=off)

# Options that only the test executables (and their precompiled header) are compiled with.
set(TESSARIA_TEST_OPTIONS)

if(TESSARIA_SANITIZE AND TESSARIA_FUZZ)
  message(FATAL_ERROR "TESSARIA_SANITIZE and TESSARIA_FUZZ are separate build trees")
endif()

if(TESSARIA_SANITIZE)
  # The sanitizer build is the test build: -O1 -g1 keeps the stack traces readable and costs about
  # half the compile time of -O2 -g. These come after the build type's flags and override them.
  add_compile_options(-O1 -g1)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  # Test files are tables of cases and assertion macros, which the optimiser works hardest on:
  # -Og compiles them in about 40% less time than -O1 and runs the suite about 25% slower (-O0:
  # 45% less, but nearly three times slower). At -Og GCC warns falsely of uninitialised values
  # inside the standard headers (std::stop_source), so that warning is off for the test files;
  # -O0 would not check it at all. The libraries they test stay at -O1.
  list(APPEND TESSARIA_TEST_OPTIONS -Og -Wno-maybe-uninitialized)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13
   AND NOT TESSARIA_SANITIZE)
  # GCC 12 at -O2 and above warns falsely inside libstdc++'s char_traits.h when a string is built
  # from a literal and a temporary ("f" + std::to_string(i)), which tables of test cases do all the
  # time; the warnings name an offset past a std::string object that no code reaches. They stay
  # on for the libraries, and the sanitized test build still runs the test files with them on.
  list(APPEND TESSARIA_TEST_OPTIONS -Wno-array-bounds -Wno-stringop-overflow -Wno-restrict)
endif()

if(TESSARIA_FUZZ)
  # The libFuzzer build (scripts/fuzz, clang only): every library is compiled with coverage
  # instrumentation and the sanitizers; the fuzz targets link libFuzzer's main. Warnings stay on
  # but are not errors here, since the warning-free rule is checked by the GCC build.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSARIA_FUZZ needs clang: configure with CXX=clang++")
  endif()
  set(TESSARIA_WARNINGS -Wall -Wextra -Wpedantic)
  add_compile_options(-O1 -g -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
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

# tessaria_add_test_pch()
# The precompiled header of every test executable, built once by the object library
# tessaria_test_pch and reused by each test target (REUSE_FROM). It holds GoogleTest alone:
# nlohmann/json.hpp costs about a second in every file that loads it, even precompiled (its
# literal operators instantiate the parser), which is more than the files that use it would save.
# Test targets are compiled with exactly these options (CMake adds -Winvalid-pch, so a header that
# GCC cannot use fails the build instead of slowing it down).
function(tessaria_add_test_pch)
  set(source "${CMAKE_BINARY_DIR}/tessaria_test_pch.cpp")
  if(NOT EXISTS "${source}")
    file(WRITE "${source}" "// Holds the test executables' precompiled header.\n")
  endif()
  add_library(tessaria_test_pch OBJECT "${source}")
  tessaria_test_compile_settings(tessaria_test_pch)
  target_precompile_headers(tessaria_test_pch PRIVATE <gtest/gtest.h>)
  # Every test executable links the leak check that runs once its tests are done.
  add_library(tessaria_test_leak_check OBJECT "${PROJECT_SOURCE_DIR}/tests/support/leak_check_at_end.cpp")
  tessaria_test_compile_settings(tessaria_test_leak_check)
endfunction()

# The compile settings that every test target and the test precompiled header share.
function(tessaria_test_compile_settings target)
  target_compile_options(${target} PRIVATE ${TESSARIA_WARNINGS} ${TESSARIA_FP_FLAGS}
                                           ${TESSARIA_TEST_OPTIONS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src"
                                               "${PROJECT_SOURCE_DIR}/tests")
  target_compile_definitions(${target} PRIVATE
    TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TESSARIA_TEST_RESOURCES="${TESSARIA_RESOURCE_DIR}")
  target_link_libraries(${target} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
endfunction()

# tessaria_add_tests(NAME SOURCES... [DEPS targets...] [QT])
# One test executable per folder, discovered by ctest. Tests run with TESSARIA_RESOURCES pointing at
# the build tree's resource copy and HOME-relative folders inside the build tree. QT marks a
# target that links Qt: Qt compiles its users as position-independent code, which the shared
# precompiled header is not, so such a target goes without it.
function(tessaria_add_tests name)
  if(NOT TESSARIA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  set(target tessaria_${name}_tests)
  if(TESSARIA_COMPILE_TESTS)
    # Compiled only, as the benchmarks of the test build are: a configuration that never runs its
    # tests still sees every warning of its optimiser in them.
    add_library(${target} OBJECT ${ARG_SOURCES})
  else()
    add_executable(${target} ${ARG_SOURCES})
  endif()
  tessaria_test_compile_settings(${target})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} tessaria_test_leak_check)
  add_dependencies(${target} tessaria_resources)
  if(NOT ARG_QT)
    target_precompile_headers(${target} REUSE_FROM tessaria_test_pch)
  endif()
  if(TESSARIA_COMPILE_TESTS)
    return()
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "TESSARIA_RESOURCES=${TESSARIA_RESOURCE_DIR}")
endfunction()

# tessaria_add_folder(NAME [DEPS targets...] [TEST_DEPS targets...] [SUBFOLDERS folders...])
# The usual shape of a folder: every *.cpp but *_test.cpp makes the library tessaria_NAME, and
# every *_test.cpp makes its test executable; the files of SUBFOLDERS join them.
function(tessaria_add_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;SUBFOLDERS" ${ARGN})
  set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  foreach(subfolder ${ARG_SUBFOLDERS})
    list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${subfolder}/*.cpp")
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  set(library_sources ${sources})
  list(FILTER library_sources EXCLUDE REGEX "_test\\.cpp$")
  set(test_sources ${sources})
  list(FILTER test_sources INCLUDE REGEX "_test\\.cpp$")
  tessaria_add_library(${name} SOURCES ${library_sources} DEPS ${ARG_DEPS})
  if(test_sources)
    tessaria_add_tests(${name} SOURCES ${test_sources} DEPS tessaria_${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

# tessaria_add_fuzzer(NAME SOURCES... DEPS targets...)
# One libFuzzer target tessaria_fuzz_NAME (only in the TESSARIA_FUZZ build, see tests/fuzz/);
# scripts/fuzz runs it seeded from tests/fixtures/fuzz/NAME/.
function(tessaria_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TESSARIA_FUZZ)
    # Outside the fuzzing build the targets' sources are still compiled (not linked: they have no
    # main), so a change of the code they call cannot leave them broken unnoticed.
    set(target tessaria_fuzz_compile_${name})
    add_library(${target} OBJECT ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${TESSARIA_WARNINGS} ${TESSARIA_FP_FLAGS})
    target_compile_definitions(${target} PRIVATE TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE ${ARG_DEPS})
    return()
  endif()
  set(target tessaria_fuzz_${name})
  add_executable(${target} ${ARG_SOURCES})
  target_compile_options(${target} PRIVATE ${TESSARIA_WARNINGS} ${TESSARIA_FP_FLAGS})
  target_compile_definitions(${target} PRIVATE TESSARIA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  # scripts/fuzz builds them all, and only them, through this target.
  if(NOT TARGET tessaria_fuzzers)
    add_custom_target(tessaria_fuzzers)
  endif()
  add_dependencies(tessaria_fuzzers ${target})
endfunction()
