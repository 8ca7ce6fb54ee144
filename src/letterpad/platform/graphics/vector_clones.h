#pragma once

// Marks a loop kernel to be compiled for x86-64-v3 (AVX2, FMA) as well as the baseline, the
// best one being picked at load time. Only on x86-64 with GCC or Clang.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(LETTERPAD_NO_VECTOR_CLONES)
#define LETTERPAD_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define LETTERPAD_VECTOR_CLONES
#endif
