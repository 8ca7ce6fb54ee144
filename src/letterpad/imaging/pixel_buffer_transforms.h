#pragma once

// Scaling, cropping and rotation of pixel buffers of four 8-bit channels (any
// channel order). Every failure writes one "Error:" diagnostic line (to the
// sink, base/diagnostics.h) and returns a library error (base/error.h) whose
// message is that line, or a sentence where the line carries a status
// number; nothing throws.
//
// Filling forms lock the source read-only and the destination for writing for
// the span of the call, and unlock destination, then source, on every path.
// Creating forms make the new buffer with multiarray::makePixelBuffer in the
// source's format, propagate the source's attachments onto it, fill it and
// return it; when filling fails they return its error, not a buffer of
// unfilled pixels.
//
// Codes: kLibraryErrorLockFailed ("Error: could not lock source pixel
// buffer", "Error: could not lock destination pixel buffer"),
// kLibraryErrorNoBaseAddress ("Error: could not get pixel buffer base
// address"), kLibraryErrorUnsupported (the 32-bit line below),
// kLibraryErrorInvalidArgument (the crop and size lines below; an empty crop
// or size and turns above 3, line "Error: -21773"), kLibraryErrorKernelFailed
// (any other code of the scaler or rotator, line "Error: <code>") and, from
// the creating forms, the errors of multiarray::makePixelBuffer (a size of 0
// is kLibraryErrorInvalidArgument there too, one too large
// kLibraryErrorOutOfMemory).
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
// A rotation into a destination of another size centres the turned image and
// fills the rest with zero bytes.

#include <cstdint>
#include <expected>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/executor.h>

namespace letterpad::inline v1 {
class CIContext;
}

namespace letterpad::inline v1::imaging {

// The crop (cropX, cropY, cropWidth, cropHeight) of source, resampled
// (Lanczos-3) into the top-left scaleWidth x scaleHeight pixels of
// destination. The destination's own width and height are not consulted
// beyond the fit check.
[[nodiscard]] std::expected<void, Error> scaleRegionInto(
    const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX, std::int64_t cropY,
    std::int64_t cropWidth, std::int64_t cropHeight, std::int64_t scaleWidth,
    std::int64_t scaleHeight);

// A new scaleWidth x scaleHeight buffer holding the scaled crop.
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeScaledRegionBuffer(
    const CVPixelBuffer& source, std::int64_t cropX, std::int64_t cropY, std::int64_t cropWidth,
    std::int64_t cropHeight, std::int64_t scaleWidth, std::int64_t scaleHeight);

// The whole source scaled into the top-left width x height pixels of
// destination.
[[nodiscard]] std::expected<void, Error> scaleInto(const CVPixelBuffer& source,
                                                   CVPixelBuffer& destination, std::int64_t width,
                                                   std::int64_t height);

// A new width x height buffer holding the scaled source.
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeScaledBuffer(const CVPixelBuffer& source,
                                                                      std::int64_t width,
                                                                      std::int64_t height);

// Scales through the image pipeline: source scaled by (width / source width,
// height / source height), rendered into `output`. Locks nothing, checks
// nothing, reports nothing and cannot fail; output's size and format are the
// caller's (formats the pipeline cannot render are left as they are).
void renderScaledInto(const CVPixelBuffer& source, std::int64_t width, std::int64_t height,
                      CVPixelBuffer& output, const CIContext& context);

// The source turned by quarterTurns quarter turns COUNTER-CLOCKWISE as seen
// (rows top to bottom): 0 none, 1 = 90 degrees counter-clockwise (the top
// row becomes the left column, read bottom to top), 2 = 180 degrees,
// 3 = 270 degrees counter-clockwise, that is 90 degrees clockwise. Values
// above 3 are refused (kLibraryErrorInvalidArgument). Image's
// rotated(Turn) names the direction instead.
[[nodiscard]] std::expected<void, Error> rotateInto(const CVPixelBuffer& source,
                                                    CVPixelBuffer& destination,
                                                    std::uint8_t quarterTurns);

// A new buffer holding the source turned counter-clockwise by quarterTurns
// quarter turns (as rotateInto); odd quarter turns (bit 0 set) swap width
// and height.
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeRotatedBuffer(const CVPixelBuffer& source,
                                                                       std::uint8_t quarterTurns);

// Parallel forms: the same operations, their checks, lines, errors and
// locks, with the pixels split by destination rows over the caller's executor
// (see graphics/executor.h). The bytes written are those of the
// forms above; small images stay on the calling thread.
[[nodiscard]] std::expected<void, Error> scaleRegionInto(
    const CVPixelBuffer& source, CVPixelBuffer& destination, std::int64_t cropX, std::int64_t cropY,
    std::int64_t cropWidth, std::int64_t cropHeight, std::int64_t scaleWidth,
    std::int64_t scaleHeight, Executor& executor);
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeScaledRegionBuffer(
    const CVPixelBuffer& source, std::int64_t cropX, std::int64_t cropY, std::int64_t cropWidth,
    std::int64_t cropHeight, std::int64_t scaleWidth, std::int64_t scaleHeight, Executor& executor);
[[nodiscard]] std::expected<void, Error> scaleInto(const CVPixelBuffer& source,
                                                   CVPixelBuffer& destination, std::int64_t width,
                                                   std::int64_t height, Executor& executor);
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeScaledBuffer(const CVPixelBuffer& source,
                                                                      std::int64_t width,
                                                                      std::int64_t height,
                                                                      Executor& executor);
[[nodiscard]] std::expected<void, Error> rotateInto(const CVPixelBuffer& source,
                                                    CVPixelBuffer& destination,
                                                    std::uint8_t quarterTurns, Executor& executor);
[[nodiscard]] std::expected<CVPixelBufferRef, Error> makeRotatedBuffer(const CVPixelBuffer& source,
                                                                       std::uint8_t quarterTurns,
                                                                       Executor& executor);

}  // namespace letterpad::inline v1::imaging
