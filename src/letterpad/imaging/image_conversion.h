#pragma once

// Conversion between UIImage, CGImage, pixel buffers and byte arrays. Failures
// are silent (no debug line) and come back as a library error
// (base/error.h): kLibraryErrorInvalidArgument for a size or byte array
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

using PixelBufferResult = std::expected<CVPixelBufferRef, Error>;
using CGImageResult = std::expected<CGImageRef, Error>;
using UIImageResult = std::expected<UIImage, Error>;

// Size: the image's size in points, each side truncated toward zero.
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const UIImage& image);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const UIImage& image, std::int64_t width,
                                                    std::int64_t height);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const CGImage& image);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const CGImage& image, std::int64_t width,
                                                    std::int64_t height);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const UIImage& image);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const UIImage& image, std::int64_t width,
                                                    std::int64_t height);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const CGImage& image);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const CGImage& image, std::int64_t width,
                                                    std::int64_t height);

// RGBA, alpha last and premultiplied, rows of 4 x width bytes, top row first.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const UIImage& image);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const CGImage& image);

[[nodiscard]] UIImageResult imageFromRgbaBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height,
                                               double scale, UIImageOrientation orientation);
[[nodiscard]] CGImageResult imageFromRgbaBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height);
[[nodiscard]] UIImageResult imageFromGrayBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height,
                                               double scale, UIImageOrientation orientation);
[[nodiscard]] CGImageResult imageFromGrayBytes(std::span<const std::uint8_t> bytes,
                                               std::int64_t width, std::int64_t height);

[[nodiscard]] CGImageResult cgImageFromPixelBuffer(const CVPixelBuffer& buffer);
[[nodiscard]] CGImageResult cgImageFromPixelBuffer(const CVPixelBuffer& buffer,
                                                   const CIContext& context);

// Parallel forms of the drawing conversions: the same results, with the
// drawing split by rows over the caller's executor (graphics/executor.h);
// small images stay on the calling thread.
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const UIImage& image, Executor& executor);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const UIImage& image, std::int64_t width,
                                                    std::int64_t height, Executor& executor);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const CGImage& image, Executor& executor);
[[nodiscard]] PixelBufferResult makeArgbPixelBuffer(const CGImage& image, std::int64_t width,
                                                    std::int64_t height, Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const UIImage& image, Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const UIImage& image, std::int64_t width,
                                                    std::int64_t height, Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const CGImage& image, Executor& executor);
[[nodiscard]] PixelBufferResult makeGrayPixelBuffer(const CGImage& image, std::int64_t width,
                                                    std::int64_t height, Executor& executor);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const UIImage& image,
                                                                             Executor& executor);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const CGImage& image,
                                                                             Executor& executor);

namespace detail {
inline UIImageResult toUIImage(CGImageResult image) {
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    return UIImage(std::move(*image));
}
}  // namespace detail

// The CGImage forms are cgImageFromPixelBuffer; imageFromPixelBuffer<UIImage>(...)
// gives the UIImage forms (scale 1, orientation up). The two differ only in
// their result, so the result type picks the form.
template <typename Image = CGImage>
[[nodiscard]] auto imageFromPixelBuffer(const CVPixelBuffer& buffer) {
    if constexpr (std::is_same_v<Image, UIImage>) {
        return detail::toUIImage(cgImageFromPixelBuffer(buffer));
    } else {
        static_assert(std::is_same_v<Image, CGImage>);
        return cgImageFromPixelBuffer(buffer);
    }
}

template <typename Image = CGImage>
[[nodiscard]] auto imageFromPixelBuffer(const CVPixelBuffer& buffer, const CIContext& context) {
    if constexpr (std::is_same_v<Image, UIImage>) {
        return detail::toUIImage(cgImageFromPixelBuffer(buffer, context));
    } else {
        static_assert(std::is_same_v<Image, CGImage>);
        return cgImageFromPixelBuffer(buffer, context);
    }
}

}  // namespace letterpad::inline v1::imaging
