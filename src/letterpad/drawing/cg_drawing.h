#pragma once

// Drawing into bitmap contexts: images into rectangles under the current
// transform, rectangle fills, snapshots.
//
// Choices and limits:
// - Images are sampled bilinearly (edge pixels extended) at each device
//   pixel's centre; a device pixel is drawn when its centre maps inside the
//   image. No antialiasing of the image's edges, no mipmapping: shrinking by
//   more than 2x aliases.
// - Colour is composited in premultiplied form: normal blending is
//   source-over (result = source + destination x (1 - source alpha)), copy
//   replaces. The context's global alpha scales the source.
// - Device RGB to device grey uses the Rec. 601 luma weights
//   (0.299 R + 0.587 G + 0.114 B); grey to RGB repeats the grey value.
// - A context without alpha keeps the colour only; its skipped byte, if any,
//   is written as 255 so that readers that take it for alpha see opaque pixels.
// - When the mapping from image pixels to device pixels is a whole-pixel
//   translation, pixels are copied without resampling.

#include <letterpad/graphics/cg_context.h>
#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/executor.h>

namespace letterpad::inline v1 {

// 8-bit pixels in memory that drawing reads: a CGImage's, a pixel buffer's.
struct CGPixelSource {
    const std::uint8_t* data = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    CGPixelLayout layout;
};

// 8-bit pixels in memory that drawing writes.
struct CGPixelTarget {
    std::uint8_t* data = nullptr;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytesPerRow = 0;
    CGPixelLayout layout;
};

// Draws `source` so that its pixel (u, v) (v counted down from the top row)
// lands at device pixel deviceFromImage(u, v) (rows counted down from the
// top). Clipped to the target. Does nothing for a transform that cannot be
// inverted.
void CGDrawPixels(const CGPixelTarget& target, const CGPixelSource& source,
                  const CGAffineTransform& deviceFromImage, CGFloat alpha, CGBlendMode mode);
// The drawing functions with an executor split the device rows over it and
// give the same pixels as without one.
void CGDrawPixels(const CGPixelTarget& target, const CGPixelSource& source,
                  const CGAffineTransform& deviceFromImage, CGFloat alpha, CGBlendMode mode,
                  Executor& executor);

// Draws the image scaled into `rect` of user space (its top row at the
// rectangle's maximum y), under the context's transform.
void CGContextDrawImage(CGContext& context, const CGRect& rect, const CGImage& image);
void CGContextDrawImage(CGContext& context, const CGRect& rect, const CGImage& image,
                        Executor& executor);

// The same with an explicit image-pixel to user-space mapping.
void CGContextDrawImageMapped(CGContext& context, const CGImage& image,
                              const CGAffineTransform& userFromImage);
void CGContextDrawImageMapped(CGContext& context, const CGImage& image,
                              const CGAffineTransform& userFromImage, Executor& executor);

// Fills `rect` of user space with the fill colour: each device pixel whose
// centre lies inside the transformed rectangle.
void CGContextFillRect(CGContext& context, const CGRect& rect);
void CGContextSetFillColorWithColor(CGContext& context, const CGColor& color);

void CGContextTranslateCTM(CGContext& context, CGFloat tx, CGFloat ty);
void CGContextScaleCTM(CGContext& context, CGFloat sx, CGFloat sy);
void CGContextRotateCTM(CGContext& context, CGFloat angle);

// A snapshot of the context's pixels that owns its own copy; null only when
// memory for it cannot be had.
CGImageRef CGBitmapContextCreateImage(const CGContext& context);

// The context's pixels, for drawing into them.
CGPixelTarget CGPixelTargetOf(const CGContext& context);
// The image's pixels, when drawing can read them (8 bits a component).
std::optional<CGPixelSource> CGPixelSourceOf(const CGImage& image);

}  // namespace letterpad::inline v1
