# tessary_test(NAME <exe> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per source folder, registered with CTest test by
# test. Tests are listed when ctest runs (not at build time), so a test binary
# that cannot start shows up as a failing test rather than a build error.
function(tessary_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  tessary_warnings(${T_NAME})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES TIMEOUT 300)
endfunction()
