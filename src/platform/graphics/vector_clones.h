#pragma once

// Marks a loop kernel to be compiled for AVX2 as well as the baseline, the
// best one being picked at load time. Only on x86-64 with GCC or Clang.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(LETTERPAD_NO_VECTOR_CLONES)
#define LETTERPAD_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define LETTERPAD_VECTOR_CLONES
#endif
