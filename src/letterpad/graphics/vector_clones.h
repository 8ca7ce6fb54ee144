#pragma once

// Runs a plain loop kernel (a lambda) in a copy compiled for AVX2 and FMA
// where the kernels may use them, else in the baseline copy: the kernel is
// inlined into both, so the compiler vectorises each for its own
// instructions, and cpu dispatch picks one per call.

#include <letterpad/graphics/cpu_dispatch.h>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define LETTERPAD_VECTOR_CLONES_AVX2 1
#else
#define LETTERPAD_VECTOR_CLONES_AVX2 0
#endif

namespace letterpad::inline v1::cpu {

namespace detail {

#if LETTERPAD_VECTOR_CLONES_AVX2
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
    if (kernelsUse(Extension::avx2)) {
        detail::runAvx2(kernel);
        return;
    }
#endif
    detail::runBaseline(kernel);
}

}  // namespace letterpad::inline v1::cpu
