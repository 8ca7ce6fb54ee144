#include <atomic>
#include <cstdint>

#include <letterpad/platform/drawing/vimage_internal.h>

namespace platform::detail {

namespace {
std::atomic<bool> gSimdEnabled{true};
}

void setSimdKernelsEnabled(bool enabled) {
    gSimdEnabled.store(enabled, std::memory_order_relaxed);
}

bool simdKernelsAvailable() {
#if LETTERPAD_VIMAGE_X86
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

bool useSimdKernels() {
    return gSimdEnabled.load(std::memory_order_relaxed) && simdKernelsAvailable();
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
    if (__builtin_mul_overflow(region->width, std::size_t{4}, &rowLength) ||
        region->rowBytes < rowLength ||
        __builtin_mul_overflow(region->height - 1, region->rowBytes, &extent) ||
        __builtin_add_overflow(extent, rowLength, &extent) || extent > PTRDIFF_MAX) {
        return kvImageRoiLargerThanInputBuffer;
    }
    std::uintptr_t end = 0;
    if (__builtin_add_overflow(reinterpret_cast<std::uintptr_t>(region->data), extent, &end)) {
        return kvImageRoiLargerThanInputBuffer;
    }
    return kvImageNoError;
}

}  // namespace platform::detail
