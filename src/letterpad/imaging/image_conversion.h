#pragma once

// Conversion between UIImage, CGImage, pixel buffers and byte arrays. Failures
// are silent (no debug line) and come back as a library error
// (platform/error.h): kLibraryErrorInvalidArgument for a size or byte array
// outside the contract, kLibraryErrorUnsupported for an image or buffer that
// cannot be drawn or read (no bitmap, no colour space, a pixel format the
// converter does not handle), kLibraryErrorCreationFailed when a pixel buffer,
// context or image cannot be made, kLibraryErrorLockFailed, and
// kLibraryErrorOutOfMemory.
//
// Choices:
// - Pixel buffers made here carry only the CGImage and bitmap-context
//   compatibility attributes. ARGB buffers (format 32) skip their first byte,
//   which is written 255; grey buffers use format "L008" and the Rec. 601 luma
//   of colour images.
// - rgbaPixelBytes draws with 8 bits a component and rows of exactly
//   4 x width bytes, whatever the image's own bits per component and bytes per
//   row, so that drawing stays inside the array. An image it cannot draw
//   (without a colour space, or a grey image, whose colour space has no
//   premultiplied-last layout) is an error, never an all-zero array that
//   would read as a transparent black image.
// - imageFromRgbaBytes / imageFromGrayBytes refuse a non-positive size
//   and an array shorter than width x height x bytes a pixel; only that many
//   bytes are read, and the image keeps its own copy.

#include <cstdint>
#include <expected>
#include <span>
#include <type_traits>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/drawing/core_image.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/graphics/ui_image.h>

namespace letterpad::inline v1::imaging {

using PixelBufferResult = std::expected<platform::CVPixelBufferRef, platform::Error>;
using CGImageResult = std::expected<platform::CGImageRef, platform::Error>;
using UIImageResult = std::expected<platform::UIImage, platform::Error>;

// Size: the image's size in points, each side truncated toward zero.
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::UIImage& image);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::UIImage& image,
                                                    std::int64_t width, std::int64_t height);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::CGImage& image);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::CGImage& image,
                                                    std::int64_t width, std::int64_t height);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::UIImage& image);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::UIImage& image,
                                                    std::int64_t width, std::int64_t height);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::CGImage& image);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::CGImage& image,
                                                    std::int64_t width, std::int64_t height);

// RGBA, alpha last and premultiplied, rows of 4 x width bytes, top row first.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, platform::Error> rgbaPixelBytes(
    const platform::UIImage& image);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, platform::Error> rgbaPixelBytes(
    const platform::CGImage& image);

[[nodiscard]] UIImageResult imageFromRgbaBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height,
                                               double scale,
                                               platform::UIImageOrientation orientation);
[[nodiscard]] CGImageResult imageFromRgbaBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height);
[[nodiscard]] UIImageResult imageFromGrayBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height,
                                               double scale,
                                               platform::UIImageOrientation orientation);
[[nodiscard]] CGImageResult imageFromGrayBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height);

[[nodiscard]] CGImageResult cgImageFromPixelBuffer(const platform::CVPixelBuffer& buffer);
[[nodiscard]] CGImageResult cgImageFromPixelBuffer(const platform::CVPixelBuffer& buffer,
                                                   const platform::CIContext& context);

// Parallel forms of the drawing conversions: the same results, with the
// drawing split by rows over the caller's executor (platform/graphics/
// executor.h); small images stay on the calling thread.
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::UIImage& image,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::UIImage& image,
                                                    std::int64_t width, std::int64_t height,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::CGImage& image,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const platform::CGImage& image,
                                                    std::int64_t width, std::int64_t height,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::UIImage& image,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::UIImage& image,
                                                    std::int64_t width, std::int64_t height,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::CGImage& image,
                                                    platform::Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const platform::CGImage& image,
                                                    std::int64_t width, std::int64_t height,
                                                    platform::Executor& executor);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, platform::Error> rgbaPixelBytes(
    const platform::UIImage& image, platform::Executor& executor);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, platform::Error> rgbaPixelBytes(
    const platform::CGImage& image, platform::Executor& executor);

namespace detail {
inline UIImageResult toUIImage(CGImageResult image) {
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    return platform::UIImage(std::move(*image));
}
}  // namespace detail

// The CGImage forms are cgImageFromPixelBuffer; imageFromPixelBuffer<platform::UIImage>(...)
// gives the UIImage forms (scale 1, orientation up). The two differ only in
// their result, so the result type picks the form.
template <typename Image = platform::CGImage>
[[nodiscard]] auto imageFromPixelBuffer(const platform::CVPixelBuffer& buffer) {
    if constexpr (std::is_same_v<Image, platform::UIImage>) {
        return detail::toUIImage(cgImageFromPixelBuffer(buffer));
    } else {
        static_assert(std::is_same_v<Image, platform::CGImage>);
        return cgImageFromPixelBuffer(buffer);
    }
}

template <typename Image = platform::CGImage>
[[nodiscard]] auto imageFromPixelBuffer(const platform::CVPixelBuffer& buffer,
                                        const platform::CIContext& context) {
    if constexpr (std::is_same_v<Image, platform::UIImage>) {
        return detail::toUIImage(cgImageFromPixelBuffer(buffer, context));
    } else {
        static_assert(std::is_same_v<Image, platform::CGImage>);
        return cgImageFromPixelBuffer(buffer, context);
    }
}

}  // namespace letterpad::inline v1::imaging
