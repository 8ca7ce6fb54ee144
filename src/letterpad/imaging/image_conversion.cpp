/*
 * Converts between UIImage or CGImage, CoreVideo pixel buffers and raw byte arrays by drawing into
 * Core Graphics bitmap contexts. Every makeArgbPixelBuffer and makeGrayPixelBuffer overload goes
 * through argb or gray into drawIntoNewPixelBuffer, which creates and locks a buffer, wraps its
 * memory in a context, draws the source, then drops the context before unlocking. rgbaPixelBytes
 * draws into a newly allocated vector through rgbaBytes, while imageFromRgbaBytes and
 * imageFromGrayBytes go the other way, wrapping the caller's bytes in a context and snapshotting
 * it. Overloads taking an Executor pass it down as a non-null pointer so the drawing is split over
 * it; the others pass null.
 */
#include <letterpad/imaging/image_conversion.h>

#include <cmath>
#include <string>
#include <variant>

#include <letterpad/base/checked.h>
#include <letterpad/drawing/cg_drawing.h>
#include <letterpad/drawing/ui_graphics.h>
#include <letterpad/graphics/cg_context.h>

namespace letterpad::inline v1::imaging {

namespace {

using Source = std::variant<const UIImage*, const CGImage*>;

// Returns std::unexpected<Error>, which converts to any std::expected<T, Error>, so each failure
// path in this file can return it directly whatever its success type.
std::unexpected<Error> failure(LibraryErrorCode code, std::string message) {
    return std::unexpected(libraryError(code, std::move(message)));
}

// Sizes are in pixels and are not checked here: a zero, negative or huge size is left for
// CVPixelBuffer::create to refuse. On success the buffer comes back unlocked, holding the source
// stretched to width x height.
PixelBufferResult drawIntoNewPixelBuffer(Source source, std::int64_t width, std::int64_t height,
                                         OSType format, const CGColorSpaceRef& space,
                                         CGBitmapInfo info, Executor* executor) {
    // Both attributes are set so the buffer can back a bitmap context here and later be read as a
    // CGImage.
    AttributeDictionary attributes{
        {std::string(kCVPixelBufferCGImageCompatibilityKey), true},
        {std::string(kCVPixelBufferCGBitmapContextCompatibilityKey), true},
    };
    auto created = CVPixelBuffer::create(width, height, format, std::move(attributes));
    if (!created) {
        return failure(kLibraryErrorCreationFailed,
                       "could not create pixel buffer " + std::to_string(created.error()));
    }
    CVPixelBufferRef buffer = *created;
    // The base address is only valid for CPU writes while the buffer is locked, so nothing is
    // drawn if locking fails.
    if (buffer->lockBaseAddress(0) != kCVReturnSuccess) {
        return failure(kLibraryErrorLockFailed, "could not lock pixel buffer");
    }
    // Dimensions and bytesPerRow come from the buffer, not the request, because CoreVideo may pad
    // rows beyond 4 x width bytes.
    auto context = CGContext::createBitmap(buffer->baseAddress(), buffer->width(), buffer->height(),
                                           8, buffer->bytesPerRow(), space, info);
    if (!context) {
        // Unlocks before returning so a failed context does not leave the buffer locked.
        buffer->unlockBaseAddress(0);
        return failure(kLibraryErrorCreationFailed,
                       "could not create bitmap context: " + context.error().localizedDescription);
    }
    // The rect covers the whole buffer, so a source whose size differs from width x height is
    // scaled to fill it.
    const CGRect rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
    // UIKit drawing expects a top-left origin. The context is made current for UIKit and flipped:
    // with height 100, UIKit's y 0 is translated to context y 100, the top row. The CGImage
    // branches draw without the flip because Core Graphics draws images upright in its own
    // bottom-left space.
    if (const UIImage* const* ui = std::get_if<const UIImage*>(&source)) {
        UIGraphicsPushContext(*context);
        (*context)->translateCTM(0, static_cast<double>(height));
        (*context)->scaleCTM(1, -1);
        if (executor != nullptr) {
            drawInRect(**ui, rect, *executor);
        } else {
            drawInRect(**ui, rect);
        }
        // Restores whatever UIKit context was current before the push.
        UIGraphicsPopContext();
    } else if (executor != nullptr) {
        CGContextDrawImage(**context, rect, *std::get<const CGImage*>(source), *executor);
    } else {
        CGContextDrawImage(**context, rect, *std::get<const CGImage*>(source));
    }
    // The context is released before the unlock so it no longer refers to the buffer's memory once
    // the lock ends.
    context->reset();
    buffer->unlockBaseAddress(0);
    return buffer;
}

// Truncates toward zero: 99.9 gives 99, and -1.5 gives -1, which buffer creation then refuses. The
// bound sits below INT64_MAX (about 9.22e18) because casting a larger double is undefined. NaN
// also fails the comparison and becomes INT64_MAX.
std::int64_t truncated(double points) {
    // Sizes beyond any buffer are left for creation to refuse.
    if (!(points < 9.0e18)) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(std::trunc(points));
}

// 32ARGB with kCGImageAlphaNoneSkipFirst: the first byte of each pixel is not a real alpha
// channel, so the source's transparency is not kept.
PixelBufferResult argb(Source s, std::int64_t w, std::int64_t h, Executor* executor = nullptr) {
    return drawIntoNewPixelBuffer(s, w, h, kCVPixelFormatType_32ARGB,
                                  CGColorSpace::createDeviceRGB(), kCGImageAlphaNoneSkipFirst,
                                  executor);
}

// One 8-bit channel in device grey; a colour source is converted to grey by Core Graphics as it is
// drawn.
PixelBufferResult gray(Source s, std::int64_t w, std::int64_t h, Executor* executor = nullptr) {
    return drawIntoNewPixelBuffer(s, w, h, kCVPixelFormatType_OneComponent8,
                                  CGColorSpace::createDeviceGray(), kCGImageAlphaNone, executor);
}

// Draws with the image's own colour space at 8 bits a component, premultiplied alpha last. If that
// space has no such layout, context creation fails and an error is returned instead of an
// untouched array.
std::expected<std::vector<std::uint8_t>, Error> rgbaBytes(const CGImage& image,
                                                          Executor* executor) {
    const std::size_t width = image.width();
    const std::size_t height = image.height();
    if (!image.colorSpace()) {
        return failure(kLibraryErrorUnsupported, "image has no colour space");
    }
    // Guards width x height x 4 against overflow; a 100 x 50 image needs 20000 bytes, while an
    // overflowing product is reported as out of memory.
    const auto size = checkedProduct(width, height, std::size_t{4});
    if (!size) {
        return std::unexpected(outOfMemoryError());
    }
    auto bytes = allocateVector<std::uint8_t>(*size);
    // Returning the expected as is passes the allocation error through.
    if (!bytes) {
        return bytes;
    }
    auto context = CGContext::createBitmap(bytes->data(), width, height, 8, width * 4,
                                           image.colorSpace(), kCGImageAlphaPremultipliedLast);
    if (!context) {
        return failure(kLibraryErrorUnsupported,
                       "could not create bitmap context: " + context.error().localizedDescription);
    }
    const CGRect rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
    if (executor != nullptr) {
        CGContextDrawImage(**context, rect, image, *executor);
    } else {
        CGContextDrawImage(**context, rect, image);
    }
    return bytes;
}

// bytesPerPixel is 4 (premultiplied RGBA) or 1 (grey) from the callers below.
CGImageResult imageFromBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                             std::int64_t height, std::size_t bytesPerPixel) {
    if (width <= 0 || height <= 0) {
        return failure(kLibraryErrorInvalidArgument, "width and height must be positive");
    }
    // Both products are checked, and an overflow counts as too short. A 3 x 2 RGBA image needs 24
    // bytes; a longer array passes, but only its first 24 bytes are read.
    const auto rowBytes = checkedMul(static_cast<std::size_t>(width), bytesPerPixel);
    const auto needed =
        rowBytes ? checkedMul(*rowBytes, static_cast<std::size_t>(height)) : std::nullopt;
    if (!needed || bytes.size() < *needed) {
        return failure(kLibraryErrorInvalidArgument, "byte array shorter than width x height x " +
                                                         std::to_string(bytesPerPixel) + " bytes");
    }
    // Four bytes a pixel are taken as premultiplied RGBA in device RGB; one byte as device grey
    // with no alpha.
    const bool rgba = bytesPerPixel == 4;
    // The context only reads the caller's bytes: it is snapshotted, never drawn into.
    auto context = CGContext::createBitmap(
        const_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(width),
        static_cast<std::size_t>(height), 8, *rowBytes,
        rgba ? CGColorSpace::createDeviceRGB() : CGColorSpace::createDeviceGray(),
        rgba ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNone);
    if (!context) {
        return failure(kLibraryErrorCreationFailed,
                       "could not create bitmap context: " + context.error().localizedDescription);
    }
    // The image is a snapshot of the context; a null result is reported as out of memory.
    if (CGImageRef image = CGBitmapContextCreateImage(**context)) {
        return image;
    }
    return std::unexpected(outOfMemoryError());
}

// Passes an error through unchanged; otherwise attaches the scale and orientation that the UIImage
// forms accept.
UIImageResult wrap(CGImageResult image, double scale, UIImageOrientation orientation) {
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    return UIImage(std::move(*image), scale, orientation);
}

}  // namespace

// The UIImage's point size, truncated, becomes the buffer's pixel size, and the image is drawn to
// fill it.
PixelBufferResult makeArgbPixelBuffer(const UIImage& image) {
    const CGSize size = image.size();
    return argb(&image, truncated(size.width), truncated(size.height));
}
PixelBufferResult makeArgbPixelBuffer(const UIImage& image, std::int64_t width,
                                      std::int64_t height) {
    return argb(&image, width, height);
}
// CGImage forms take the pixel dimensions, converted from size_t to int64.
PixelBufferResult makeArgbPixelBuffer(const CGImage& image) {
    return argb(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()));
}
PixelBufferResult makeArgbPixelBuffer(const CGImage& image, std::int64_t width,
                                      std::int64_t height) {
    return argb(&image, width, height);
}
PixelBufferResult makeGrayPixelBuffer(const UIImage& image) {
    const CGSize size = image.size();
    return gray(&image, truncated(size.width), truncated(size.height));
}
PixelBufferResult makeGrayPixelBuffer(const UIImage& image, std::int64_t width,
                                      std::int64_t height) {
    return gray(&image, width, height);
}
PixelBufferResult makeGrayPixelBuffer(const CGImage& image) {
    return gray(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()));
}
PixelBufferResult makeGrayPixelBuffer(const CGImage& image, std::int64_t width,
                                      std::int64_t height) {
    return gray(&image, width, height);
}

// A UIImage without a CGImage is refused before any drawing or allocation.
std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const UIImage& image) {
    if (!image.cgImage()) {
        return failure(kLibraryErrorUnsupported, "image has no bitmap");
    }
    return rgbaPixelBytes(*image.cgImage());
}

std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const CGImage& image) {
    return rgbaBytes(image, nullptr);
}

UIImageResult imageFromRgbaBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                 std::int64_t height, double scale,
                                 UIImageOrientation orientation) {
    return wrap(imageFromBytes(bytes, width, height, 4), scale, orientation);
}
CGImageResult imageFromRgbaBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                 std::int64_t height) {
    return imageFromBytes(bytes, width, height, 4);
}
UIImageResult imageFromGrayBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                 std::int64_t height, double scale,
                                 UIImageOrientation orientation) {
    return wrap(imageFromBytes(bytes, width, height, 1), scale, orientation);
}
CGImageResult imageFromGrayBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                 std::int64_t height) {
    return imageFromBytes(bytes, width, height, 1);
}

// Any nonzero status fails: kVTPixelTransferNotSupportedErr maps to unsupported, every other
// status to creation failed, with the status number in the message.
CGImageResult cgImageFromPixelBuffer(const CVPixelBuffer& buffer) {
    CGImageRef image;
    if (const OSStatus status = VTCreateCGImageFromCVPixelBuffer(buffer, nullptr, &image);
        status != 0) {
        return failure(status == kVTPixelTransferNotSupportedErr ? kLibraryErrorUnsupported
                                                                 : kLibraryErrorCreationFailed,
                       "could not convert pixel buffer to image " + std::to_string(status));
    }
    return image;
}

// Renders the buffer's full pixel extent through the caller's CIContext; a null result is reported
// as unsupported.
CGImageResult cgImageFromPixelBuffer(const CVPixelBuffer& buffer, const CIContext& context) {
    const CIImage image(buffer);
    if (CGImageRef made = context.createCGImage(
            image,
            CGRect{{0, 0},
                   {static_cast<double>(buffer.width()), static_cast<double>(buffer.height())}})) {
        return made;
    }
    return failure(kLibraryErrorUnsupported, "could not render pixel buffer to image");
}

// Same size rules as the serial overloads above, with the executor passed down as a pointer.
PixelBufferResult makeArgbPixelBuffer(const UIImage& image, Executor& executor) {
    const CGSize size = image.size();
    return argb(&image, truncated(size.width), truncated(size.height), &executor);
}
PixelBufferResult makeArgbPixelBuffer(const UIImage& image, std::int64_t width, std::int64_t height,
                                      Executor& executor) {
    return argb(&image, width, height, &executor);
}
PixelBufferResult makeArgbPixelBuffer(const CGImage& image, Executor& executor) {
    return argb(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()), &executor);
}
PixelBufferResult makeArgbPixelBuffer(const CGImage& image, std::int64_t width, std::int64_t height,
                                      Executor& executor) {
    return argb(&image, width, height, &executor);
}
PixelBufferResult makeGrayPixelBuffer(const UIImage& image, Executor& executor) {
    const CGSize size = image.size();
    return gray(&image, truncated(size.width), truncated(size.height), &executor);
}
PixelBufferResult makeGrayPixelBuffer(const UIImage& image, std::int64_t width, std::int64_t height,
                                      Executor& executor) {
    return gray(&image, width, height, &executor);
}
PixelBufferResult makeGrayPixelBuffer(const CGImage& image, Executor& executor) {
    return gray(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()), &executor);
}
PixelBufferResult makeGrayPixelBuffer(const CGImage& image, std::int64_t width, std::int64_t height,
                                      Executor& executor) {
    return gray(&image, width, height, &executor);
}

// Same bitmap check as the serial form, then draws over the executor.
std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const UIImage& image,
                                                               Executor& executor) {
    if (!image.cgImage()) {
        return failure(kLibraryErrorUnsupported, "image has no bitmap");
    }
    return rgbaBytes(*image.cgImage(), &executor);
}

std::expected<std::vector<std::uint8_t>, Error> rgbaPixelBytes(const CGImage& image,
                                                               Executor& executor) {
    return rgbaBytes(image, &executor);
}

}  // namespace letterpad::inline v1::imaging
