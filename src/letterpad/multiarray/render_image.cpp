/*
 * Turns an MLMultiArray into a CGImage or UIImage in one of two ways. The general path, render,
 * asks rasterBytes for 8-bit pixels and passes them to imageFromRaster. imageFromRaster checks the
 * layout with a bitmap context and then lets the image take over the byte vector. The planar path,
 * renderPlanar, takes a 32-bit float array with at least three planes on axis 0 and converts the
 * first three planes to 4-byte pixels with vImageConvert_PlanarFToBGRX8888. It converts in row
 * bands over the executor when columns are adjacent and rows don't overlap, and one gathered row
 * at a time otherwise. The public overloads differ only in passing an executor (null for none) and
 * in wrapping the result in a UIImage.
 */
#include <letterpad/multiarray/render_image.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include <letterpad/base/checked.h>
#include <letterpad/base/diagnostics.h>
#include <letterpad/graphics/cg_context.h>
#include <letterpad/graphics/vimage.h>

namespace letterpad::inline v1::multiarray {
namespace {

using ImageResult = std::expected<CGImageRef, Error>;

// Reports a nonzero vImage status as kLibraryErrorKernelFailed, with the status appended in
// decimal to the message.
std::unexpected<Error> conversionFailed(vImage_Error code) {
    return std::unexpected(letterpad::libraryError(
        kLibraryErrorKernelFailed, "planar conversion failed " + std::to_string(code)));
}

// The bitmap context over the bytes decides whether the layout is drawable;
// the image then takes the bytes over instead of copying them, which gives
// the same image as a snapshot would.
ImageResult imageFromRaster(std::vector<std::uint8_t>& bytes, std::int64_t width,
                            std::int64_t height, bool grey) {
    auto space = grey ? CGColorSpace::createDeviceGray() : CGColorSpace::createDeviceRGB();
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    // Grey uses one byte per pixel and colour uses four, so a width of 640 gives rowBytes of 640
    // or 2560; bits per pixel below (8 or 32) must agree with this.
    const std::size_t rowBytes = grey ? w : 4 * w;
    const auto info = grey ? kCGImageAlphaNone : kCGImageAlphaPremultipliedLast;
    // The context isn't used after this check; only whether it could be created matters.
    auto context = CGContext::createBitmap(bytes.data(), w, h, 8, rowBytes, space, info);
    if (!context) {
        return std::unexpected(letterpad::libraryError(
            kLibraryErrorCreationFailed,
            "could not create bitmap context: " + context.error().localizedDescription));
    }
    // The vector is moved into the image, so the caller's bytes are left moved-from and must not
    // be read after this call.
    auto image =
        CGImage::create(w, h, 8, grey ? 8 : 32, rowBytes, std::move(space), info, std::move(bytes));
    if (!image) {
        return std::unexpected(letterpad::libraryError(
            kLibraryErrorCreationFailed,
            "could not create image: " + image.error().localizedDescription));
    }
    return *image;
}

// Forwards the error unchanged, or wraps the CGImage in a UIImage.
std::expected<UIImage, Error> wrap(ImageResult image) {
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    return UIImage(std::move(*image));
}

ImageResult render(const MLMultiArray& array, double min, double max,
                   std::optional<std::int64_t> channel, std::optional<RasterAxes> axes,
                   Executor* executor) {
    // A null executor selects the serial rasterBytes; otherwise rows are split over the executor.
    auto raster = executor != nullptr ? rasterBytes(array, min, max, channel, axes, *executor)
                                      : rasterBytes(array, min, max, channel, axes);
    if (!raster) {
        return std::unexpected(std::move(raster.error()));
    }
    // Only a channel count of 1 is drawn as grey; any other count is drawn as four bytes per
    // pixel.
    return imageFromRaster(raster->bytes, raster->width, raster->height, raster->channels == 1);
}

// The conversion of rows first .. end - 1 of the three planes.
vImage_Error convertPlanarRows(const vImage_Buffer (&planes)[3], const vImage_Buffer& dest,
                               const float* maxs, const float* mins, std::size_t first,
                               std::size_t end) {
    // Each band starts `first` rows into its plane and is end - first rows high, with width and
    // rowBytes unchanged: rows 10 to 19 start 10 * rowBytes in and are 10 rows high.
    vImage_Buffer band[3];
    for (std::size_t p = 0; p < 3; ++p) {
        band[p] = {static_cast<std::uint8_t*>(planes[p].data) + first * planes[p].rowBytes,
                   end - first, planes[p].width, planes[p].rowBytes};
    }
    const vImage_Buffer to{static_cast<std::uint8_t*>(dest.data) + first * dest.rowBytes,
                           end - first, dest.width, dest.rowBytes};
    // Alpha is fixed at 255 and the flags are 0; the same maxs and mins apply to all three planes.
    return letterpad::vImageConvert_PlanarFToBGRX8888(band[0], band[1], band[2], 255, to, maxs,
                                                      mins, 0);
}

ImageResult renderPlanar(const MLMultiArray& array, float min, float max, Executor* executor) {
    if (array.dataType() != MLMultiArrayDataTypeFloat32) {
        return detail::unsupportedDataType(array);
    }
    const auto& shape = array.shape();
    const auto& strides = array.strides();
    // Only index 0 of any axis past the third is read, and planes past the third are ignored; an
    // empty array is refused here before any allocation.
    if (shape.size() < 3 || shape[0] < 3 || array.count() == 0) {
        return letterpad::reportFailure(
            kLibraryErrorUnsupported,
            "Cannot convert MLMultiArray of shape " + shapeText(shape) + " to image");
    }
    const auto height = static_cast<std::size_t>(shape[1]);
    const auto width = static_cast<std::size_t>(shape[2]);
    // Height × width × 4 output bytes, checked for overflow: 480 × 640 gives 1,228,800. An
    // overflow is reported as out of memory.
    const auto total = letterpad::checkedProduct(height, width, std::size_t{4});
    if (!total) {
        return std::unexpected(letterpad::outOfMemoryError());
    }
    auto allocated = letterpad::allocateVector<std::uint8_t>(*total, 0);
    if (!allocated) {
        return std::unexpected(std::move(allocated.error()));
    }
    std::vector<std::uint8_t>& bytes = *allocated;
    const auto* data = static_cast<const float*>(array.dataPointer());
    // The fast path needs adjacent columns; its source rowBytes is the row stride converted from
    // elements to bytes.
    if (strides[2] == 1) {
        const float maxs[3] = {max, max, max};
        const float mins[3] = {min, min, min};
        vImage_Buffer planes[3];
        for (std::size_t p = 0; p < 3; ++p) {
            // Plane p starts p * strides[0] elements into the data.
            planes[p] = {const_cast<float*>(data + static_cast<std::int64_t>(p) * strides[0]),
                         height, width, static_cast<std::size_t>(strides[1]) * sizeof(float)};
            // A row stride shorter than a row (rows overlapping) is read row
            // by row below instead.
            if (static_cast<std::size_t>(strides[1]) < width) {
                planes[p].rowBytes = 0;
            }
        }
        vImage_Buffer dest{bytes.data(), height, width, width * 4};
        // All three planes share strides[1], so plane 0's rowBytes of 0 stands for all of them.
        if (planes[0].rowBytes != 0) {
            // Each output row depends on its three input rows alone.
            std::atomic<vImage_Error> failed{letterpad::kvImageNoError};
            // Bands write disjoint output rows and read only their own input rows. If several
            // bands fail, whichever code was stored last is reported.
            letterpad::detail::forEachRowBand(
                executor, height, *total * 4, 1, [&](std::size_t first, std::size_t end) {
                    if (const auto code = convertPlanarRows(planes, dest, maxs, mins, first, end);
                        code != letterpad::kvImageNoError) {
                        failed.store(code, std::memory_order_relaxed);
                    }
                });
            if (const auto code = failed.load(); code != letterpad::kvImageNoError) {
                return conversionFailed(code);
            }
            // The bytes move into the image; nothing reads them afterwards.
            return imageFromRaster(bytes, static_cast<std::int64_t>(width),
                                   static_cast<std::int64_t>(height), false);
        }
    }
    // Any other layout, one row at a time through the same conversion.
    const float maxs[3] = {max, max, max};
    const float mins[3] = {min, min, min};
    // Scratch space for three rows of width floats, refilled for every y.
    auto rowsAllocated = letterpad::allocateVector<float>(3 * width);
    if (!rowsAllocated) {
        return std::unexpected(std::move(rowsAllocated.error()));
    }
    std::vector<float>& rows = *rowsAllocated;
    for (std::size_t y = 0; y < height; ++y) {
        vImage_Buffer planes[3];
        for (std::size_t p = 0; p < 3; ++p) {
            float* row = rows.data() + p * width;
            // `in` points at element (p, y, 0), and column x sits x * strides[2] elements further
            // on, so a column stride other than 1 is honoured.
            const float* in = data + static_cast<std::int64_t>(p) * strides[0] +
                              static_cast<std::int64_t>(y) * strides[1];
            for (std::size_t x = 0; x < width; ++x) {
                row[x] = in[static_cast<std::int64_t>(x) * strides[2]];
            }
            planes[p] = {row, 1, width, width * sizeof(float)};
        }
        // The output for row y is one row high, starting y * width * 4 bytes into the buffer.
        vImage_Buffer dest{bytes.data() + y * width * 4, 1, width, width * 4};
        if (const auto code = letterpad::vImageConvert_PlanarFToBGRX8888(
                planes[0], planes[1], planes[2], 255, dest, maxs, mins, 0);
            code != letterpad::kvImageNoError) {
            // The first failing row ends the render; rows already converted are discarded with the
            // vector.
            return conversionFailed(code);
        }
    }
    return imageFromRaster(bytes, static_cast<std::int64_t>(width),
                           static_cast<std::int64_t>(height), false);
}

}  // namespace

// These overloads only choose the executor pointer (null or the caller's) and whether to wrap the
// result.
ImageResult renderImage(const MLMultiArray& array, double min, double max,
                        std::optional<std::int64_t> channel, std::optional<RasterAxes> axes) {
    return render(array, min, max, channel, axes, nullptr);
}

ImageResult renderImage(const MLMultiArray& array, double min, double max,
                        std::optional<std::int64_t> channel, std::optional<RasterAxes> axes,
                        Executor& executor) {
    return render(array, min, max, channel, axes, &executor);
}

std::expected<UIImage, Error> renderUIImage(const MLMultiArray& array, double min, double max,
                                            std::optional<std::int64_t> channel,
                                            std::optional<RasterAxes> axes) {
    return wrap(render(array, min, max, channel, axes, nullptr));
}

std::expected<UIImage, Error> renderUIImage(const MLMultiArray& array, double min, double max,
                                            std::optional<std::int64_t> channel,
                                            std::optional<RasterAxes> axes, Executor& executor) {
    return wrap(render(array, min, max, channel, axes, &executor));
}

// The planar forms take float bounds, passed as-is to the float32 conversion.
ImageResult renderPlanarImage(const MLMultiArray& array, float min, float max) {
    return renderPlanar(array, min, max, nullptr);
}

ImageResult renderPlanarImage(const MLMultiArray& array, float min, float max, Executor& executor) {
    return renderPlanar(array, min, max, &executor);
}

std::expected<UIImage, Error> renderPlanarUIImage(const MLMultiArray& array, float min, float max) {
    return wrap(renderPlanar(array, min, max, nullptr));
}

std::expected<UIImage, Error> renderPlanarUIImage(const MLMultiArray& array, float min, float max,
                                                  Executor& executor) {
    return wrap(renderPlanar(array, min, max, &executor));
}

}  // namespace letterpad::inline v1::multiarray
