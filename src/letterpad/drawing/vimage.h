#pragma once

// Pixel-rectangle routines over caller memory, in the shape of the platform's
// vImage: a region record and two operations on 4-channel 8-bit pixels. All
// four channels are treated alike, so ARGB, BGRA and RGBA all work.
//
// Supports: Lanczos-3 scaling of any region into any region, quarter-turn
// rotation with a background colour. SIMD (AVX2) kernels are chosen at run time
// when the processor has them; a portable path serves everywhere else.
// Each routine has a parallel form that takes an Executor and splits the
// destination into bands of rows; it gives the same bytes as the plain form.
// Limits: the routines trust that each region's memory exists
// (data .. data + (height - 1) * rowBytes + width * 4); they check everything
// else they are given and answer with an error code instead of touching memory.

#include <cstddef>
#include <cstdint>

#include <letterpad/graphics/executor.h>
// The region record, error type and shared codes.
#include <letterpad/graphics/vimage.h>

namespace letterpad::inline v1 {

using Pixel_8888 = std::uint8_t[4];

inline constexpr vImage_Flags kvImageNoFlags = 0;

// Codes keep the platform's values so that printed codes read the same
// (kvImageNoError, kvImageNullPointerArgument: a region's data pointer or the
// background colour is null; kvImageInvalidParameter: a region with zero width
// or height, or a rotation constant above 3).

// rowBytes is smaller than width * 4, or the region's extent overflows memory.
inline constexpr vImage_Error kvImageRoiLargerThanInputBuffer = -21766;
// A scratch buffer could not be allocated.
inline constexpr vImage_Error kvImageMemoryAllocationError = -21771;
// Any flag other than kvImageNoFlags.
inline constexpr vImage_Error kvImageUnknownFlagsBit = -21775;

// Resamples the whole of src into the whole of dest with a Lanczos-3 kernel
// (window widened by the reduction factor when shrinking, so it also filters),
// pixel centres aligned, edges extended. Equal sizes copy exactly. Results are
// rounded to nearest and clamped to 0..255.
// Preconditions: the two regions do not overlap. tempBuffer may be null (it is
// never used: scratch memory is allocated per call). flags: kvImageNoFlags.
[[nodiscard]] vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                                void* tempBuffer, vImage_Flags flags);
[[nodiscard]] vImage_Error vImageScale_ARGB8888(const vImage_Buffer* src, const vImage_Buffer* dest,
                                                void* tempBuffer, vImage_Flags flags,
                                                Executor& executor);

// Rotates src by rotationConstant quarter turns counter-clockwise (0 none, 1 = 90°,
// 2 = 180°, 3 = 270°) into dest. When dest is not the rotated size, the rotated
// image is centred on dest (offset rounded toward the top left); dest pixels it
// does not cover get backColor, source pixels outside dest are dropped.
// Large destinations are written with non-temporal stores, so they are not
// left in the caches.
// Preconditions: the two regions do not overlap. flags: kvImageNoFlags.
[[nodiscard]] vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src,
                                                   const vImage_Buffer* dest,
                                                   std::uint8_t rotationConstant,
                                                   const Pixel_8888 backColor, vImage_Flags flags);
[[nodiscard]] vImage_Error vImageRotate90_ARGB8888(const vImage_Buffer* src,
                                                   const vImage_Buffer* dest,
                                                   std::uint8_t rotationConstant,
                                                   const Pixel_8888 backColor, vImage_Flags flags,
                                                   Executor& executor);

namespace detail {
// Rotated destinations of at least this many bytes are written around the
// caches (they would not stay there anyway); tests lower it to reach that
// kernel on small images.
inline constexpr std::size_t kDefaultStreamingMinBytes = std::size_t{2} << 20;
void setStreamingMinBytes(std::size_t bytes);
}  // namespace detail

}  // namespace letterpad::inline v1
