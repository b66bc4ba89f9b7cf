# The cooked tree (build/data) holds only what the content tools made. The
# packer packs it whole and the pack step runs again when any entry of it
# changes, so a file that CMake rewrites at every configure run (its files of
# a source folder whose binary folder is the cooked tree) made every build of
# scripts/run-game.sh pack again.
#
#   cmake -DTREE=<cooked tree> -P CheckCookedTree.cmake
if(NOT IS_DIRECTORY "${TREE}")
  message(FATAL_ERROR "no cooked tree at ${TREE} (build demo_data first)")
endif()
file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${TREE}" "${TREE}/*")
set(foreign)
foreach(entry ${found})
  if(entry MATCHES "(^|/)(CMakeFiles|CMakeCache\\.txt|CTestTestfile\\.cmake|cmake_install\\.cmake|Makefile|build\\.ninja)$")
    list(APPEND foreign "${entry}")
  endif()
endforeach()
if(foreign)
  string(REPLACE ";" "\n  " foreign "${foreign}")
  message(FATAL_ERROR "the cooked tree ${TREE} holds files of the build system, which a configure run rewrites:\n  ${foreign}")
endif()
message(STATUS "the cooked tree holds only data")
