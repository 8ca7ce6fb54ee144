#pragma once

// Scaling, cropping and rotation of pixel buffers of four 8-bit channels (any
// channel order). Failures write one "Error:" debug line; nothing throws.
//
// Filling forms lock the source read-only and the destination for writing for
// the span of the call, and unlock destination, then source, on every path.
// Creating forms make the new buffer with multiarray::makePixelBuffer in the
// source's format, propagate the source's attachments onto it, fill it and
// return it (also when filling reported a failure).
//
// Arguments outside the contract are refused before any pixel is touched,
// with the locks released as on the other failures:
// - "Error: pixel buffer is not 32 bits a pixel": either buffer is planar or
//   has pixels of another size;
// - "Error: crop rectangle outside the source pixel buffer": a negative crop
//   position or size, or a crop that reaches past the source's width or height;
// - "Error: scale size does not fit the destination pixel buffer": a negative
//   size, width x 4 above the destination's bytes per row, or height above its
//   height.
// Zero sizes are in the contract and reach the scaler, which answers with its
// code (-21773). A rotation into a destination of another size centres the
// turned image and fills the rest with zero bytes; quarter turns above 3 are
// refused by the rotator (-21773).

#include <cstdint>

#include <letterpad/platform/graphics/cv_pixel_buffer.h>
#include <letterpad/platform/graphics/executor.h>

namespace platform {
class CIContext;
}

namespace imaging {

void scaleRegionInto(platform::CVPixelBuffer& source, platform::CVPixelBuffer& destination,
                     std::int64_t cropX, std::int64_t cropY, std::int64_t cropWidth,
                     std::int64_t cropHeight, std::int64_t scaleWidth, std::int64_t scaleHeight);

platform::CVPixelBufferRef makeScaledRegionBuffer(platform::CVPixelBuffer& source,
                                                  std::int64_t cropX, std::int64_t cropY,
                                                  std::int64_t cropWidth, std::int64_t cropHeight,
                                                  std::int64_t scaleWidth,
                                                  std::int64_t scaleHeight);

void scaleInto(platform::CVPixelBuffer& source, platform::CVPixelBuffer& destination,
               std::int64_t width, std::int64_t height);

platform::CVPixelBufferRef makeScaledBuffer(platform::CVPixelBuffer& source, std::int64_t width,
                                            std::int64_t height);

// Scales through the image pipeline: source scaled by (width / source width,
// height / source height), rendered into `output`. Locks nothing, checks
// nothing, reports nothing; output's size and format are the caller's.
void renderScaledInto(platform::CVPixelBuffer& source, std::int64_t width, std::int64_t height,
                      platform::CVPixelBuffer& output, platform::CIContext& context);

void rotateInto(platform::CVPixelBuffer& source, platform::CVPixelBuffer& destination,
                std::uint8_t quarterTurns);

// Odd quarter turns (bit 0 set) swap width and height.
platform::CVPixelBufferRef makeRotatedBuffer(platform::CVPixelBuffer& source,
                                             std::uint8_t quarterTurns);

// Parallel forms: the same operations, their checks, lines and locks, with
// the pixels split by destination rows over the caller's executor (see
// platform/graphics/executor.h). The bytes written are those of the forms
// above; small images stay on the calling thread.
void scaleRegionInto(platform::CVPixelBuffer& source, platform::CVPixelBuffer& destination,
                     std::int64_t cropX, std::int64_t cropY, std::int64_t cropWidth,
                     std::int64_t cropHeight, std::int64_t scaleWidth, std::int64_t scaleHeight,
                     platform::Executor& executor);
platform::CVPixelBufferRef makeScaledRegionBuffer(platform::CVPixelBuffer& source,
                                                  std::int64_t cropX, std::int64_t cropY,
                                                  std::int64_t cropWidth, std::int64_t cropHeight,
                                                  std::int64_t scaleWidth, std::int64_t scaleHeight,
                                                  platform::Executor& executor);
void scaleInto(platform::CVPixelBuffer& source, platform::CVPixelBuffer& destination,
               std::int64_t width, std::int64_t height, platform::Executor& executor);
platform::CVPixelBufferRef makeScaledBuffer(platform::CVPixelBuffer& source, std::int64_t width,
                                            std::int64_t height, platform::Executor& executor);
void rotateInto(platform::CVPixelBuffer& source, platform::CVPixelBuffer& destination,
                std::uint8_t quarterTurns, platform::Executor& executor);
platform::CVPixelBufferRef makeRotatedBuffer(platform::CVPixelBuffer& source,
                                             std::uint8_t quarterTurns,
                                             platform::Executor& executor);

}  // namespace imaging
