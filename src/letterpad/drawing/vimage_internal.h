#pragma once

// Shared by the scaler and the rotator: argument checks and kernel choice.

#include <cstddef>
#include <cstdint>

#include <letterpad/drawing/vimage.h>

#if defined(__x86_64__) || defined(__i386__)
#define LETTERPAD_VIMAGE_X86 1
#else
#define LETTERPAD_VIMAGE_X86 0
#endif

namespace letterpad::inline v1::detail {

// 0 when the region is usable: data present, non-empty, rows at least width * 4
// bytes, and its byte extent representable without overflow.
vImage_Error checkRegion(const vImage_Buffer* region);

// Whether the AVX2 kernels run (see cpu_dispatch.h).
bool useSimdKernels();

// Whether the AVX-512 kernels run, beside the AVX2 ones.
bool useAvx512Kernels();

inline std::uint8_t* pixelAt(const vImage_Buffer& b, std::size_t x, std::size_t y) {
    return static_cast<std::uint8_t*>(b.data) + y * b.rowBytes + x * 4;
}

}  // namespace letterpad::inline v1::detail
