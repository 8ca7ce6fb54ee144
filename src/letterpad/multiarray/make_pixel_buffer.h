#pragma once

// Creation and deep copies of pixel buffers in the library's one fixed
// configuration. Failures write one debug line (where stated) and give null.

#include <cstdint>

#include <letterpad/platform/graphics/attribute_value.h>
#include <letterpad/platform/graphics/cv_pixel_buffer.h>

namespace multiarray {

// Metal, OpenGL and (nested under IOSurface properties) OpenGL ES texture,
// OpenGL ES framebuffer and Core Animation compatibility, all true. Built anew
// on every call.
platform::AttributeDictionary standardPixelBufferAttributes();

// A new buffer with standardPixelBufferAttributes(), or null after the line
// "Error: could not create pixel buffer <status>".
platform::CVPixelBufferRef makePixelBuffer(std::int64_t width, std::int64_t height,
                                           platform::OSType pixelFormat);

// makePixelBuffer in kCVPixelFormatType_32BGRA.
platform::CVPixelBufferRef makeBgraPixelBuffer(std::int64_t width, std::int64_t height);

// A buffer over memory allocated here (rows of width x 4 bytes whatever the
// format) that the buffer frees. Null after "Error: out of memory" when the
// size overflows or cannot be allocated, or after
// "Error: could not create new pixel buffer" when the buffer cannot be made
// (for instance a format of more than 4 bytes a pixel, whose rows would not
// fit).
platform::CVPixelBufferRef makePixelBufferOverNewMemory(std::int64_t width, std::int64_t height,
                                                        platform::OSType pixelFormat);

// A new buffer with the source's size, format, pixels (row by row, the
// shorter of the two row lengths per row, every plane) and propagated
// attachments merged under `attributes` (an entry of `attributes` wins).
// Null, without a line, when the source cannot be locked or the copy cannot
// be created or locked. No buffer is left locked.
platform::CVPixelBufferRef copiedPixelBuffer(platform::CVPixelBuffer& source,
                                             const platform::AttributeDictionary& attributes);

// copiedPixelBuffer(source, standardPixelBufferAttributes()).
platform::CVPixelBufferRef metalCompatibleCopy(platform::CVPixelBuffer& source);

}  // namespace multiarray
