#include <letterpad/imaging/pixel_buffer_transforms.h>

#include <string>

#include <letterpad/multiarray/make_pixel_buffer.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/drawing/core_image.h>
#include <letterpad/platform/drawing/cv_buffer.h>
#include <letterpad/platform/drawing/vimage.h>

namespace imaging {

using platform::CVPixelBuffer;
using platform::CVPixelBufferRef;
using platform::vImage_Buffer;

namespace {

constexpr platform::CVPixelBufferLockFlags kReadOnly = platform::kCVPixelBufferLock_ReadOnly;
constexpr platform::CVPixelBufferLockFlags kReadWrite = 0;

bool hasFourBytePixels(const CVPixelBuffer& b) {
    return !b.isPlanar() && b.formatDescription().planes[0].bytesPerPixel == 4;
}

// Runs `body` with the source locked read-only and the destination locked for
// writing, both base addresses present; unlocks destination, then source.
template <typename Body>
void withLockedPair(CVPixelBuffer& source, CVPixelBuffer& destination, Body&& body) {
    if (source.lockBaseAddress(kReadOnly) != platform::kCVReturnSuccess) {
        platform::debugLine("Error: could not lock source pixel buffer");
        return;
    }
    if (destination.lockBaseAddress(kReadWrite) != platform::kCVReturnSuccess) {
        platform::debugLine("Error: could not lock destination pixel buffer");
        source.unlockBaseAddress(kReadOnly);
        return;
    }
    if (source.baseAddress() == nullptr || destination.baseAddress() == nullptr) {
        platform::debugLine("Error: could not get pixel buffer base address");
    } else if (!hasFourBytePixels(source) || !hasFourBytePixels(destination)) {
        platform::debugLine("Error: pixel buffer is not 32 bits a pixel");
    } else {
        body();
    }
    destination.unlockBaseAddress(kReadWrite);
    source.unlockBaseAddress(kReadOnly);
}

void reportCode(platform::vImage_Error code) {
    if (code != platform::kvImageNoError) {
        platform::debugLine("Error: " + std::to_string(code));
    }
}

bool fitsWithin(std::int64_t position, std::int64_t length, std::size_t limit) {
    return position >= 0 && length >= 0 && static_cast<std::uint64_t>(position) <= limit &&
           static_cast<std::uint64_t>(length) <= limit - static_cast<std::uint64_t>(position);
}

CVPixelBufferRef makeLike(CVPixelBuffer& source, std::int64_t width, std::int64_t height) {
    CVPixelBufferRef made = multiarray::makePixelBuffer(width, height, source.pixelFormatType());
    if (made) {
        platform::CVBufferPropagateAttachments(source, *made);
    }
    return made;
}

}  // namespace

void scaleRegionInto(CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX,
                     std::int64_t cropY, std::int64_t cropWidth, std::int64_t cropHeight,
                     std::int64_t scaleWidth, std::int64_t scaleHeight) {
    withLockedPair(source, destination, [&] {
        if (!fitsWithin(cropX, cropWidth, source.width()) ||
            !fitsWithin(cropY, cropHeight, source.height())) {
            platform::debugLine("Error: crop rectangle outside the source pixel buffer");
            return;
        }
        if (!fitsWithin(0, scaleWidth, destination.bytesPerRow() / 4) ||
            !fitsWithin(0, scaleHeight, destination.height())) {
            platform::debugLine("Error: scale size does not fit the destination pixel buffer");
            return;
        }
        // The crop is read in place through the source's own row stride.
        const std::size_t stride = source.bytesPerRow();
        const vImage_Buffer from{source.baseAddress() + static_cast<std::size_t>(cropY) * stride +
                                     static_cast<std::size_t>(cropX) * 4,
                                 static_cast<std::size_t>(cropHeight),
                                 static_cast<std::size_t>(cropWidth), stride};
        const vImage_Buffer to{destination.baseAddress(), static_cast<std::size_t>(scaleHeight),
                               static_cast<std::size_t>(scaleWidth), destination.bytesPerRow()};
        reportCode(platform::vImageScale_ARGB8888(&from, &to, nullptr, platform::kvImageNoFlags));
    });
}

CVPixelBufferRef makeScaledRegionBuffer(CVPixelBuffer& source, std::int64_t cropX,
                                        std::int64_t cropY, std::int64_t cropWidth,
                                        std::int64_t cropHeight, std::int64_t scaleWidth,
                                        std::int64_t scaleHeight) {
    CVPixelBufferRef made = makeLike(source, scaleWidth, scaleHeight);
    if (made) {
        scaleRegionInto(source, *made, cropX, cropY, cropWidth, cropHeight, scaleWidth,
                        scaleHeight);
    }
    return made;
}

void scaleInto(CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t width,
               std::int64_t height) {
    scaleRegionInto(source, destination, 0, 0, static_cast<std::int64_t>(source.width()),
                    static_cast<std::int64_t>(source.height()), width, height);
}

CVPixelBufferRef makeScaledBuffer(CVPixelBuffer& source, std::int64_t width, std::int64_t height) {
    CVPixelBufferRef made = makeLike(source, width, height);
    if (made) {
        scaleInto(source, *made, width, height);
    }
    return made;
}

void renderScaledInto(CVPixelBuffer& source, std::int64_t width, std::int64_t height,
                      CVPixelBuffer& output, platform::CIContext& context) {
    const platform::CIImage image(source);
    const double sx = static_cast<double>(width) / static_cast<double>(source.width());
    const double sy = static_cast<double>(height) / static_cast<double>(source.height());
    context.render(image.imageByApplyingTransform(platform::CGAffineTransform::makeScale(sx, sy)),
                   output);
}

void rotateInto(CVPixelBuffer& source, CVPixelBuffer& destination, std::uint8_t quarterTurns) {
    withLockedPair(source, destination, [&] {
        const vImage_Buffer from{source.baseAddress(), source.height(), source.width(),
                                 source.bytesPerRow()};
        const vImage_Buffer to{destination.baseAddress(), destination.height(), destination.width(),
                               destination.bytesPerRow()};
        const platform::Pixel_8888 background = {0, 0, 0, 0};
        reportCode(platform::vImageRotate90_ARGB8888(&from, &to, quarterTurns, background,
                                                     platform::kvImageNoFlags));
    });
}

CVPixelBufferRef makeRotatedBuffer(CVPixelBuffer& source, std::uint8_t quarterTurns) {
    const auto w = static_cast<std::int64_t>(source.width());
    const auto h = static_cast<std::int64_t>(source.height());
    const bool odd = (quarterTurns & 1) != 0;
    CVPixelBufferRef made = makeLike(source, odd ? h : w, odd ? w : h);
    if (made) {
        rotateInto(source, *made, quarterTurns);
    }
    return made;
}

namespace {

void scaleRegion(CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX,
                 std::int64_t cropY, std::int64_t cropWidth, std::int64_t cropHeight,
                 std::int64_t scaleWidth, std::int64_t scaleHeight, platform::Executor& executor) {
    withLockedPair(source, destination, [&] {
        if (!fitsWithin(cropX, cropWidth, source.width()) ||
            !fitsWithin(cropY, cropHeight, source.height())) {
            platform::debugLine("Error: crop rectangle outside the source pixel buffer");
            return;
        }
        if (!fitsWithin(0, scaleWidth, destination.bytesPerRow() / 4) ||
            !fitsWithin(0, scaleHeight, destination.height())) {
            platform::debugLine("Error: scale size does not fit the destination pixel buffer");
            return;
        }
        const std::size_t stride = source.bytesPerRow();
        const vImage_Buffer from{source.baseAddress() + static_cast<std::size_t>(cropY) * stride +
                                     static_cast<std::size_t>(cropX) * 4,
                                 static_cast<std::size_t>(cropHeight),
                                 static_cast<std::size_t>(cropWidth), stride};
        const vImage_Buffer to{destination.baseAddress(), static_cast<std::size_t>(scaleHeight),
                               static_cast<std::size_t>(scaleWidth), destination.bytesPerRow()};
        reportCode(platform::vImageScale_ARGB8888(&from, &to, nullptr, platform::kvImageNoFlags,
                                                  executor));
    });
}

}  // namespace

void scaleRegionInto(CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX,
                     std::int64_t cropY, std::int64_t cropWidth, std::int64_t cropHeight,
                     std::int64_t scaleWidth, std::int64_t scaleHeight,
                     platform::Executor& executor) {
    scaleRegion(source, destination, cropX, cropY, cropWidth, cropHeight, scaleWidth, scaleHeight,
                executor);
}

CVPixelBufferRef makeScaledRegionBuffer(CVPixelBuffer& source, std::int64_t cropX,
                                        std::int64_t cropY, std::int64_t cropWidth,
                                        std::int64_t cropHeight, std::int64_t scaleWidth,
                                        std::int64_t scaleHeight, platform::Executor& executor) {
    CVPixelBufferRef made = makeLike(source, scaleWidth, scaleHeight);
    if (made) {
        scaleRegion(source, *made, cropX, cropY, cropWidth, cropHeight, scaleWidth, scaleHeight,
                    executor);
    }
    return made;
}

void scaleInto(CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t width,
               std::int64_t height, platform::Executor& executor) {
    scaleRegion(source, destination, 0, 0, static_cast<std::int64_t>(source.width()),
                static_cast<std::int64_t>(source.height()), width, height, executor);
}

CVPixelBufferRef makeScaledBuffer(CVPixelBuffer& source, std::int64_t width, std::int64_t height,
                                  platform::Executor& executor) {
    CVPixelBufferRef made = makeLike(source, width, height);
    if (made) {
        scaleInto(source, *made, width, height, executor);
    }
    return made;
}

void rotateInto(CVPixelBuffer& source, CVPixelBuffer& destination, std::uint8_t quarterTurns,
                platform::Executor& executor) {
    withLockedPair(source, destination, [&] {
        const vImage_Buffer from{source.baseAddress(), source.height(), source.width(),
                                 source.bytesPerRow()};
        const vImage_Buffer to{destination.baseAddress(), destination.height(), destination.width(),
                               destination.bytesPerRow()};
        const platform::Pixel_8888 background = {0, 0, 0, 0};
        reportCode(platform::vImageRotate90_ARGB8888(&from, &to, quarterTurns, background,
                                                     platform::kvImageNoFlags, executor));
    });
}

CVPixelBufferRef makeRotatedBuffer(CVPixelBuffer& source, std::uint8_t quarterTurns,
                                   platform::Executor& executor) {
    const auto w = static_cast<std::int64_t>(source.width());
    const auto h = static_cast<std::int64_t>(source.height());
    const bool odd = (quarterTurns & 1) != 0;
    CVPixelBufferRef made = makeLike(source, odd ? h : w, odd ? w : h);
    if (made) {
        rotateInto(source, *made, quarterTurns, executor);
    }
    return made;
}

}  // namespace imaging
