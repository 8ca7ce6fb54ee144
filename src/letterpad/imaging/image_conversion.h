#pragma once

// Conversion between UIImage, CGImage, pixel buffers and byte arrays. Failures
// are silent: none (a null reference or an empty optional), or the all-zero
// array for rgbaPixelBytes of a CGImage.
//
// Choices:
// - Pixel buffers made here carry only the CGImage and bitmap-context
//   compatibility attributes. ARGB buffers (format 32) skip their first byte,
//   which is written 255; grey buffers use format "L008" and the Rec. 601 luma
//   of colour images.
// - rgbaPixelBytes draws with 8 bits a component and rows of exactly
//   4 x width bytes, whatever the image's own bits per component and bytes per
//   row, so that drawing stays inside the array; images it cannot draw (a
//   grey image, whose colour space has no premultiplied-last layout) give the
//   zero array.
// - imageFromRgbaBytes / imageFromGrayBytes refuse (none) a non-positive size
//   and an array shorter than width x height x bytes a pixel; only that many
//   bytes are read, and the image keeps its own copy.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <letterpad/platform/drawing/core_image.h>
#include <letterpad/platform/graphics/cg_image.h>
#include <letterpad/platform/graphics/cv_pixel_buffer.h>
#include <letterpad/platform/graphics/executor.h>
#include <letterpad/platform/graphics/ui_image.h>

namespace imaging {

// Size: the image's size in points, each side truncated toward zero.
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::UIImage& image);
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::UIImage& image, std::int64_t width,
                                               std::int64_t height);
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::CGImage& image);
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::CGImage& image, std::int64_t width,
                                               std::int64_t height);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::UIImage& image);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::UIImage& image, std::int64_t width,
                                               std::int64_t height);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::CGImage& image);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::CGImage& image, std::int64_t width,
                                               std::int64_t height);

// RGBA, alpha last and premultiplied, rows of 4 x width bytes, top row first.
std::optional<std::vector<std::uint8_t>> rgbaPixelBytes(const platform::UIImage& image);
std::vector<std::uint8_t> rgbaPixelBytes(const platform::CGImage& image);

std::optional<platform::UIImage> imageFromRgbaBytes(std::span<const std::uint8_t> bytes,
                                                    std::int64_t width, std::int64_t height,
                                                    double scale,
                                                    platform::UIImageOrientation orientation);
platform::CGImageRef imageFromRgbaBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                        std::int64_t height);
std::optional<platform::UIImage> imageFromGrayBytes(std::span<const std::uint8_t> bytes,
                                                    std::int64_t width, std::int64_t height,
                                                    double scale,
                                                    platform::UIImageOrientation orientation);
platform::CGImageRef imageFromGrayBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                        std::int64_t height);

// Parallel forms of the drawing conversions: the same results, with the
// drawing split by rows over the caller's executor (platform/graphics/
// executor.h); small images stay on the calling thread.
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::UIImage& image,
                                               platform::Executor& executor);
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::UIImage& image, std::int64_t width,
                                               std::int64_t height, platform::Executor& executor);
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::CGImage& image,
                                               platform::Executor& executor);
platform::CVPixelBufferRef makeArgbPixelBuffer(const platform::CGImage& image, std::int64_t width,
                                               std::int64_t height, platform::Executor& executor);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::UIImage& image,
                                               platform::Executor& executor);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::UIImage& image, std::int64_t width,
                                               std::int64_t height, platform::Executor& executor);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::CGImage& image,
                                               platform::Executor& executor);
platform::CVPixelBufferRef makeGrayPixelBuffer(const platform::CGImage& image, std::int64_t width,
                                               std::int64_t height, platform::Executor& executor);
std::optional<std::vector<std::uint8_t>> rgbaPixelBytes(const platform::UIImage& image,
                                                        platform::Executor& executor);
std::vector<std::uint8_t> rgbaPixelBytes(const platform::CGImage& image,
                                         platform::Executor& executor);

// The CGImage forms; imageFromPixelBuffer<platform::UIImage>(...) gives the
// UIImage forms (scale 1, orientation up). The two differ only in their result,
// so the result type picks the form.
template <typename Image = platform::CGImage>
auto imageFromPixelBuffer(platform::CVPixelBuffer& buffer);
template <typename Image = platform::CGImage>
auto imageFromPixelBuffer(platform::CVPixelBuffer& buffer, const platform::CIContext& context);

platform::CGImageRef cgImageFromPixelBuffer(platform::CVPixelBuffer& buffer);
platform::CGImageRef cgImageFromPixelBuffer(platform::CVPixelBuffer& buffer,
                                            const platform::CIContext& context);

template <typename Image>
auto imageFromPixelBuffer(platform::CVPixelBuffer& buffer) {
    if constexpr (std::is_same_v<Image, platform::UIImage>) {
        platform::CGImageRef cg = cgImageFromPixelBuffer(buffer);
        return cg ? std::optional<platform::UIImage>(platform::UIImage(std::move(cg)))
                  : std::nullopt;
    } else {
        static_assert(std::is_same_v<Image, platform::CGImage>);
        return cgImageFromPixelBuffer(buffer);
    }
}

template <typename Image>
auto imageFromPixelBuffer(platform::CVPixelBuffer& buffer, const platform::CIContext& context) {
    if constexpr (std::is_same_v<Image, platform::UIImage>) {
        platform::CGImageRef cg = cgImageFromPixelBuffer(buffer, context);
        return cg ? std::optional<platform::UIImage>(platform::UIImage(std::move(cg)))
                  : std::nullopt;
    } else {
        static_assert(std::is_same_v<Image, platform::CGImage>);
        return cgImageFromPixelBuffer(buffer, context);
    }
}

}  // namespace imaging
