/*
 * Scales, crops and rotates 32-bit pixel buffers. Every public function is a thin wrapper that
 * passes either nullptr or its executor's address into four internal routines. scaleRegion and
 * rotate fill an existing destination. makeScaledRegion and makeRotated first create a buffer
 * through makeLike and then fill it with those same routines. Filling always goes through
 * withLockedPair, which locks both buffers and checks their addresses and pixel size. The body
 * then runs its own argument checks before calling the vImage routine, and checkCode maps that
 * routine's status to an Error. renderScaledInto stands apart: it renders through a Core Image
 * context with no lock and no check.
 */
#include <letterpad/imaging/pixel_buffer_transforms.h>

#include <string>

#include <letterpad/base/diagnostics.h>
#include <letterpad/drawing/core_image.h>
#include <letterpad/drawing/cv_buffer.h>
#include <letterpad/drawing/vimage.h>
#include <letterpad/multiarray/make_pixel_buffer.h>

namespace letterpad::inline v1::imaging {

using Filled = std::expected<void, Error>;
using Made = std::expected<CVPixelBufferRef, Error>;

namespace {

constexpr CVPixelBufferLockFlags kReadOnly = kCVPixelBufferLock_ReadOnly;
// Locking for writing passes no flags, hence 0.
constexpr CVPixelBufferLockFlags kReadWrite = 0;

// Planar buffers and any pixel size other than four bytes are refused, because both routines below
// read and write ARGB8888 rows.
bool hasFourBytePixels(const CVPixelBuffer& b) {
    return !b.isPlanar() && b.formatDescription().planes[0].bytesPerPixel == 4;
}

// Runs `body` with the source locked read-only and the destination locked for
// writing, both base addresses present; unlocks destination, then source.
template <typename Body>
Filled withLockedPair(const CVPixelBuffer& source, CVPixelBuffer& destination, Body&& body) {
    // The source is locked first. If the destination then fails to lock, the source is unlocked
    // before returning, so no lock is left held.
    if (source.lockBaseAddress(kReadOnly) != kCVReturnSuccess) {
        return letterpad::reportFailure(kLibraryErrorLockFailed,
                                        "Error: could not lock source pixel buffer");
    }
    if (destination.lockBaseAddress(kReadWrite) != kCVReturnSuccess) {
        source.unlockBaseAddress(kReadOnly);
        return letterpad::reportFailure(kLibraryErrorLockFailed,
                                        "Error: could not lock destination pixel buffer");
    }
    // The result is kept rather than returned at once, so that both unlocks below run on every
    // path, including a failing body.
    Filled result;
    if (source.baseAddress() == nullptr || destination.baseAddress() == nullptr) {
        result = letterpad::reportFailure(kLibraryErrorNoBaseAddress,
                                          "Error: could not get pixel buffer base address");
    } else if (!hasFourBytePixels(source) || !hasFourBytePixels(destination)) {
        result = letterpad::reportFailure(kLibraryErrorUnsupported,
                                          "Error: pixel buffer is not 32 bits a pixel");
    } else {
        // The body runs only with both base addresses present and both buffers at four bytes a
        // pixel.
        result = body();
    }
    // Unlocking goes in the reverse order of locking, with the same flags each buffer was locked
    // with.
    destination.unlockBaseAddress(kReadWrite);
    source.unlockBaseAddress(kReadOnly);
    return result;
}

// A routine's refusal as an error of its kind; the diagnostic line keeps
// the code. The callers check what they can first and say it better.
Filled checkCode(vImage_Error code) {
    // The diagnostic line is built before the switch so that every failure carries the routine's
    // numeric code.
    const std::string line = "Error: " + std::to_string(code);
    switch (code) {
        case letterpad::kvImageNoError:
            return {};
        case letterpad::kvImageInvalidParameter:
        case letterpad::kvImageRoiLargerThanInputBuffer:
        case letterpad::kvImageBufferSizeMismatch:
        case letterpad::kvImageNullPointerArgument:
            return letterpad::reportFailure(kLibraryErrorInvalidArgument, line,
                                            "The pixel routine refused its arguments.");
        // An allocation failure becomes out of memory rather than invalid argument.
        case letterpad::kvImageMemoryAllocationError:
            return letterpad::reportFailure(kLibraryErrorOutOfMemory, line,
                                            "The pixel routine could not get the memory it needs.");
        // Any code not listed above, including unknown ones, becomes kLibraryErrorKernelFailed.
        default:
            return letterpad::reportFailure(kLibraryErrorKernelFailed, line,
                                            "The pixel routine failed.");
    }
}

// Tests position + length <= limit without ever adding them. Position is checked against the limit
// first, then length against what remains. For example, position 10, length 5 and limit 12 gives 5
// against 2, which is refused. Negative values are refused before the casts, which would otherwise
// turn them into huge unsigned numbers.
bool fitsWithin(std::int64_t position, std::int64_t length, std::size_t limit) {
    return position >= 0 && length >= 0 && static_cast<std::uint64_t>(position) <= limit &&
           static_cast<std::uint64_t>(length) <= limit - static_cast<std::uint64_t>(position);
}

// A new buffer in the source's format carrying its attachments, filled by
// `fill`; the fill's error when it fails.
template <typename Fill>
Made makeLike(const CVPixelBuffer& source, std::int64_t width, std::int64_t height, Fill&& fill) {
    // A failure to make the buffer is returned as it is, and then nothing is propagated or filled.
    auto made = multiarray::makePixelBuffer(width, height, source.pixelFormatType());
    if (!made) {
        return made;
    }
    // The attachments are copied before filling, so they are present on the buffer that is
    // returned.
    CVBufferPropagateAttachments(source, **made);
    if (auto filled = fill(**made); !filled) {
        return std::unexpected(std::move(filled.error()));
    }
    return made;
}

// The filling and creating forms, on the calling thread when executor is
// null.
Filled scaleRegion(const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX,
                   std::int64_t cropY, std::int64_t cropWidth, std::int64_t cropHeight,
                   std::int64_t scaleWidth, std::int64_t scaleHeight, Executor* executor) {
    return withLockedPair(source, destination, [&]() -> Filled {
        // Every check sits inside the body, after the locks are taken, so a refusal still unlocks
        // both buffers.
        if (!fitsWithin(cropX, cropWidth, source.width()) ||
            !fitsWithin(cropY, cropHeight, source.height())) {
            return letterpad::reportFailure(
                kLibraryErrorInvalidArgument,
                "Error: crop rectangle outside the source pixel buffer");
        }
        // Zero sizes pass fitsWithin, so they are caught here. When a crop side and a scale side
        // are both 0, the message names the crop.
        if (cropWidth == 0 || cropHeight == 0 || scaleWidth == 0 || scaleHeight == 0) {
            const bool crop = cropWidth == 0 || cropHeight == 0;
            return letterpad::reportFailure(
                kLibraryErrorInvalidArgument,
                "Error: " + std::to_string(letterpad::kvImageInvalidParameter),
                crop ? "The crop rectangle " + std::to_string(cropWidth) + " x " +
                           std::to_string(cropHeight) + " has no pixels."
                     : "The scale size " + std::to_string(scaleWidth) + " x " +
                           std::to_string(scaleHeight) + " has no pixels.");
        }
        // The width is checked against bytes per row divided by 4, not against the destination's
        // width. With 448 bytes per row, any scaleWidth up to 112 passes.
        if (!fitsWithin(0, scaleWidth, destination.bytesPerRow() / 4) ||
            !fitsWithin(0, scaleHeight, destination.height())) {
            return letterpad::reportFailure(
                kLibraryErrorInvalidArgument,
                "Error: scale size does not fit the destination pixel buffer");
        }
        // The crop is read in place through the source's own row stride.
        const std::size_t stride = source.bytesPerRow();
        // The source view starts at the crop's first pixel and keeps the source's stride, so each
        // row skips the pixels outside the crop. A crop at (3, 2) with a stride of 400 starts 2 x
        // 400 + 3 x 4 = 812 bytes in.
        const vImage_Buffer from{source.baseAddress() + static_cast<std::size_t>(cropY) * stride +
                                     static_cast<std::size_t>(cropX) * 4,
                                 static_cast<std::size_t>(cropHeight),
                                 static_cast<std::size_t>(cropWidth), stride};
        // Only the top-left scaleWidth x scaleHeight pixels are described, so the rest of the
        // destination is left untouched.
        const vImage_Buffer to{destination.baseAddress(), static_cast<std::size_t>(scaleHeight),
                               static_cast<std::size_t>(scaleWidth), destination.bytesPerRow()};
        // The executor picks the parallel overload; either way there is no temporary buffer and no
        // flags are passed.
        return checkCode(
            executor != nullptr
                ? letterpad::vImageScale_ARGB8888(&from, &to, nullptr, letterpad::kvImageNoFlags,
                                                  *executor)
                : letterpad::vImageScale_ARGB8888(&from, &to, nullptr, letterpad::kvImageNoFlags));
    });
}

Filled rotate(const CVPixelBuffer& source, CVPixelBuffer& destination, std::uint8_t quarterTurns,
              Executor* executor) {
    return withLockedPair(source, destination, [&]() -> Filled {
        // The type is unsigned, so only values above 3 need refusing.
        if (quarterTurns > 3) {
            return letterpad::reportFailure(
                kLibraryErrorInvalidArgument,
                "Error: " + std::to_string(letterpad::kvImageInvalidParameter),
                "Quarter turns must be 0, 1, 2 or 3, not " + std::to_string(quarterTurns) + ".");
        }
        // Both views cover the whole buffers. Destination pixels that the turned source does not
        // cover get the all-zero background pixel.
        const vImage_Buffer from{source.baseAddress(), source.height(), source.width(),
                                 source.bytesPerRow()};
        const vImage_Buffer to{destination.baseAddress(), destination.height(), destination.width(),
                               destination.bytesPerRow()};
        const Pixel_8888 background = {0, 0, 0, 0};
        return checkCode(
            executor != nullptr
                ? letterpad::vImageRotate90_ARGB8888(&from, &to, quarterTurns, background,
                                                     letterpad::kvImageNoFlags, *executor)
                : letterpad::vImageRotate90_ARGB8888(&from, &to, quarterTurns, background,
                                                     letterpad::kvImageNoFlags));
    });
}

Made makeScaledRegion(const CVPixelBuffer& source, std::int64_t cropX, std::int64_t cropY,
                      std::int64_t cropWidth, std::int64_t cropHeight, std::int64_t scaleWidth,
                      std::int64_t scaleHeight, Executor* executor) {
    // The new buffer is exactly scaleWidth x scaleHeight, so the fit check at the destination
    // depends on the bytes per row that buffer was given.
    return makeLike(source, scaleWidth, scaleHeight, [&](CVPixelBuffer& made) {
        return scaleRegion(source, made, cropX, cropY, cropWidth, cropHeight, scaleWidth,
                           scaleHeight, executor);
    });
}

Made makeRotated(const CVPixelBuffer& source, std::uint8_t quarterTurns, Executor* executor) {
    const auto w = static_cast<std::int64_t>(source.width());
    const auto h = static_cast<std::int64_t>(source.height());
    const bool odd = (quarterTurns & 1) != 0;
    // Odd turns swap the sides: a 640 x 480 source turned once gets a 480 x 640 buffer, while two
    // turns keep 640 x 480.
    return makeLike(source, odd ? h : w, odd ? w : h, [&](CVPixelBuffer& made) {
        return rotate(source, made, quarterTurns, executor);
    });
}

// Converts to the signed type of the crop arguments, for the whole-source forms.
std::int64_t widthOf(const CVPixelBuffer& b) {
    return static_cast<std::int64_t>(b.width());
}

std::int64_t heightOf(const CVPixelBuffer& b) {
    return static_cast<std::int64_t>(b.height());
}

}  // namespace

Filled scaleRegionInto(const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX,
                       std::int64_t cropY, std::int64_t cropWidth, std::int64_t cropHeight,
                       std::int64_t scaleWidth, std::int64_t scaleHeight) {
    return scaleRegion(source, destination, cropX, cropY, cropWidth, cropHeight, scaleWidth,
                       scaleHeight, nullptr);
}

Made makeScaledRegionBuffer(const CVPixelBuffer& source, std::int64_t cropX, std::int64_t cropY,
                            std::int64_t cropWidth, std::int64_t cropHeight,
                            std::int64_t scaleWidth, std::int64_t scaleHeight) {
    return makeScaledRegion(source, cropX, cropY, cropWidth, cropHeight, scaleWidth, scaleHeight,
                            nullptr);
}

Filled scaleInto(const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t width,
                 std::int64_t height) {
    // Scales the whole source by passing the crop (0, 0, source width, source height).
    return scaleRegion(source, destination, 0, 0, widthOf(source), heightOf(source), width, height,
                       nullptr);
}

Made makeScaledBuffer(const CVPixelBuffer& source, std::int64_t width, std::int64_t height) {
    return makeScaledRegion(source, 0, 0, widthOf(source), heightOf(source), width, height,
                            nullptr);
}

void renderScaledInto(const CVPixelBuffer& source, std::int64_t width, std::int64_t height,
                      CVPixelBuffer& output, const CIContext& context) {
    const CIImage image(source);
    // The factors are output size over source size, so a 200-wide source scaled to width 50 gives
    // 0.25.
    const double sx = static_cast<double>(width) / static_cast<double>(source.width());
    const double sy = static_cast<double>(height) / static_cast<double>(source.height());
    context.render(image.imageByApplyingTransform(CGAffineTransform::makeScale(sx, sy)), output);
}

Filled rotateInto(const CVPixelBuffer& source, CVPixelBuffer& destination,
                  std::uint8_t quarterTurns) {
    return rotate(source, destination, quarterTurns, nullptr);
}

Made makeRotatedBuffer(const CVPixelBuffer& source, std::uint8_t quarterTurns) {
    return makeRotated(source, quarterTurns, nullptr);
}

// The executor forms take the same path as the ones above, passing the executor's address in place
// of nullptr.
Filled scaleRegionInto(const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX,
                       std::int64_t cropY, std::int64_t cropWidth, std::int64_t cropHeight,
                       std::int64_t scaleWidth, std::int64_t scaleHeight, Executor& executor) {
    return scaleRegion(source, destination, cropX, cropY, cropWidth, cropHeight, scaleWidth,
                       scaleHeight, &executor);
}

Made makeScaledRegionBuffer(const CVPixelBuffer& source, std::int64_t cropX, std::int64_t cropY,
                            std::int64_t cropWidth, std::int64_t cropHeight,
                            std::int64_t scaleWidth, std::int64_t scaleHeight, Executor& executor) {
    return makeScaledRegion(source, cropX, cropY, cropWidth, cropHeight, scaleWidth, scaleHeight,
                            &executor);
}

Filled scaleInto(const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t width,
                 std::int64_t height, Executor& executor) {
    return scaleRegion(source, destination, 0, 0, widthOf(source), heightOf(source), width, height,
                       &executor);
}

Made makeScaledBuffer(const CVPixelBuffer& source, std::int64_t width, std::int64_t height,
                      Executor& executor) {
    return makeScaledRegion(source, 0, 0, widthOf(source), heightOf(source), width, height,
                            &executor);
}

Filled rotateInto(const CVPixelBuffer& source, CVPixelBuffer& destination,
                  std::uint8_t quarterTurns, Executor& executor) {
    return rotate(source, destination, quarterTurns, &executor);
}

Made makeRotatedBuffer(const CVPixelBuffer& source, std::uint8_t quarterTurns, Executor& executor) {
    return makeRotated(source, quarterTurns, &executor);
}

}  // namespace letterpad::inline v1::imaging
