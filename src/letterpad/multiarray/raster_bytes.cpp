/*
 * Converts a multi-array into interleaved 8-bit pixels. rasterLayout checks the array, axes and
 * channel and finds where the elements are; rasterSize and allocateRaster bound and allocate the
 * raster. Every public rasterBytes overload goes through rasterByOwnType, which converts the
 * bounds to the array's element type and calls rasterFast for float, int32 or double. rasterFast
 * takes one of two paths. Contiguous float rows that run as a single band are appended to a
 * reserved vector. Otherwise row bands are written into a pre-filled raster, by scaleRows for
 * contiguous floats or by convertRows element by element.
 */
#include <letterpad/multiarray/raster_bytes.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <letterpad/base/checked.h>
#include <letterpad/base/diagnostics.h>
#include <letterpad/graphics/vector_clones.h>

namespace letterpad::inline v1::multiarray {

// Builds the shape text used in error lines, for example {3, 224, 224} gives "[3, 224, 224]" and
// an empty shape gives "[]".
std::string shapeText(const std::vector<std::int64_t>& shape) {
    std::string text = "[";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(shape[i]);
    }
    return text + "]";
}

namespace detail {
namespace {

// Larger rasters are refused before any allocation is tried.
constexpr std::int64_t kMaxRasterBytes = std::int64_t{1} << 36;

// Writes the line through reportFailure and returns it as the error, so each call site has a
// single return.
std::unexpected<Error> cannotConvert(const MLMultiArray& array, LibraryErrorCode code) {
    return letterpad::reportFailure(
        code, "Cannot convert MLMultiArray of shape " + shapeText(array.shape()) + " to image");
}

}  // namespace

std::unexpected<Error> unsupportedDataType(const MLMultiArray& array) {
    return letterpad::reportFailure(kLibraryErrorUnsupported,
                                    "Unsupported data type " + std::to_string(array.dataType()));
}

std::expected<RasterLayout, Error> rasterLayout(const MLMultiArray& array,
                                                MLMultiArrayDataType elementType,
                                                std::optional<std::int64_t> channel,
                                                std::optional<RasterAxes> axes) {
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    const auto n = static_cast<std::int64_t>(shape.size());
    // An array without elements has nothing to read along any axis.
    if (n < 2 || array.count() == 0) {
        return cannotConvert(array, kLibraryErrorUnsupported);
    }
    if (array.dataType() != elementType) {
        return unsupportedDataType(array);
    }
    // These are the defaults when no triple is given. Two axes read (height 0, width 1) and the
    // channel entry is unused. Three or more axes read channel 0, height 1 and width 2. An axis
    // outside the chosen three adds no offset, so it is read at index 0.
    RasterAxes chosen = n == 2 ? RasterAxes{-1, 0, 1} : RasterAxes{0, 1, 2};
    if (axes) {
        const auto inRange = [n](std::int64_t axis) { return axis >= 0 && axis < n; };
        // A channel repeat only counts with three or more axes, because a 2-D array never reads a
        // channel axis. All three entries must still lie in 0 ... n-1.
        const bool repeated =
            axes->height == axes->width ||
            (n > 2 && (axes->channel == axes->height || axes->channel == axes->width));
        if (!inRange(axes->channel) || !inRange(axes->height) || !inRange(axes->width) ||
            repeated) {
            return letterpad::reportFailure(kLibraryErrorInvalidArgument,
                                            "Invalid axes (" + std::to_string(axes->channel) +
                                                ", " + std::to_string(axes->height) + ", " +
                                                std::to_string(axes->width) + ") for shape " +
                                                shapeText(shape));
        }
        chosen = *axes;
    }
    RasterLayout layout;
    layout.height = shape[static_cast<std::size_t>(chosen.height)];
    layout.width = shape[static_cast<std::size_t>(chosen.width)];
    layout.heightStride = strides[static_cast<std::size_t>(chosen.height)];
    layout.widthStride = strides[static_cast<std::size_t>(chosen.width)];
    // A 2-D array is always one byte per pixel, and the `channel` argument is ignored.
    if (n == 2) {
        layout.channelCount = 1;
        layout.bytesPerPixel = 1;
        return layout;
    }
    const std::int64_t channels = shape[static_cast<std::size_t>(chosen.channel)];
    layout.channelStride = strides[static_cast<std::size_t>(chosen.channel)];
    // Absent or -1 means all channels. 3 or 4 channels pack into 4-byte pixels, and 1 channel
    // gives single bytes. 2 or 5 channels are refused.
    if (!channel || *channel == -1) {
        if (channels == 3 || channels == 4) {
            layout.bytesPerPixel = 4;
        } else if (channels == 1) {
            layout.bytesPerPixel = 1;
        } else {
            return letterpad::reportFailure(
                kLibraryErrorUnsupported,
                "Expected channel dimension to have 1, 3, or 4 channels, got " +
                    std::to_string(channels));
        }
        layout.channelCount = channels;
        return layout;
    }
    // -1 was handled above, so this refuses negatives below -1 and indices past the end. With 3
    // channels, channel 3 is refused and channel 2 is accepted.
    if (*channel >= channels || *channel < -1) {
        return letterpad::reportFailure(
            kLibraryErrorInvalidArgument,
            "Channel must be -1, or between 0 and " + std::to_string(channels - 1));
    }
    // Picking one channel moves the start of the data. For example, channel 2 with a channelStride
    // of 50176 gives a base of 100352 elements.
    layout.base = *channel * layout.channelStride;
    layout.channelCount = 1;
    layout.bytesPerPixel = 1;
    return layout;
}

std::expected<std::size_t, Error> rasterSize(const MLMultiArray& array,
                                             const RasterLayout& layout) {
    // checkedProduct fails on overflow. For example, 224 x 224 x 4 = 200704 bytes, far below the
    // 2^36 limit.
    const auto total = letterpad::checkedProduct(layout.height, layout.width, layout.bytesPerPixel);
    if (!total || *total > kMaxRasterBytes) {
        return cannotConvert(array, kLibraryErrorOutOfMemory);
    }
    return static_cast<std::size_t>(*total);
}

std::expected<std::vector<std::uint8_t>, Error> allocateRaster(const MLMultiArray& array,
                                                               const RasterLayout& layout,
                                                               std::uint8_t fill) {
    const auto total = rasterSize(array, layout);
    if (!total) {
        return std::unexpected(total.error());
    }
    // The raster is fully sized and filled, so paths that skip bytes (the alpha byte of
    // three-channel pixels) leave the fill value there.
    auto bytes = letterpad::allocateVector<std::uint8_t>(*total, fill);
    if (!bytes) {
        return cannotConvert(array, kLibraryErrorOutOfMemory);
    }
    return bytes;
}

}  // namespace detail

namespace {

// An empty byte list with room for the raster, or the shape line; rows are
// appended to it.
std::expected<std::vector<std::uint8_t>, Error> reserveRaster(const MLMultiArray& array,
                                                              const detail::RasterLayout& layout) {
    const auto total = detail::rasterSize(array, layout);
    if (!total) {
        return std::unexpected(total.error());
    }
    // Only capacity is reserved and the size stays 0, so the later inserts append without
    // reallocating.
    auto bytes = letterpad::reserveVector<std::uint8_t>(*total);
    if (!bytes) {
        return letterpad::reportFailure(
            kLibraryErrorOutOfMemory,
            "Cannot convert MLMultiArray of shape " + shapeText(array.shape()) + " to image");
    }
    return bytes;
}

// Bounds converted to the array's element type: the nearest float (beyond
// the float range, infinity), or truncated toward zero and limited to the
// 32-bit range (NaN as 0).
float nearestFloat(double v) {
    // Values beyond the float range become infinities before the cast, because casting an
    // out-of-range double to float is undefined.
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -kMax) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

std::int32_t truncatedInt32(double v) {
    // The clamps come before the cast, because converting an out-of-range double to int32 is
    // undefined. For example, 3.9 gives 3, -3.9 gives -3, and 1e10 gives INT32_MAX.
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (v >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(v);
}

// One channel of one row of contiguous floating-point elements into bytes.
// Same arithmetic as scaledByte: subtract, multiply, divide,
// then NaN and values up to 0 give 0 and values from 255 give 255.
template <class F>
inline void scaleRowBody(const F* in, std::int64_t width, F min, F range, std::uint8_t* out) {
    // For example, min 0, range 1 and value 0.5 give 127.5, stored as 127. NaN fails the first
    // comparison, so it becomes 0. With a range of 0, an element equal to min gives 0/0, a NaN,
    // and so 0, while elements above give +inf and so 255.
    for (std::int64_t x = 0; x < width; ++x) {
        F s = (in[x] - min) * F(255) / range;
        s = s > F(0) ? s : F(0);
        s = s < F(255) ? s : F(255);
        // After the clamps s lies in 0 ... 255, so the int32 cast cannot overflow.
        out[x] = static_cast<std::uint8_t>(static_cast<std::int32_t>(s));
    }
}

void scaleRow(const float* in, std::int64_t width, float min, float range, std::uint8_t* out) {
    letterpad::cpu::vectorized([&] { scaleRowBody(in, width, min, range, out); });
}

void scaleRow(const double* in, std::int64_t width, double min, double range, std::uint8_t* out) {
    letterpad::cpu::vectorized([&] { scaleRowBody(in, width, min, range, out); });
}

// Three or four channels of one row into RGBA words: scale each channel as
// scaleRow does and pack the bytes (alpha 255 for three channels).
template <class F>
inline void packRowBody(const F* const* in, std::int64_t count, std::int64_t width, F min, F range,
                        std::uint32_t* out) {
    const F* c0 = in[0];
    const F* c1 = in[1];
    const F* c2 = in[2];
    const F* c3 = count == 4 ? in[3] : nullptr;
    // This is the same clamp-and-truncate as scaleRowBody, returned as a word so it can be shifted
    // into place.
    const auto byte = [min, range](F v) {
        F s = (v - min) * F(255) / range;
        s = s > F(0) ? s : F(0);
        s = s < F(255) ? s : F(255);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(s));
    };
    if (c3 == nullptr) {
        for (std::int64_t x = 0; x < width; ++x) {
            // Channel 0 goes in the low byte, so on a little-endian machine the bytes in memory
            // read channel 0, 1, 2, then alpha 255.
            out[x] = byte(c0[x]) | (byte(c1[x]) << 8) | (byte(c2[x]) << 16) | 0xFF000000u;
        }
    } else {
        for (std::int64_t x = 0; x < width; ++x) {
            out[x] = byte(c0[x]) | (byte(c1[x]) << 8) | (byte(c2[x]) << 16) | (byte(c3[x]) << 24);
        }
    }
}

void packRow(const float* const* in, std::int64_t count, std::int64_t width, float min, float range,
             std::uint32_t* out) {
    letterpad::cpu::vectorized([&] { packRowBody(in, count, width, min, range, out); });
}

void packRow(const double* const* in, std::int64_t count, std::int64_t width, double min,
             double range, std::uint32_t* out) {
    letterpad::cpu::vectorized([&] { packRowBody(in, count, width, min, range, out); });
}

// Rows first .. end - 1 of a floating-point raster whose columns are
// contiguous, into `out` (the whole raster), through a row buffer of its own.
template <class T>
void scaleRows(const T* data, const detail::RasterLayout& l, T min, T range, std::int64_t first,
               std::int64_t end, std::uint8_t* out) {
    static_assert(std::endian::native == std::endian::little);
    // Each call has its own row buffer, so bands running at the same time share no scratch memory.
    // With one byte per pixel, width words give 4 x width bytes, more than the row needs.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(l.width));
    const auto rowLength = static_cast<std::size_t>(l.width * l.bytesPerPixel);
    for (std::int64_t y = first; y < end; ++y) {
        const T* in[4] = {};
        for (std::int64_t c = 0; c < l.channelCount; ++c) {
            in[c] = data + l.base + c * l.channelStride + y * l.heightStride;
        }
        if (l.bytesPerPixel == 1) {
            scaleRow(in[0], l.width, min, range, reinterpret_cast<std::uint8_t*>(words.data()));
        } else {
            packRow(in, l.channelCount, l.width, min, range, words.data());
        }
        // The whole row, including any alpha byte, is overwritten, so the 255 fill does not matter
        // on this path.
        std::memcpy(out + static_cast<std::size_t>(y) * rowLength, words.data(), rowLength);
    }
}

// Rows first .. end - 1 element by element, into the pre-filled raster.
template <class T>
void convertRows(const T* data, const detail::RasterLayout& l, T min, T max, std::int64_t first,
                 std::int64_t end, std::uint8_t* out) {
    for (std::int64_t y = first; y < end; ++y) {
        for (std::int64_t c = 0; c < l.channelCount; ++c) {
            // For each channel, `o` starts at that channel's byte within the first pixel and then
            // steps one pixel (bytesPerPixel bytes) at a time. With three channels the fourth byte
            // of each pixel keeps the 255 fill.
            const T* in = data + l.base + c * l.channelStride + y * l.heightStride;
            std::uint8_t* o = out + y * l.width * l.bytesPerPixel + c;
            for (std::int64_t x = 0; x < l.width; ++x) {
                o[x * l.bytesPerPixel] = scaledByte(in[x * l.widthStride], min, max);
            }
        }
    }
}

template <class T>
std::expected<RasterBytes, Error> rasterFast(const MLMultiArray& array, T min, T max,
                                             std::optional<std::int64_t> channel,
                                             std::optional<RasterAxes> axes, Executor* executor) {
    const auto layout =
        detail::rasterLayout(array, MultiArrayTraits<T>::elementDataType, channel, axes);
    if (!layout) {
        return std::unexpected(layout.error());
    }
    const auto& l = *layout;
    const T* data = static_cast<const T*>(array.dataPointer());
    const auto rows = static_cast<std::size_t>(l.height);
    // This estimates the bytes touched: every element is read (sizeof(T)) and one byte is written
    // per element. For example, 224 x 224 x 3 floats give 150528 x 5 = 752640.
    const std::size_t work =
        static_cast<std::size_t>(l.width * l.height * l.channelCount) * (sizeof(T) + 1);
    const bool split = letterpad::detail::rowBandCount(executor, rows, work, 1) > 1;
    constexpr bool kFloat = std::is_floating_point_v<T>;
    // The append path needs float elements, contiguous columns and a single band. Int32 arrays,
    // strided columns or split work use the pre-filled raster below.
    if (kFloat && l.widthStride == 1 && !split) {
        // Every byte is computed, so rows go straight into the list
        // instead of over a pre-filled one: the bytes are the same.
        auto bytes = reserveRaster(array, l);
        if (!bytes) {
            return std::unexpected(std::move(bytes.error()));
        }
        const T range = max - min;
        // Pixels are built as little-endian words in a row buffer that
        // stays in cache.
        static_assert(std::endian::native == std::endian::little);
        std::vector<std::uint32_t> words(static_cast<std::size_t>(l.width));
        auto* rowBytes = reinterpret_cast<const std::uint8_t*>(words.data());
        const auto rowLength = static_cast<std::size_t>(l.width * l.bytesPerPixel);
        for (std::int64_t y = 0; y < l.height; ++y) {
            const T* in[4] = {};
            for (std::int64_t c = 0; c < l.channelCount; ++c) {
                in[c] = data + l.base + c * l.channelStride + y * l.heightStride;
            }
            // scaleRow and packRow exist only for float and double, so the call is compiled only
            // for those types. The runtime condition above already keeps int32 out of this block.
            if constexpr (kFloat) {
                if (l.bytesPerPixel == 1) {
                    scaleRow(in[0], l.width, min, range,
                             reinterpret_cast<std::uint8_t*>(words.data()));
                } else {
                    packRow(in, l.channelCount, l.width, min, range, words.data());
                }
            }
            // Appends exactly rowLength bytes per row. After height rows the size equals
            // rasterSize, and the reserve means no reallocation.
            bytes->insert(bytes->end(), rowBytes, rowBytes + rowLength);
        }
        return RasterBytes{std::move(*bytes), l.width, l.height, l.channelCount};
    }
    // The fill of 255 supplies the alpha byte for three-channel pixels on the element-by-element
    // path.
    auto bytes = detail::allocateRaster(array, l, 255);
    if (!bytes) {
        return std::unexpected(std::move(bytes.error()));
    }
    std::uint8_t* out = bytes->data();
    // Every row of the raster is computed from the array alone, so bands of
    // rows may run anywhere and give the same bytes.
    letterpad::detail::forEachRowBand(
        executor, rows, work, 1, [&](std::size_t first, std::size_t end) {
            const auto y0 = static_cast<std::int64_t>(first);
            const auto y1 = static_cast<std::int64_t>(end);
            if constexpr (kFloat) {
                // Inside the band lambda the contiguity test is repeated, so strided float arrays
                // fall through to convertRows.
                if (l.widthStride == 1) {
                    scaleRows(data, l, min, T(max - min), y0, y1, out);
                    return;
                }
            }
            convertRows(data, l, min, max, y0, y1, out);
        });
    return RasterBytes{std::move(*bytes), l.width, l.height, l.channelCount};
}

std::expected<RasterBytes, Error> rasterByOwnType(const MLMultiArray& array, double min, double max,
                                                  std::optional<std::int64_t> channel,
                                                  std::optional<RasterAxes> axes,
                                                  Executor* executor) {
    // Bounds arrive as doubles and are converted to the array's own type here. For example, a
    // float32 array with max 1e40 gets +inf as max, and an int32 array with min -1e10 gets
    // INT32_MIN.
    switch (array.dataType()) {
        case MLMultiArrayDataTypeFloat32:
            return rasterFast<float>(array, nearestFloat(min), nearestFloat(max), channel, axes,
                                     executor);
        case MLMultiArrayDataTypeInt32:
            return rasterFast<std::int32_t>(array, truncatedInt32(min), truncatedInt32(max),
                                            channel, axes, executor);
        case MLMultiArrayDataTypeDouble:
            return rasterFast<double>(array, min, max, channel, axes, executor);
        // Any other element type, such as 16-bit floats, gets the "Unsupported data type" line
        // before any layout check.
        default:
            return detail::unsupportedDataType(array);
    }
}

}  // namespace

// float and 32-bit integer values are exact as doubles, so every form reads
// the array by its own type with the same bounds.
std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, double min, double max,
                                              std::optional<std::int64_t> channel,
                                              std::optional<RasterAxes> axes) {
    // These forms pass no executor. The other three pass the caller's executor, and the bytes are
    // the same either way.
    return rasterByOwnType(array, min, max, channel, axes, nullptr);
}

std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, float min, float max,
                                              std::optional<std::int64_t> channel,
                                              std::optional<RasterAxes> axes) {
    // Float bounds widen exactly to double and come back unchanged through nearestFloat on float
    // arrays. On an int32 array they are truncated, so 2.7f becomes 2.
    return rasterByOwnType(array, min, max, channel, axes, nullptr);
}

std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, std::int32_t min,
                                              std::int32_t max, std::optional<std::int64_t> channel,
                                              std::optional<RasterAxes> axes) {
    // Int32 bounds are exact as doubles, so truncatedInt32 returns them unchanged for int32
    // arrays.
    return rasterByOwnType(array, min, max, channel, axes, nullptr);
}

std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, double min, double max,
                                              std::optional<std::int64_t> channel,
                                              std::optional<RasterAxes> axes, Executor& executor) {
    return rasterByOwnType(array, min, max, channel, axes, &executor);
}

std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, float min, float max,
                                              std::optional<std::int64_t> channel,
                                              std::optional<RasterAxes> axes, Executor& executor) {
    return rasterByOwnType(array, min, max, channel, axes, &executor);
}

std::expected<RasterBytes, Error> rasterBytes(const MLMultiArray& array, std::int32_t min,
                                              std::int32_t max, std::optional<std::int64_t> channel,
                                              std::optional<RasterAxes> axes, Executor& executor) {
    return rasterByOwnType(array, min, max, channel, axes, &executor);
}

}  // namespace letterpad::inline v1::multiarray
