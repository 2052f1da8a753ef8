# cmake -DBUILD_DIR=... -DNINJA=... -DEXTRACTOR=... -P program_inputs_check.cmake: fails unless
# building the target `tessaria` alone runs the block texture extraction (EXTRACTOR is the
# program that extracts them, which the build then needs).
execute_process(COMMAND "${NINJA}" -C "${BUILD_DIR}" -t inputs tessaria
  OUTPUT_VARIABLE inputs RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ninja -t inputs tessaria failed (${result})")
endif()
file(RELATIVE_PATH extractor "${BUILD_DIR}" "${EXTRACTOR}")
string(FIND "\n${inputs}" "\n${extractor}\n" found)
if(found EQUAL -1)
  message(FATAL_ERROR "building tessaria does not extract the block textures (no ${extractor})")
endif()
message(STATUS "building tessaria runs ${extractor}")
