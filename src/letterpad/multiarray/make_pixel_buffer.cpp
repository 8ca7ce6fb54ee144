/*
 * Creates pixel buffers with one fixed attribute set and deep-copies existing buffers.
 * makePixelBuffer and its BGRA form let the platform allocate the buffer, and creationFailure
 * turns a failing status into a library error. makePixelBufferOverNewMemory allocates the bytes
 * itself and gives them to the buffer with a release callback that frees them. copiedPixelBuffer
 * locks the source read-only, creates a buffer of the same size and format, locks it and copies
 * every plane row by row. On every return path, success or failure, it unlocks whatever it locked.
 * metalCompatibleCopy is that copy with the standard attributes.
 */
#include <letterpad/multiarray/make_pixel_buffer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <letterpad/base/checked.h>
#include <letterpad/base/diagnostics.h>

namespace letterpad::inline v1::multiarray {

using PixelBufferResult = std::expected<CVPixelBufferRef, Error>;

AttributeDictionary standardPixelBufferAttributes() {
    // An attribute value can itself be a dictionary; these three keys end up nested under the
    // IOSurface properties key below.
    AttributeDictionary surface{
        {std::string(kCVPixelBufferIOSurfaceOpenGLESTextureCompatibilityKey), true},
        {std::string(kCVPixelBufferIOSurfaceOpenGLESFBOCompatibilityKey), true},
        {std::string(kCVPixelBufferIOSurfaceCoreAnimationCompatibilityKey), true},
    };
    return AttributeDictionary{
        {std::string(kCVPixelBufferMetalCompatibilityKey), true},
        {std::string(kCVPixelBufferOpenGLCompatibilityKey), true},
        {std::string(kCVPixelBufferIOSurfacePropertiesKey), std::move(surface)},
    };
}

namespace {

// The status of a failed creation as the error a caller can act on; the
// diagnostic line keeps the status.
std::unexpected<Error> creationFailure(CVReturn status, std::int64_t width, std::int64_t height) {
    // The line keeps the raw status number, and the message gives the size. For example, an
    // allocation failure on 100000 x 100000 gives "A pixel buffer of 100000 x 100000 does not fit
    // in memory."
    const std::string line = "Error: could not create pixel buffer " + std::to_string(status);
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // Picks the library error kind from the status: InvalidSize and AllocationFailed both map to
    // OutOfMemory, and any status not listed maps to CreationFailed.
    switch (status) {
        case kCVReturnInvalidArgument:
            return letterpad::reportFailure(
                kLibraryErrorInvalidArgument, line,
                "A pixel buffer of " + size + " has no pixels; both sides must be at least 1.");
        case kCVReturnInvalidSize:
        case kCVReturnAllocationFailed:
            return letterpad::reportFailure(
                kLibraryErrorOutOfMemory, line,
                "A pixel buffer of " + size + " does not fit in memory.");
        case kCVReturnInvalidPixelFormat:
            return letterpad::reportFailure(kLibraryErrorUnsupported, line,
                                            "The pixel format is not one a pixel buffer can have.");
        case kCVReturnInvalidPixelBufferAttributes:
            return letterpad::reportFailure(kLibraryErrorInvalidArgument, line,
                                            "The pixel buffer attributes are not valid.");
        default:
            return letterpad::reportFailure(kLibraryErrorCreationFailed, line,
                                            "The pixel buffer could not be created.");
    }
}

}  // namespace

PixelBufferResult makePixelBuffer(std::int64_t width, std::int64_t height, OSType pixelFormat) {
    auto buffer =
        CVPixelBuffer::create(width, height, pixelFormat, standardPixelBufferAttributes());
    if (!buffer) {
        // The error of a failed creation is the platform's status, and it is passed through
        // unchanged to choose the kind.
        return creationFailure(buffer.error(), width, height);
    }
    return *buffer;
}

PixelBufferResult makeBgraPixelBuffer(std::int64_t width, std::int64_t height) {
    return makePixelBuffer(width, height, kCVPixelFormatType_32BGRA);
}

PixelBufferResult makePixelBufferOverNewMemory(std::int64_t width, std::int64_t height,
                                               OSType pixelFormat) {
    // Sizes the creation would refuse anyway are not allocated.
    if (width <= 0 || height <= 0) {
        return letterpad::reportFailure(
            kLibraryErrorInvalidArgument, "Error: could not create new pixel buffer",
            "A pixel buffer of " + std::to_string(width) + " x " + std::to_string(height) +
                " has no pixels; both sides must be at least 1.");
    }
    // A row is width x 4 bytes whatever the format, and each product is checked, so an overflow
    // gives nullopt. For example, 1920 x 1080 gives 7680 bytes a row and 8294400 bytes in all.
    const auto bytesPerRow = letterpad::checkedMul(static_cast<std::size_t>(width), std::size_t{4});
    const auto size = bytesPerRow
                          ? letterpad::checkedMul(*bytesPerRow, static_cast<std::size_t>(height))
                          : std::nullopt;
    // The cap is 1 << 34 bytes. For example, 70000 x 70000 needs 280000 x 70000 = 19600000000
    // bytes, which is over 17179869184, so it is refused before any allocation.
    if (!size || *size > (std::size_t{1} << 34)) {
        return letterpad::reportFailure(kLibraryErrorOutOfMemory, "Error: out of memory",
                                        "A pixel buffer of " + std::to_string(width) + " x " +
                                            std::to_string(height) + " does not fit in memory.");
    }
    // The memory is not zeroed, so the pixels are undefined until written.
    auto memory = letterpad::allocateBytes(*size, /*zeroed=*/false);
    if (!memory) {
        return letterpad::reportFailure(kLibraryErrorOutOfMemory, "Error: out of memory");
    }
    // The callback frees the block when the buffer releases its memory.
    auto buffer = CVPixelBuffer::createWithBytes(width, height, pixelFormat, *memory, *bytesPerRow,
                                                 [](void* base) {
                                                     if (base != nullptr) {
                                                         std::free(base);
                                                     }
                                                 });
    if (!buffer) {
        // No buffer was returned to own the block, so it is freed here before the error.
        std::free(*memory);
        return letterpad::reportFailure(kLibraryErrorCreationFailed,
                                        "Error: could not create new pixel buffer");
    }
    return *buffer;
}

PixelBufferResult copiedPixelBuffer(const CVPixelBuffer& source,
                                    const AttributeDictionary& attributes) {
    constexpr auto kReadOnly = kCVPixelBufferLock_ReadOnly;
    // The source stays locked until one of the returns below, and each of those returns unlocks
    // it.
    if (source.lockBaseAddress(kReadOnly) != kCVReturnSuccess) {
        return std::unexpected(
            letterpad::libraryError(kLibraryErrorLockFailed, "could not lock source pixel buffer"));
    }
    // Propagated attachments go in first and the caller's attributes are then assigned over them,
    // so on a duplicate key the caller's entry wins.
    AttributeDictionary combined = source.attachments(kCVAttachmentMode_ShouldPropagate);
    for (const auto& [key, value] : attributes) {
        combined.insert_or_assign(key, value);
    }
    auto created = CVPixelBuffer::create(static_cast<std::int64_t>(source.width()),
                                         static_cast<std::int64_t>(source.height()),
                                         source.pixelFormatType(), std::move(combined));
    // A success holding a null reference also counts as failure. It has no status of its own, so
    // the generic kCVReturnError number is reported.
    if (!created || !*created) {
        source.unlockBaseAddress(kReadOnly);
        return std::unexpected(letterpad::libraryError(
            kLibraryErrorCreationFailed,
            "could not create pixel buffer " +
                std::to_string(created ? kCVReturnError : created.error())));
    }
    CVPixelBufferRef destination = *created;
    if (destination->lockBaseAddress(0) != kCVReturnSuccess) {
        // Resetting drops the new buffer before the error returns, and the source is unlocked as
        // well.
        destination.reset();
        source.unlockBaseAddress(kReadOnly);
        return std::unexpected(letterpad::libraryError(kLibraryErrorLockFailed,
                                                       "could not lock destination pixel buffer"));
    }
    // A buffer reporting 0 planes is still visited once as plane 0. A plane whose base address is
    // null on either side is skipped.
    const std::size_t planes = std::max<std::size_t>(source.planeCount(), 1);
    for (std::size_t plane = 0; plane < planes; ++plane) {
        const auto* from = source.baseAddressOfPlane(plane);
        auto* to = destination->baseAddressOfPlane(plane);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        const std::size_t fromStride = source.bytesPerRowOfPlane(plane);
        const std::size_t toStride = destination->bytesPerRowOfPlane(plane);
        // Row strides can differ through padding, so only the shorter length is copied. For
        // example, strides of 7680 and 7744 copy 7680 bytes a row.
        const std::size_t length = std::min(fromStride, toStride);
        // Same size and format, so the destination has at least as many rows.
        const std::size_t rows =
            std::min(source.heightOfPlane(plane), destination->heightOfPlane(plane));
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(to + r * toStride, from + r * fromStride, length);
        }
    }
    // Both locks are released before the new buffer is returned.
    destination->unlockBaseAddress(0);
    source.unlockBaseAddress(kReadOnly);
    return destination;
}

PixelBufferResult metalCompatibleCopy(const CVPixelBuffer& source) {
    // The source's propagated attachments are kept, but the standard attributes override any of
    // them that share a key.
    return copiedPixelBuffer(source, standardPixelBufferAttributes());
}

}  // namespace letterpad::inline v1::multiarray
