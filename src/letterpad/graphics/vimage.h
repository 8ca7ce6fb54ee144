#pragma once

// Pixel-rectangle conversions after Accelerate's vImage.

#include <cstddef>
#include <cstdint>

namespace letterpad::inline v1 {

using vImagePixelCount = std::size_t;
using vImage_Error = std::int64_t;
using vImage_Flags = std::uint32_t;

inline constexpr vImage_Error kvImageNoError = 0;
inline constexpr vImage_Error kvImageNullPointerArgument = -21772;
inline constexpr vImage_Error kvImageBufferSizeMismatch = -21769;
inline constexpr vImage_Error kvImageInvalidParameter = -21773;

// A rectangle of pixels: height rows of width pixels, rowBytes apart.
struct vImage_Buffer {
    void* data = nullptr;
    vImagePixelCount height = 0;
    vImagePixelCount width = 0;
    std::size_t rowBytes = 0;
};

// Four-byte pixels from three planes of floats: bytes (plane 0, plane 1,
// plane 2, alpha) in memory order. Each float v of channel i becomes
// (v - min[i]) x 255 / (max[i] - min[i]) limited to 0 ... 255 and rounded to
// nearest (ties to even); NaN becomes 0. With max equal to min, values above
// min give 255 and the others 0. The four buffers must share width and height
// (kvImageBufferSizeMismatch) and have rows wide enough for them
// (kvImageInvalidParameter); null data gives kvImageNullPointerArgument.
[[nodiscard]] vImage_Error vImageConvert_PlanarFToBGRX8888(
    const vImage_Buffer& blue, const vImage_Buffer& green, const vImage_Buffer& red,
    std::uint8_t alpha, const vImage_Buffer& dest, const float max[3], const float min[3],
    vImage_Flags flags);

}  // namespace letterpad::inline v1
