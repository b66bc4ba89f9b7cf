# -DTESSARY_SANITIZE=address,undefined or =thread builds everything with the
# given sanitizers (clang or gcc).
if(TESSARY_SANITIZE)
  add_compile_options(-fsanitize=${TESSARY_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${TESSARY_SANITIZE})
endif()
