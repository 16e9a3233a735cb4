# The sanitizer build (QM_SANITIZE=ON, made by scripts/test in build-san/):
# every target under AddressSanitizer and UndefinedBehaviorSanitizer, halting
# on the first report. With clang the code also carries libFuzzer's coverage
# hooks, so the fuzz harnesses link against the very libraries the tests use.
option(QM_SANITIZE "Build everything under AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QM_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(fuzz_default ON)
else()
  set(fuzz_default OFF)
endif()
option(QM_BUILD_FUZZ "Build the libFuzzer harnesses of fuzz/ (clang sanitizer build)" ${fuzz_default})
if(QM_BUILD_FUZZ AND NOT (QM_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
  message(FATAL_ERROR "The fuzz harnesses need the clang sanitizer build: -DQM_SANITIZE=ON with clang")
endif()

set(QM_TEST_ENVIRONMENT)
set(QM_TEST_LAUNCHER)
if(NOT QM_SANITIZE)
  return()
endif()

add_compile_options(-O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# CTest hands these to every test and so to the child processes a test starts:
# a plain ctest in the build folder behaves as scripts/test does.
set(QM_LEAK_SUPPRESSIONS ${PROJECT_SOURCE_DIR}/cmake/lsan-thirdparty.supp)
set(QM_TEST_ENVIRONMENT
  "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:check_initialization_order=1:strict_init_order=1"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
  "LSAN_OPTIONS=suppressions=${QM_LEAK_SUPPRESSIONS}:print_suppressions=0")
# A run whose only fault is LeakSanitizer's tracer crashing at exit is made
# once more (scripts/run-test says when and why).
set(QM_TEST_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/run-test)
