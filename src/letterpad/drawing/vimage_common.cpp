/*
 * Checks a pixel region before the scaler and rotator touch its memory, and reports which SIMD
 * kernels run. The checks run in order (null, empty, row length, extent), so the first failure
 * decides the error code.
 */
#include <cstdint>

#include <letterpad/base/checked.h>
#include <letterpad/drawing/vimage_internal.h>
#include <letterpad/graphics/cpu_dispatch.h>

namespace letterpad::inline v1::detail {

bool useSimdKernels() {
    return cpu::kernelsUse(cpu::Extension::avx2);
}

bool useAvx512Kernels() {
    // AVX-512 is only reported when the AVX2 kernels also run.
    return useSimdKernels() && cpu::kernelsUse(cpu::Extension::avx512f);
}

vImage_Error checkRegion(const vImage_Buffer* region) {
    if (region == nullptr || region->data == nullptr) {
        return kvImageNullPointerArgument;
    }
    if (region->width == 0 || region->height == 0) {
        return kvImageInvalidParameter;
    }
    const auto rowLength = checkedMul(region->width, std::size_t{4});
    if (!rowLength || region->rowBytes < *rowLength) {
        return kvImageRoiLargerThanInputBuffer;
    }
    // height is nonzero here, so height - 1 cannot wrap; e.g. width 10, rowBytes 48, height 3
    // gives 2 * 48 + 40 = 136 bytes.
    const auto extent = checkedMulAdd(region->height - 1, region->rowBytes, *rowLength);
    if (!extent || *extent > PTRDIFF_MAX ||
        !checkedAdd(reinterpret_cast<std::uintptr_t>(region->data), std::uintptr_t{*extent})) {
        return kvImageRoiLargerThanInputBuffer;
    }
    return kvImageNoError;
}

}  // namespace letterpad::inline v1::detail
