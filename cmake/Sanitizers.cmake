# -DTESSARY_SANITIZE=address,undefined or =thread builds everything with the
# given sanitizers (clang or gcc).
if(TESSARY_SANITIZE)
  add_compile_options(-fsanitize=${TESSARY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${TESSARY_SANITIZE})
  # The engine replaces the global operator new and delete (core/base/Memory.cpp);
  # ThreadSanitizer's runtime, linked whole, defines them as well. Its own
  # come first on the link line and are the ones used in thread builds.
  if(TESSARY_SANITIZE MATCHES "thread")
    add_link_options("LINKER:--allow-multiple-definition")
  endif()
endif()
