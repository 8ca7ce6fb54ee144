#pragma once

// Multi-array to interleaved 8-bit pixels.
//
// Every failure writes its line (below) as one debug line and returns it as
// the message of a library error (base/error.h): "Cannot convert
// MLMultiArray of shape ..." is kLibraryErrorUnsupported (fewer than two
// axes, no elements) or kLibraryErrorOutOfMemory (a raster too large or not
// allocatable); "Invalid axes ..." and "Channel must be ..." are
// kLibraryErrorInvalidArgument; "Expected channel dimension ..." and
// "Unsupported data type ..." are kLibraryErrorUnsupported.
//
// Choices where the conversion leaves the result open (the same in all forms):
// - `channel` -1 means all channels, as when `channel` is absent; other values
//   outside 0 ... C-1 are refused with the channel line.
// - A supplied axis triple whose height and width axes are the same axis, or
//   (with three or more axes) whose channel axis repeats one of them, is
//   refused with the "Invalid axes" line: repeated axes would read outside
//   the pixel grid.
// - The non-template forms read the array by its own element type, whatever
//   the type of `min` and `max`: these are converted to it (to the nearest
//   float; for 32-bit integers truncated toward zero, values beyond the
//   32-bit range taken as its nearest end and NaN as 0). So
//   rasterBytes(float32Array, 0.0, 1.0) reads floats. Arrays of other element
//   types (16-bit floats, 65552) give "Unsupported data type <code>".
// - The template form rasterBytes<T> reads elements of T only; an array of
//   another data type gives "Unsupported data type <code>".
// - Float elements: NaN, and the 0/0 of an element equal to `min` when `max`
//   equals `min`, give byte 0; other elements above or below such a range
//   give 255 and 0; infinities clamp like any value.
// - 32-bit integer elements are scaled exactly, in 64-bit arithmetic:
//   (v - min) x 255 / (max - min), truncated toward zero and limited to
//   0 ... 255; it matches the 32-bit formula wherever that does not overflow.
//   With `max` equal to `min`, elements above `min` give 255, the others 0.
// - An array without elements (an extent of 0 on any axis) gives the
//   "Cannot convert MLMultiArray of shape ... to image" line.
// - A raster of more than 2^36 bytes, or one that cannot be allocated, gives the
//   "Cannot convert MLMultiArray of shape ... to image" line.
// Every element read lies inside the array's storage, whatever the shape,
// strides, axes and channel.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/graphics/ml_multi_array.h>
#include <letterpad/multiarray/multi_array_type.h>

namespace letterpad::inline v1::multiarray {

// (channel axis, height axis, width axis).
struct RasterAxes {
    std::int64_t channel = 0;
    std::int64_t height = 1;
    std::int64_t width = 2;
    friend bool operator==(const RasterAxes&, const RasterAxes&) = default;
};

// Pixel (x, y) starts at byte (y x width + x) x bytesPerPixel, channel c at
// that start + c. bytesPerPixel is 1 for one channel, 4 otherwise.
struct RasterBytes {
    std::vector<std::uint8_t> bytes;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t channels = 0;
};

// (v - min) x 255 / (max - min), clamped to 0 ... 255 and truncated, as the
// conversion computes it for one element.
template <MultiArrayType T>
constexpr std::uint8_t scaledByte(T v, T min, T max) {
    using Traits = MultiArrayTraits<T>;
    const T scaled =
        Traits::divide(Traits::multiply(Traits::subtract(v, min), Traits::fromInt64(255)),
                       Traits::subtract(max, min));
    return Traits::byteValue(clamp(scaled, Traits::fromInt64(0), Traits::fromInt64(255)));
}

template <>
constexpr std::uint8_t scaledByte<std::int32_t>(std::int32_t v, std::int32_t min,
                                                std::int32_t max) {
    const std::int64_t product = (std::int64_t{v} - min) * 255;
    const std::int64_t range = std::int64_t{max} - min;
    std::int64_t scaled = 0;
    if (range == 0) {
        scaled = product > 0 ? 255 : 0;
    } else {
        scaled = product / range;
    }
    return static_cast<std::uint8_t>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

namespace detail {

// Where the raster's elements are, in elements from the data pointer.
struct RasterLayout {
    std::int64_t height = 0;
    std::int64_t width = 0;
    std::int64_t heightStride = 0;
    std::int64_t widthStride = 0;
    std::int64_t base = 0;
    std::int64_t channelCount = 0;
    std::int64_t channelStride = 0;
    std::int64_t bytesPerPixel = 0;
};

// Checks the array, axes and channel; the first failure writes its line.
std::expected<RasterLayout, Error> rasterLayout(const MLMultiArray& array,
                                                MLMultiArrayDataType elementType,
                                                std::optional<std::int64_t> channel,
                                                std::optional<RasterAxes> axes);

// height x width x bytesPerPixel, or the shape line when that overflows or
// exceeds the raster limit.
std::expected<std::size_t, Error> rasterSize(const MLMultiArray& array, const RasterLayout& layout);

// The line "Unsupported data type <code>" for the array, as an error.
std::unexpected<Error> unsupportedDataType(const MLMultiArray& array);

// rasterSize bytes of `fill`, or the shape line.
std::expected<std::vector<std::uint8_t>, Error> allocateRaster(const MLMultiArray& array,
                                                               const RasterLayout& layout,
                                                               std::uint8_t fill);

}  // namespace detail

// "[" extents joined by ", " "]".
std::string shapeText(const std::vector<std::int64_t>& shape);

// The conversion, element by element, for any element type.
template <MultiArrayType T>
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(
    const MLMultiArray& array, T min, T max, std::optional<std::int64_t> channel = std::nullopt,
    std::optional<RasterAxes> axes = std::nullopt) {
    const auto layout = detail::rasterLayout(array, elementDataType<T>(), channel, axes);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    auto bytes = detail::allocateRaster(array, *layout, 255);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    const T* data = static_cast<const T*>(array.dataPointer());
    const auto& l = *layout;
    for (std::int64_t c = 0; c < l.channelCount; ++c) {
        for (std::int64_t y = 0; y < l.height; ++y) {
            for (std::int64_t x = 0; x < l.width; ++x) {
                const T v =
                    data[l.base + c * l.channelStride + y * l.heightStride + x * l.widthStride];
                (*bytes)[static_cast<std::size_t>((y * l.width + x) * l.bytesPerPixel + c)] =
                    scaledByte(v, min, max);
            }
        }
    }
    return RasterBytes{std::move(*bytes), l.width, l.height, l.channelCount};
}

// The same conversion by the array's own element type (min and max converted
// to it, see above), with vectorised rows; the results are identical to the
// generic form for that type. The three forms differ only in the type of
// min and max that a call spells.
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(
    const MLMultiArray& array, double min, double max,
    std::optional<std::int64_t> channel = std::nullopt,
    std::optional<RasterAxes> axes = std::nullopt);
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(
    const MLMultiArray& array, float min, float max,
    std::optional<std::int64_t> channel = std::nullopt,
    std::optional<RasterAxes> axes = std::nullopt);
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(
    const MLMultiArray& array, std::int32_t min, std::int32_t max,
    std::optional<std::int64_t> channel = std::nullopt,
    std::optional<RasterAxes> axes = std::nullopt);

// Parallel forms of the three above: the rows of the raster split over the
// caller's executor (graphics/executor.h), the same bytes and lines.
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, double min,
                                                            double max,
                                                            std::optional<std::int64_t> channel,
                                                            std::optional<RasterAxes> axes,
                                                            Executor& executor);
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, float min,
                                                            float max,
                                                            std::optional<std::int64_t> channel,
                                                            std::optional<RasterAxes> axes,
                                                            Executor& executor);
[[nodiscard]] std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array,
                                                            std::int32_t min, std::int32_t max,
                                                            std::optional<std::int64_t> channel,
                                                            std::optional<RasterAxes> axes,
                                                            Executor& executor);

}  // namespace letterpad::inline v1::multiarray
