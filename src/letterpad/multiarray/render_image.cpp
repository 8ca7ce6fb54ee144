#include <letterpad/multiarray/render_image.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/graphics/cg_context.h>
#include <letterpad/platform/graphics/vimage.h>

namespace multiarray {
namespace {

std::int32_t toInt32(double v) {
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

// Nearest float, with magnitudes beyond the float range going to infinity.
float toFloat(double v) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) {
        return std::numeric_limits<float>::infinity();
    }
    if (v < -kMax) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(v);
}

// The bitmap context over the bytes decides whether the layout is drawable;
// the image then takes the bytes over instead of copying them, which gives
// the same image as a snapshot would.
platform::CGImageRef imageFromRaster(std::vector<std::uint8_t>& bytes, std::int64_t width,
                                     std::int64_t height, bool grey) {
    auto space = grey ? platform::CGColorSpace::createDeviceGray()
                      : platform::CGColorSpace::createDeviceRGB();
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    const std::size_t rowBytes = grey ? w : 4 * w;
    const auto info = grey ? platform::kCGImageAlphaNone : platform::kCGImageAlphaPremultipliedLast;
    auto context = platform::CGContext::createBitmap(bytes.data(), w, h, 8, rowBytes, space, info);
    if (!context) {
        return nullptr;
    }
    auto image = platform::CGImage::create(w, h, 8, grey ? 8 : 32, rowBytes, std::move(space), info,
                                           std::move(bytes));
    return image ? *image : nullptr;
}

// The executor's form when there is one.
template <class T>
std::optional<RasterBytes> raster(const platform::MLMultiArray& array, T min, T max,
                                  std::optional<std::int64_t> channel,
                                  std::optional<RasterAxes> axes, platform::Executor* executor) {
    if (executor != nullptr) {
        return rasterBytes(array, min, max, channel, axes, *executor);
    }
    return rasterBytes(array, min, max, channel, axes);
}

platform::CGImageRef render(const platform::MLMultiArray& array, double min, double max,
                            std::optional<std::int64_t> channel, std::optional<RasterAxes> axes,
                            platform::Executor* executor) {
    std::optional<RasterBytes> raster;
    switch (array.dataType()) {
        case platform::MLMultiArrayDataTypeFloat32:
            raster = multiarray::raster(array, toFloat(min), toFloat(max), channel, axes, executor);
            break;
        case platform::MLMultiArrayDataTypeInt32:
            raster = multiarray::raster(array, toInt32(min), toInt32(max), channel, axes, executor);
            break;
        case platform::MLMultiArrayDataTypeDouble:
            raster = multiarray::raster(array, min, max, channel, axes, executor);
            break;
        default:
            platform::debugLine("Unsupported data type " + std::to_string(array.dataType()));
            return nullptr;
    }
    if (!raster) {
        return nullptr;
    }
    return imageFromRaster(raster->bytes, raster->width, raster->height, raster->channels == 1);
}

}  // namespace

platform::CGImageRef renderImage(const platform::MLMultiArray& array, double min, double max,
                                 std::optional<std::int64_t> channel,
                                 std::optional<RasterAxes> axes) {
    return render(array, min, max, channel, axes, nullptr);
}

platform::CGImageRef renderImage(const platform::MLMultiArray& array, double min, double max,
                                 std::optional<std::int64_t> channel,
                                 std::optional<RasterAxes> axes, platform::Executor& executor) {
    return render(array, min, max, channel, axes, &executor);
}

std::optional<platform::UIImage> renderUIImage(const platform::MLMultiArray& array, double min,
                                               double max, std::optional<std::int64_t> channel,
                                               std::optional<RasterAxes> axes,
                                               platform::Executor& executor) {
    auto image = renderImage(array, min, max, channel, axes, executor);
    if (!image) {
        return std::nullopt;
    }
    return platform::UIImage(std::move(image));
}

std::optional<platform::UIImage> renderUIImage(const platform::MLMultiArray& array, double min,
                                               double max, std::optional<std::int64_t> channel,
                                               std::optional<RasterAxes> axes) {
    auto image = renderImage(array, min, max, channel, axes);
    if (!image) {
        return std::nullopt;
    }
    return platform::UIImage(std::move(image));
}

namespace {

// The conversion of rows first .. end - 1 of the three planes.
platform::vImage_Error convertPlanarRows(const platform::vImage_Buffer (&planes)[3],
                                         const platform::vImage_Buffer& dest, const float* maxs,
                                         const float* mins, std::size_t first, std::size_t end) {
    platform::vImage_Buffer band[3];
    for (std::size_t p = 0; p < 3; ++p) {
        band[p] = {static_cast<std::uint8_t*>(planes[p].data) + first * planes[p].rowBytes,
                   end - first, planes[p].width, planes[p].rowBytes};
    }
    const platform::vImage_Buffer to{static_cast<std::uint8_t*>(dest.data) + first * dest.rowBytes,
                                     end - first, dest.width, dest.rowBytes};
    return platform::vImageConvert_PlanarFToBGRX8888(band[0], band[1], band[2], 255, to, maxs, mins,
                                                     0);
}

platform::CGImageRef renderPlanar(const platform::MLMultiArray& array, float min, float max,
                                  platform::Executor* executor) {
    if (array.dataType() != platform::MLMultiArrayDataTypeFloat32) {
        platform::debugLine("Unsupported data type " + std::to_string(array.dataType()));
        return nullptr;
    }
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    if (shape.size() < 3 || shape[0] < 3 || array.count() == 0) {
        platform::debugLine("Cannot convert MLMultiArray of shape " + shapeText(shape) +
                            " to image");
        return nullptr;
    }
    const auto height = static_cast<std::size_t>(shape[1]);
    const auto width = static_cast<std::size_t>(shape[2]);
    if (height == 0 || width == 0) {
        return nullptr;
    }
    std::size_t total = 0;
    if (__builtin_mul_overflow(height, width, &total) ||
        __builtin_mul_overflow(total, std::size_t{4}, &total)) {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(total, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const std::length_error&) {
        return nullptr;
    }
    const auto* data = static_cast<const float*>(array.dataPointer());
    if (strides[2] == 1) {
        const float maxs[3] = {max, max, max};
        const float mins[3] = {min, min, min};
        platform::vImage_Buffer planes[3];
        for (std::size_t p = 0; p < 3; ++p) {
            planes[p] = {const_cast<float*>(data + static_cast<std::int64_t>(p) * strides[0]),
                         height, width, static_cast<std::size_t>(strides[1]) * sizeof(float)};
            // A row stride shorter than a row (rows overlapping) is read row
            // by row below instead.
            if (static_cast<std::size_t>(strides[1]) < width) {
                planes[p].rowBytes = 0;
            }
        }
        platform::vImage_Buffer dest{bytes.data(), height, width, width * 4};
        if (planes[0].rowBytes != 0) {
            // Each output row depends on its three input rows alone.
            std::atomic<bool> failed{false};
            platform::detail::forEachRowBand(
                executor, height, total * 4, 1, [&](std::size_t first, std::size_t end) {
                    if (convertPlanarRows(planes, dest, maxs, mins, first, end) !=
                        platform::kvImageNoError) {
                        failed.store(true, std::memory_order_relaxed);
                    }
                });
            if (failed.load()) {
                return nullptr;
            }
            return imageFromRaster(bytes, static_cast<std::int64_t>(width),
                                   static_cast<std::int64_t>(height), false);
        }
    }
    // Any other layout, one row at a time through the same conversion.
    const float maxs[3] = {max, max, max};
    const float mins[3] = {min, min, min};
    std::vector<float> rows(3 * width);
    for (std::size_t y = 0; y < height; ++y) {
        platform::vImage_Buffer planes[3];
        for (std::size_t p = 0; p < 3; ++p) {
            float* row = rows.data() + p * width;
            const float* in = data + static_cast<std::int64_t>(p) * strides[0] +
                              static_cast<std::int64_t>(y) * strides[1];
            for (std::size_t x = 0; x < width; ++x) {
                row[x] = in[static_cast<std::int64_t>(x) * strides[2]];
            }
            planes[p] = {row, 1, width, width * sizeof(float)};
        }
        platform::vImage_Buffer dest{bytes.data() + y * width * 4, 1, width, width * 4};
        if (platform::vImageConvert_PlanarFToBGRX8888(planes[0], planes[1], planes[2], 255, dest,
                                                      maxs, mins, 0) != platform::kvImageNoError) {
            return nullptr;
        }
    }
    return imageFromRaster(bytes, static_cast<std::int64_t>(width),
                           static_cast<std::int64_t>(height), false);
}

}  // namespace

platform::CGImageRef renderPlanarImage(const platform::MLMultiArray& array, float min, float max) {
    return renderPlanar(array, min, max, nullptr);
}

platform::CGImageRef renderPlanarImage(const platform::MLMultiArray& array, float min, float max,
                                       platform::Executor& executor) {
    return renderPlanar(array, min, max, &executor);
}

std::optional<platform::UIImage> renderPlanarUIImage(const platform::MLMultiArray& array, float min,
                                                     float max, platform::Executor& executor) {
    auto image = renderPlanarImage(array, min, max, executor);
    if (!image) {
        return std::nullopt;
    }
    return platform::UIImage(std::move(image));
}

std::optional<platform::UIImage> renderPlanarUIImage(const platform::MLMultiArray& array, float min,
                                                     float max) {
    auto image = renderPlanarImage(array, min, max);
    if (!image) {
        return std::nullopt;
    }
    return platform::UIImage(std::move(image));
}

}  // namespace multiarray
