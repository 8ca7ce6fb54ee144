#include <letterpad/multiarray/make_pixel_buffer.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <letterpad/platform/debug_log.h>

namespace multiarray {

using platform::AttributeDictionary;
using platform::CVPixelBuffer;
using platform::CVPixelBufferRef;

AttributeDictionary standardPixelBufferAttributes() {
    AttributeDictionary surface{
        {std::string(platform::kCVPixelBufferIOSurfaceOpenGLESTextureCompatibilityKey), true},
        {std::string(platform::kCVPixelBufferIOSurfaceOpenGLESFBOCompatibilityKey), true},
        {std::string(platform::kCVPixelBufferIOSurfaceCoreAnimationCompatibilityKey), true},
    };
    return AttributeDictionary{
        {std::string(platform::kCVPixelBufferMetalCompatibilityKey), true},
        {std::string(platform::kCVPixelBufferOpenGLCompatibilityKey), true},
        {std::string(platform::kCVPixelBufferIOSurfacePropertiesKey), std::move(surface)},
    };
}

CVPixelBufferRef makePixelBuffer(std::int64_t width, std::int64_t height,
                                 platform::OSType pixelFormat) {
    auto buffer =
        CVPixelBuffer::create(width, height, pixelFormat, standardPixelBufferAttributes());
    if (!buffer) {
        platform::debugLine("Error: could not create pixel buffer " +
                            std::to_string(buffer.error()));
        return nullptr;
    }
    return *buffer;
}

CVPixelBufferRef makeBgraPixelBuffer(std::int64_t width, std::int64_t height) {
    return makePixelBuffer(width, height, platform::kCVPixelFormatType_32BGRA);
}

CVPixelBufferRef makePixelBufferOverNewMemory(std::int64_t width, std::int64_t height,
                                              platform::OSType pixelFormat) {
    std::size_t bytesPerRow = 0;
    std::size_t size = 0;
    // Sizes the creation would refuse anyway are not allocated.
    if (width <= 0 || height <= 0) {
        platform::debugLine("Error: could not create new pixel buffer");
        return nullptr;
    }
    if (__builtin_mul_overflow(static_cast<std::size_t>(width), std::size_t{4}, &bytesPerRow) ||
        __builtin_mul_overflow(bytesPerRow, static_cast<std::size_t>(height), &size) ||
        size > (std::size_t{1} << 34)) {
        platform::debugLine("Error: out of memory");
        return nullptr;
    }
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        platform::debugLine("Error: out of memory");
        return nullptr;
    }
    auto buffer = CVPixelBuffer::createWithBytes(width, height, pixelFormat, memory, bytesPerRow,
                                                 [](void* base) {
                                                     if (base != nullptr) {
                                                         std::free(base);
                                                     }
                                                 });
    if (!buffer) {
        platform::debugLine("Error: could not create new pixel buffer");
        std::free(memory);
        return nullptr;
    }
    return *buffer;
}

CVPixelBufferRef copiedPixelBuffer(CVPixelBuffer& source, const AttributeDictionary& attributes) {
    constexpr auto kReadOnly = platform::kCVPixelBufferLock_ReadOnly;
    if (source.lockBaseAddress(kReadOnly) != platform::kCVReturnSuccess) {
        return nullptr;
    }
    AttributeDictionary combined = source.attachments(platform::kCVAttachmentMode_ShouldPropagate);
    for (const auto& [key, value] : attributes) {
        combined.insert_or_assign(key, value);
    }
    auto created = CVPixelBuffer::create(static_cast<std::int64_t>(source.width()),
                                         static_cast<std::int64_t>(source.height()),
                                         source.pixelFormatType(), std::move(combined));
    if (!created || !*created) {
        source.unlockBaseAddress(kReadOnly);
        return nullptr;
    }
    CVPixelBufferRef destination = *created;
    if (destination->lockBaseAddress(0) != platform::kCVReturnSuccess) {
        destination.reset();
        source.unlockBaseAddress(kReadOnly);
        return nullptr;
    }
    const std::size_t planes = std::max<std::size_t>(source.planeCount(), 1);
    for (std::size_t plane = 0; plane < planes; ++plane) {
        const auto* from = source.baseAddressOfPlane(plane);
        auto* to = destination->baseAddressOfPlane(plane);
        if (from == nullptr || to == nullptr) {
            continue;
        }
        const std::size_t fromStride = source.bytesPerRowOfPlane(plane);
        const std::size_t toStride = destination->bytesPerRowOfPlane(plane);
        const std::size_t length = std::min(fromStride, toStride);
        // Same size and format, so the destination has at least as many rows.
        const std::size_t rows =
            std::min(source.heightOfPlane(plane), destination->heightOfPlane(plane));
        for (std::size_t r = 0; r < rows; ++r) {
            std::memcpy(to + r * toStride, from + r * fromStride, length);
        }
    }
    destination->unlockBaseAddress(0);
    source.unlockBaseAddress(kReadOnly);
    return destination;
}

CVPixelBufferRef metalCompatibleCopy(CVPixelBuffer& source) {
    return copiedPixelBuffer(source, standardPixelBufferAttributes());
}

}  // namespace multiarray
