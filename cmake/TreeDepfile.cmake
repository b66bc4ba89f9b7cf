# Writes a Ninja depfile that names every file and folder below some trees,
# so a build step that reads whole trees runs again only when one of them
# changes (a folder's time changes when an entry is added or removed):
#
#   cmake -DDEPFILE=<file> -DTARGET=<the step's output> "-DROOTS=<tree>;<tree>"
#         -P TreeDepfile.cmake
#
# TARGET is written as Ninja names the output (relative to the build folder).
# Run it after the step, so the trees the step read are the ones named.
if(NOT DEPFILE OR NOT TARGET)
  message(FATAL_ERROR "TreeDepfile.cmake needs DEPFILE and TARGET")
endif()

function(escaped path out)
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE " " "\\ " path "${path}")
  string(REPLACE "#" "\\#" path "${path}")
  string(REPLACE "$" "$$" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

escaped("${TARGET}" target)
set(lines "${target}:")
foreach(root ${ROOTS})
  if(NOT IS_DIRECTORY "${root}")
    continue()
  endif()
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
  list(SORT entries)
  foreach(entry "${root}" ${entries})
    escaped("${entry}" entry)
    string(APPEND lines " \\\n  ${entry}")
  endforeach()
endforeach()
file(WRITE "${DEPFILE}" "${lines}\n")
