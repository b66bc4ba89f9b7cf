# One include root per module, so that a target sees the headers of the
# modules it links and of no others.
#
# tessary_module_root(<target> <module> <folder>) makes the folder
# ${CMAKE_BINARY_DIR}/include/<module> holding one symbolic link,
# <module> -> <folder>, and adds it to the target's PUBLIC include
# directories. Every spelling stays "<module>/...": "core/base/Time.h",
# "render/TovrinRenderer.h", "platform/gl/GLView.h". A target that links the
# module's library (directly or through another) finds its headers; any other
# target fails to compile an include of them. The layering test
# (tests/layering) checks the same rules on the sources themselves.
set(TESSARY_MODULE_ROOTS ${CMAKE_BINARY_DIR}/include CACHE INTERNAL "Where the modules' include roots are made")

function(tessary_module_root target module folder)
  set(root ${TESSARY_MODULE_ROOTS}/${module})
  set(link ${root}/${module})
  get_property(made GLOBAL PROPERTY TESSARY_MODULE_ROOT_${module})
  if(NOT made)
    file(MAKE_DIRECTORY ${root})
    file(REMOVE ${link})
    file(CREATE_LINK ${folder} ${link} SYMBOLIC)
    set_property(GLOBAL PROPERTY TESSARY_MODULE_ROOT_${module} ${folder})
  elseif(NOT made STREQUAL folder)
    message(FATAL_ERROR "module ${module} has two folders: ${made} and ${folder}")
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()
