# Warnings apply to our own targets only, never to third-party code. They
# become errors only where we ask (the ./dev builds and CI): a user's build
# with another compiler or build type must never fail on a new warning.
option(LETTERPAD_WERROR "Treat warnings in letterpad's own code as errors" OFF)
function(letterpad_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LETTERPAD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The kernels are written as plain loops: let GCC if-convert float compares
# (no FP exception is ever observed here) and vectorise at -O2 as at -O3.
# Results are unchanged; this is not -ffast-math.
function(letterpad_vectorize target)
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-fno-trapping-math -fvect-cost-model=dynamic>)
endfunction()

# letterpad_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(letterpad_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  letterpad_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Header-only helpers shared by tests: #include "support/..."
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ENVIRONMENT "TZ=UTC")
endfunction()

# letterpad_fuzz(NAME SOURCES a.cpp LIBS lib RUNS 20000)
# A libFuzzer target (LLVMFuzzerTestOneInput), registered as a test that runs a
# bounded number of inputs from a fixed seed. Only in the clang fuzz build.
function(letterpad_fuzz name)
  cmake_parse_arguments(F "" "RUNS" "SOURCES;LIBS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  add_executable(${name} ${F_SOURCES})
  letterpad_warnings(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -seed=1 -max_len=4096)
endfunction()
