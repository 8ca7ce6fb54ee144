#pragma once

// Creation and deep copies of pixel buffers in the library's one fixed
// configuration. Failures come back as a library error (base/error.h);
// where stated, they also write their message as one debug line.

#include <cstdint>
#include <expected>

#include <letterpad/base/error.h>
#include <letterpad/graphics/attribute_value.h>
#include <letterpad/graphics/cv_pixel_buffer.h>

namespace letterpad::inline v1::multiarray {

// Metal, OpenGL and (nested under IOSurface properties) OpenGL ES texture,
// OpenGL ES framebuffer and Core Animation compatibility, all true. Built anew
// on every call.
AttributeDictionary standardPixelBufferAttributes();

// A new buffer with standardPixelBufferAttributes(). On failure the line and
// message "Error: could not create pixel buffer <status>"
// (kLibraryErrorCreationFailed).
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makePixelBuffer(std::int64_t width,
                                                                     std::int64_t height,
                                                                     OSType pixelFormat);

// makePixelBuffer in kCVPixelFormatType_32BGRA.
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeBgraPixelBuffer(std::int64_t width,
                                                                         std::int64_t height);

// A buffer over memory allocated here (rows of width x 4 bytes whatever the
// format) that the buffer frees. Fails with the line "Error: out of memory"
// (kLibraryErrorOutOfMemory) when the size overflows or cannot be allocated,
// or with "Error: could not create new pixel buffer"
// (kLibraryErrorCreationFailed) when the buffer cannot be made (for instance
// a format of more than 4 bytes a pixel, whose rows would not fit).
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makePixelBufferOverNewMemory(
    std::int64_t width, std::int64_t height, OSType pixelFormat);

// A new buffer with the source's size, format, pixels (row by row, the
// shorter of the two row lengths per row, every plane) and propagated
// attachments merged under `attributes` (an entry of `attributes` wins).
// Fails without a line (kLibraryErrorLockFailed or
// kLibraryErrorCreationFailed) when the source cannot be locked or the copy
// cannot be created or locked. No buffer is left locked.
[[nodiscard]] std::expected<CVPixelBufferRef, Error> copiedPixelBuffer(
    const CVPixelBuffer& source, const AttributeDictionary& attributes);

// copiedPixelBuffer(source, standardPixelBufferAttributes()).
[[nodiscard]] std::expected<CVPixelBufferRef, Error> metalCompatibleCopy(
    const CVPixelBuffer& source);

}  // namespace letterpad::inline v1::multiarray
