# Runs one tool with outside input it must refuse, and checks that it did:
# the exit status, the message on its output, and no harm done. A refusal
# comes at once: a run that waits (on a FIFO) is stopped after 20 seconds and
# fails.
#
#   -DCOMMAND=<tool^arguments>   the run, its words separated by "^"
#   -DSTATUS=<n>                 the exit status it must end with
#   -DMESSAGE=<regex>            what the output must hold
#   -DWORK=<folder>              made empty before the run
#   -DSETUP=<step|step...>       before the run: "copy:FROM:TO", "fifo:PATH",
#                                "folder:PATH" or "sparse:PATH:SIZE" (a file
#                                of SIZE bytes that takes no room)
#   -DUNCHANGED=<file>           a file that must not change (compared with its copy)
#   -DABSENT=<path>              a path that must not exist afterwards
#   -DKIND=<path>:<kind>         a path that must still be "fifo" afterwards
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(SETUP)
  string(REPLACE "|" ";" steps "${SETUP}")
  foreach(step ${steps})
    string(REGEX MATCH "^([a-z]+):(.*)$" matched "${step}")
    set(action "${CMAKE_MATCH_1}")
    set(argument "${CMAKE_MATCH_2}")
    if(action STREQUAL "copy")
      string(REGEX MATCH "^(.*):(.*)$" matched "${argument}")
      file(COPY_FILE "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}")
    elseif(action STREQUAL "fifo")
      execute_process(COMMAND mkfifo "${argument}" RESULT_VARIABLE made)
      if(NOT made EQUAL 0)
        message(FATAL_ERROR "cannot make the FIFO ${argument}")
      endif()
    elseif(action STREQUAL "folder")
      file(MAKE_DIRECTORY "${argument}")
    elseif(action STREQUAL "sparse")
      string(REGEX MATCH "^(.*):([0-9]+)$" matched "${argument}")
      execute_process(COMMAND truncate -s "${CMAKE_MATCH_2}" "${CMAKE_MATCH_1}" RESULT_VARIABLE made)
      if(NOT made EQUAL 0)
        message(FATAL_ERROR "cannot make the sparse file ${argument}")
      endif()
    else()
      message(FATAL_ERROR "unknown set-up step ${step}")
    endif()
  endforeach()
endif()
if(UNCHANGED)
  file(COPY_FILE "${UNCHANGED}" "${WORK}/unchanged.before")
endif()

string(REPLACE "^" ";" command "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out TIMEOUT 20)
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "the run ended with \"${status}\"; it should have refused with status ${STATUS}:\n${out}")
endif()
if(NOT out MATCHES "${MESSAGE}")
  message(FATAL_ERROR "the output does not hold \"${MESSAGE}\":\n${out}")
endif()
if(UNCHANGED)
  file(READ "${UNCHANGED}" after HEX)
  file(READ "${WORK}/unchanged.before" before HEX)
  if(NOT after STREQUAL before)
    message(FATAL_ERROR "${UNCHANGED} was changed")
  endif()
endif()
if(ABSENT AND EXISTS "${ABSENT}")
  message(FATAL_ERROR "${ABSENT} was made")
endif()
if(KIND)
  string(REGEX MATCH "^(.*):([a-z]+)$" matched "${KIND}")
  execute_process(COMMAND test -p "${CMAKE_MATCH_1}" RESULT_VARIABLE isFifo)
  if(NOT isFifo EQUAL 0)
    message(FATAL_ERROR "${CMAKE_MATCH_1} is no longer a ${CMAKE_MATCH_2}")
  endif()
endif()
message(STATUS "refused: ${out}")
