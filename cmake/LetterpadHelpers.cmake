# Warnings apply to our own targets only, never to third-party code. They
# become errors only where we ask (the ./dev builds and CI): a user's build
# with another compiler or build type must never fail on a new warning.
option(LETTERPAD_WERROR "Treat warnings in letterpad's own code as errors" OFF)
function(letterpad_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(LETTERPAD_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC 12 at -O3 reports -Wrestrict on std::string concatenation inside
    # libstdc++ (a known false positive): shown, never fatal.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      target_compile_options(${target} PRIVATE -Wno-error=restrict)
    endif()
    # libstdc++ 12's std::stable_sort calls std::get_temporary_buffer, which
    # C++23 deprecates; clang reports that at our call sites: shown, not fatal.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -Wno-error=deprecated-declarations)
    endif()
  endif()
endfunction()

# The kernels are written as plain loops: let GCC if-convert float compares
# (no FP exception is ever observed here) and vectorise at -O2 as at -O3.
# Results are unchanged; this is not -ffast-math.
function(letterpad_vectorize target)
  target_compile_options(${target} PRIVATE
    $<$<CXX_COMPILER_ID:GNU>:-fno-trapping-math -fvect-cost-model=dynamic>)
  letterpad_exact_float(${target})
endfunction()

# Results must not depend on the processor: no multiply and add fused into one
# rounding unless the source asks for it. GCC fuses by default in C++, which
# happens in the AVX2 copies of the kernels and on aarch64 but not in the
# x86-64 baseline.
function(letterpad_exact_float target)
  target_compile_options(${target} PRIVATE -ffp-contract=off)
endfunction()

# letterpad_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# The tests get the labels in LETTERPAD_TEST_LABELS (ctest -L).
function(letterpad_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY LETTERPAD_TEST_TARGETS ${name})
  letterpad_warnings(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  # Header-only helpers shared by tests: #include "support/..."
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(properties ENVIRONMENT "TZ=UTC")
  if(LETTERPAD_TEST_LABELS)
    list(APPEND properties LABELS "${LETTERPAD_TEST_LABELS}")
  endif()
  # A cross build discovers its tests through the emulator, which takes longer.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES ${properties})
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
  set_property(GLOBAL APPEND PROPERTY LETTERPAD_FUZZ_TARGETS ${name})
  letterpad_warnings(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_test(NAME ${name} COMMAND ${name} -runs=${F_RUNS} -seed=1 -max_len=4096)
endfunction()
