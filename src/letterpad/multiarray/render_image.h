#pragma once

// Multi-arrays to images.
//
// Failures come back as a library error (base/error.h) whose message is
// the line written, where one is: the lines and codes of rasterBytes
// (raster_bytes.h) and those below. Failures of the bitmap context, the
// image or the planar conversion write no line (kLibraryErrorCreationFailed,
// kLibraryErrorKernelFailed).
//
// renderImage dispatches on the data type: 32-bit floats (min and max
// rounded to the nearest float), 32-bit integers (min and max truncated
// toward zero), 64-bit floats; any other code (16-bit floats are 65552)
// writes "Unsupported data type <code>". For 32-bit integer arrays, a min or
// max beyond the 32-bit range (infinities included) is taken as the nearest
// end of that range, and NaN as 0, so the conversion is always defined.
//
// renderPlanarImage reads a 32-bit float array as planes on axis 0, rows on
// axis 1 and columns on axis 2, and uses the first three planes. Arrays that
// do not have that layout are refused with a line instead of being read
// out of bounds: another data type gives "Unsupported data type <code>";
// fewer than three axes, fewer than three planes or no elements give
// "Cannot convert MLMultiArray of shape <shape> to image". A column stride
// other than 1 is honoured (at a slower pace). Rounding and the cases
// max == min and NaN are those of vImageConvert_PlanarFToBGRX8888
// (graphics/vimage.h): rounded to nearest.

#include <cstdint>
#include <expected>
#include <optional>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/ml_multi_array.h>
#include <letterpad/graphics/ui_image.h>
#include <letterpad/multiarray/raster_bytes.h>

namespace letterpad::inline v1::multiarray {

// One channel: device grey, no alpha; otherwise device RGB with alpha last,
// premultiplied (the bytes are not premultiplied here).
[[nodiscard]] std::expected<CGImageRef, Error> renderImage(
    const MLMultiArray& array, double min, double max,
    std::optional<std::int64_t> channel = std::nullopt,
    std::optional<RasterAxes> axes = std::nullopt);

[[nodiscard]] std::expected<UIImage, Error> renderUIImage(
    const MLMultiArray& array, double min, double max,
    std::optional<std::int64_t> channel = std::nullopt,
    std::optional<RasterAxes> axes = std::nullopt);

// Pixels (plane 0, plane 1, plane 2, 255) read as RGBA, alpha last
// premultiplied.
[[nodiscard]] std::expected<CGImageRef, Error> renderPlanarImage(const MLMultiArray& array,
                                                                 float min, float max);

[[nodiscard]] std::expected<UIImage, Error> renderPlanarUIImage(const MLMultiArray& array,
                                                                float min, float max);

// Parallel forms: the same images, lines and errors, with the rows of the
// raster split over the caller's executor (graphics/executor.h).
[[nodiscard]] std::expected<CGImageRef, Error> renderImage(const MLMultiArray& array, double min,
                                                           double max,
                                                           std::optional<std::int64_t> channel,
                                                           std::optional<RasterAxes> axes,
                                                           Executor& executor);
[[nodiscard]] std::expected<UIImage, Error> renderUIImage(const MLMultiArray& array, double min,
                                                          double max,
                                                          std::optional<std::int64_t> channel,
                                                          std::optional<RasterAxes> axes,
                                                          Executor& executor);
[[nodiscard]] std::expected<CGImageRef, Error> renderPlanarImage(const MLMultiArray& array,
                                                                 float min, float max,
                                                                 Executor& executor);
[[nodiscard]] std::expected<UIImage, Error> renderPlanarUIImage(const MLMultiArray& array,
                                                                float min, float max,
                                                                Executor& executor);

}  // namespace letterpad::inline v1::multiarray
