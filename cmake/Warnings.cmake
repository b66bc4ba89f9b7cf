# Warning flags shared by every target of the project. tessary_warnings() is
# applied to each of our own targets (never to imported ones).
set(TESSARY_WARNING_FLAGS
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wnull-dereference -Wformat=2 -Wimplicit-fallthrough)
if(TESSARY_WERROR)
  list(APPEND TESSARY_WARNING_FLAGS -Werror)
endif()

function(tessary_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${TESSARY_WARNING_FLAGS}>)
endfunction()
