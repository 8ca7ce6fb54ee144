#pragma once

// Runs a plain loop kernel (a lambda) in a copy compiled for AVX-512 or for
// AVX2 and FMA where the kernels may use them, else in the baseline copy: the
// kernel is inlined into each, so the compiler vectorises each for its own
// instructions, and cpu dispatch picks one per call.

#include <letterpad/graphics/cpu_dispatch.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LETTERPAD_VECTOR_CLONES_AVX2 1
#else
#define LETTERPAD_VECTOR_CLONES_AVX2 0
#endif

// The target of the AVX-512 kernels (x86-64-v4). GCC is told to vectorise
// loops with the whole 512-bit registers, which its generic tuning avoids;
// clang takes no such option here and keeps 256-bit vectors with the
// AVX-512 instructions.
#if defined(__clang__)
#define LETTERPAD_TARGET_AVX512 "avx512f,avx512bw,avx512dq,avx512vl,avx2,fma"
#else
#define LETTERPAD_TARGET_AVX512 \
    "avx512f,avx512bw,avx512dq,avx512vl,avx2,fma,prefer-vector-width=512"
#endif

namespace letterpad::inline v1::cpu {

namespace detail {

#if LETTERPAD_VECTOR_CLONES_AVX2
template <class Kernel>
[[gnu::target(LETTERPAD_TARGET_AVX512), gnu::flatten]] void runAvx512(const Kernel& kernel) {
    kernel();
}

template <class Kernel>
[[gnu::target("avx2,fma"), gnu::flatten]] void runAvx2(const Kernel& kernel) {
    kernel();
}
#endif

template <class Kernel>
[[gnu::flatten]] void runBaseline(const Kernel& kernel) {
    kernel();
}

}  // namespace detail

template <class Kernel>
void vectorized(const Kernel& kernel) {
#if LETTERPAD_VECTOR_CLONES_AVX2
    if (kernelsUse(Extension::avx512f)) {
        detail::runAvx512(kernel);
        return;
    }
    if (kernelsUse(Extension::avx2)) {
        detail::runAvx2(kernel);
        return;
    }
#endif
    detail::runBaseline(kernel);
}

}  // namespace letterpad::inline v1::cpu
