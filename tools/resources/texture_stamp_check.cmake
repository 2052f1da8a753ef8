# cmake -DEXTRACTOR=... -DWORK=... -P texture_stamp_check.cmake: fails unless the block texture
# extractor, run without the packages, leaves no stamp behind (so that a build made before the
# packages were installed extracts them at its next run), and keeps the usage's exit code.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/node_modules" "${WORK}/resources")
file(WRITE "${WORK}/stamp" "")
execute_process(COMMAND "${EXTRACTOR}" "${WORK}/node_modules" "${WORK}/resources" "${WORK}/stamp"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the extractor without packages failed (${result})")
endif()
if(EXISTS "${WORK}/stamp")
  message(FATAL_ERROR "the extractor without packages left its stamp")
endif()
execute_process(COMMAND "${EXTRACTOR}" "${WORK}/node_modules" RESULT_VARIABLE result
  OUTPUT_QUIET ERROR_QUIET)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "the extractor took a missing folder (${result})")
endif()
file(REMOVE_RECURSE "${WORK}")
