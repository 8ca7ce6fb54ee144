#include <letterpad/graphics/cpu_dispatch.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace letterpad::inline v1::cpu {

namespace {

constexpr unsigned bitOf(Extension e) {
    return 1u << static_cast<unsigned>(e);
}

unsigned detected() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    // Also when called from another library's static initialiser, before the
    // runtime has filled in the processor model itself.
    __builtin_cpu_init();
    unsigned bits = 0;
    if (__builtin_cpu_supports("avx")) {
        bits |= bitOf(Extension::avx);
    }
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        bits |= bitOf(Extension::avx2);
    }
    // The runtime's check covers the system saving the 512-bit registers too.
    // The kernels take the byte, word, double and 256-bit forms as given,
    // as every processor with AVX-512 but the first Xeon Phi has them.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl") &&
        (bits & bitOf(Extension::avx2)) != 0) {
        bits |= bitOf(Extension::avx512f);
    }
    return bits;
#else
    return 0;
#endif
}

// LETTERPAD_KERNELS=portable allows none of the extensions, =avx2 none past
// AVX2 (the kernels a processor without AVX-512 runs); anything else, all
// that the processor has.
unsigned environmentMask() {
    const char* value = std::getenv("LETTERPAD_KERNELS");
    const std::string_view choice = value != nullptr ? value : "";
    if (choice == "portable") {
        return 0;
    }
    if (choice == "avx2") {
        return bitOf(Extension::avx) | bitOf(Extension::avx2);
    }
    return ~0u;
}

unsigned allowed() {
    static const unsigned bits = detected() & environmentMask();
    return bits;
}

std::atomic<bool> gForced{false};
std::atomic<Extension> gCap{Extension::avx512f};

}  // namespace

bool kernelsUse(Extension e) {
    return !gForced.load(std::memory_order_relaxed) &&
           static_cast<unsigned>(e) <=
               static_cast<unsigned>(gCap.load(std::memory_order_relaxed)) &&
           kernelsMayUse(e);
}

bool kernelsMayUse(Extension e) {
    return (allowed() & bitOf(e)) != 0;
}

void forcePortableKernels(bool force) {
    gForced.store(force, std::memory_order_relaxed);
}

bool portableKernelsForced() {
    return gForced.load(std::memory_order_relaxed);
}

void capKernelsAt(Extension widest) {
    gCap.store(widest, std::memory_order_relaxed);
}

Extension kernelCap() {
    return gCap.load(std::memory_order_relaxed);
}

}  // namespace letterpad::inline v1::cpu
