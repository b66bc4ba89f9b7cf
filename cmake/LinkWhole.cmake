# tessary_link_whole(<target> <PRIVATE|INTERFACE> <library>)
# Links every object of a static library into the programs that link the
# target, whether or not they reference it: libraries whose classes register
# themselves during static initialisation (reflected classes, action
# classes) need it. Done with linker options rather than CMake's
# WHOLE_ARCHIVE feature, so that the same library may also be linked plainly
# through another dependency of the program.
function(tessary_link_whole target scope library)
  if(scope STREQUAL "INTERFACE")
    target_link_libraries(${target} INTERFACE ${library})
  else()
    target_link_libraries(${target} PRIVATE ${library})
  endif()
  # One option (CMake drops repeated options, which would leave the second
  # library of a program outside its --whole-archive pair).
  target_link_options(${target} ${scope} "SHELL:-Wl,--whole-archive $<TARGET_FILE:${library}> -Wl,--no-whole-archive")
endfunction()
