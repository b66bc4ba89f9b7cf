# cmake -DSTAGE=<name> -DFOLDER=<stage results folder> -P CheckStage.cmake
#
# The result of one reliability stage that scripts/run-tests.sh ran before
# the test suite (sanitizer builds, fuzz runs): <name>.status holds the
# stage's exit code and <name>.log its output. Passes when the stage passed,
# fails with the end of its log when it did not, and reports "stage not run"
# (CTest counts the test as skipped) when the stage did not run this time.
if(NOT EXISTS "${FOLDER}/${STAGE}.status")
  message("stage not run: ${STAGE} (scripts/run-tests.sh runs it)")
  return()
endif()
file(READ "${FOLDER}/${STAGE}.status" status)
string(STRIP "${status}" status)
if(status STREQUAL "0")
  message("stage ${STAGE} passed (log: ${FOLDER}/${STAGE}.log)")
  return()
endif()
set(tail "")
if(EXISTS "${FOLDER}/${STAGE}.log")
  file(STRINGS "${FOLDER}/${STAGE}.log" lines)
  list(LENGTH lines count)
  set(first 0)
  if(count GREATER 80)
    math(EXPR first "${count} - 80")
  endif()
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${first} ${last})
      list(GET lines ${i} line)
      string(APPEND tail "${line}\n")
    endforeach()
  endif()
endif()
message("${tail}")
message(FATAL_ERROR "stage ${STAGE} failed with status ${status} (log: ${FOLDER}/${STAGE}.log)")
