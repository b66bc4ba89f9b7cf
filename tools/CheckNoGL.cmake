# cmake -DTOOLS="<path>;<path>..." -P CheckNoGL.cmake
# The content tools read and write the engine's files only: none of them may
# load a GL, EGL or windowing library, so they run on a build machine without
# a GPU stack. Fails naming each tool and the library it would load.
set(failures "")
foreach(tool ${TOOLS})
  execute_process(COMMAND ldd ${tool} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    string(APPEND failures "  ${tool}: ldd failed (${status})\n")
    continue()
  endif()
  string(REGEX MATCHALL "lib(GLESv2|GLESv1_CM|EGL|GL|GLX|OpenGL|SDL2|gbm|X11)[-.a-zA-Z0-9]*\\.so[.0-9]*" found "${libraries}")
  if(found)
    list(REMOVE_DUPLICATES found)
    string(REPLACE ";" ", " found "${found}")
    string(APPEND failures "  ${tool}: ${found}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "content tools that would load GL or windowing libraries:\n${failures}")
endif()
list(LENGTH TOOLS count)
message(STATUS "${count} content tools load no GL, EGL or windowing library")
