# Fuzz targets (fuzz/): one per loader of bytes from outside the program.
#
# -DTESSARY_BUILD_FUZZERS=ON (clang only) builds each target as a libFuzzer
# program fuzz_<name>, and compiles everything else with coverage
# instrumentation (-fsanitize=fuzzer-no-link) so the fuzzer sees which
# branches of the engine an input reaches. Combine it with
# -DTESSARY_SANITIZE=address,undefined; scripts/run-fuzz.sh configures both.
#
# Without it (the normal build) the same sources are linked with a replay
# driver (fuzz/common/ReplayMain.cpp). Either way, when tests are built, the
# CTest test fuzz.replay.<name> runs the target once over its seed corpus and
# over the inputs that once broke it (fuzz/regressions/<name>), so those
# inputs stay part of every test run.
if(TESSARY_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TESSARY_BUILD_FUZZERS needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Seed corpora are written here at build time, one folder per target.
set(TESSARY_FUZZ_CORPUS_DIR ${CMAKE_BINARY_DIR}/fuzz/corpus CACHE INTERNAL "Seed corpora of the fuzz targets")

# tessary_fuzzer(NAME <name> SOURCES <files...> LIBS <targets...>)
function(tessary_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${F_NAME})
  if(TESSARY_BUILD_FUZZERS)
    add_executable(${target} ${F_SOURCES})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    # The replay driver is compiled once and holds main().
    if(NOT TARGET tessary_fuzz_replay)
      add_library(tessary_fuzz_replay STATIC ${PROJECT_SOURCE_DIR}/fuzz/common/ReplayMain.cpp)
      tessary_warnings(tessary_fuzz_replay)
    endif()
    add_executable(${target} ${F_SOURCES})
    target_link_libraries(${target} PRIVATE tessary_fuzz_replay)
  endif()
  target_link_libraries(${target} PRIVATE tessary_fuzz_support ${F_LIBS})
  tessary_warnings(${target})
  set_property(GLOBAL APPEND PROPERTY TESSARY_FUZZERS ${F_NAME})

  if(TESSARY_BUILD_TESTS)
    set(inputs ${TESSARY_FUZZ_CORPUS_DIR}/${F_NAME})
    set(regressions ${PROJECT_SOURCE_DIR}/fuzz/regressions/${F_NAME})
    if(EXISTS ${regressions})
      list(APPEND inputs ${regressions})
    endif()
    if(TESSARY_BUILD_FUZZERS)
      # -runs=0: run every input once, no fuzzing.
      add_test(NAME fuzz.replay.${F_NAME} COMMAND ${target} -runs=0 ${inputs})
    else()
      add_test(NAME fuzz.replay.${F_NAME} COMMAND ${target} ${inputs})
    endif()
    set_tests_properties(fuzz.replay.${F_NAME} PROPERTIES LABELS fuzz TIMEOUT 300)
  endif()
endfunction()
