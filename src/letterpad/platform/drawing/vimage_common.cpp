/*
 * Holds the checks shared by the image kernels: whether the AVX2 kernels are in use, and
 * validation of a 4-byte-per-pixel region before any kernel touches its memory.
 */
#include <cstdint>

#include <letterpad/platform/drawing/vimage_internal.h>
#include <letterpad/platform/graphics/cpu_dispatch.h>

namespace platform::detail {

bool useSimdKernels() {
    return cpu::kernelsUse(cpu::Extension::avx2);
}

vImage_Error checkRegion(const vImage_Buffer* region) {
    if (region == nullptr || region->data == nullptr) {
        return kvImageNullPointerArgument;
    }
    if (region->width == 0 || region->height == 0) {
        return kvImageInvalidParameter;
    }
    std::size_t rowLength = 0;
    std::size_t extent = 0;
    // Example: width 100 needs 400 bytes per row. With rowBytes 512 and height 3, the extent is 2
    // × 512 + 400 = 1424 bytes from data. An overflowing step, or an extent above PTRDIFF_MAX, is
    // rejected so that signed pixel offsets stay representable.
    if (__builtin_mul_overflow(region->width, std::size_t{4}, &rowLength) ||
        region->rowBytes < rowLength ||
        __builtin_mul_overflow(region->height - 1, region->rowBytes, &extent) ||
        __builtin_add_overflow(extent, rowLength, &extent) || extent > PTRDIFF_MAX) {
        return kvImageRoiLargerThanInputBuffer;
    }
    std::uintptr_t end = 0;
    // The end address of the extent must not wrap around the address space either.
    if (__builtin_add_overflow(reinterpret_cast<std::uintptr_t>(region->data), extent, &end)) {
        return kvImageRoiLargerThanInputBuffer;
    }
    return kvImageNoError;
}

}  // namespace platform::detail
