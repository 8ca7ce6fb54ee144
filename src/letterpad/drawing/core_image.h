#pragma once

// The image-pipeline pieces the utility library uses: an image over a pixel
// buffer, affine transforms of it, rendering into a pixel buffer and into a
// new bitmap image; and the platform's pixel-buffer to bitmap converter.
//
// Choices and limits:
// - Readable and renderable buffers: the 4-byte formats 32BGRA, 32ARGB,
//   32RGBA and 32ABGR, whose fourth byte is taken as premultiplied alpha, and
//   OneComponent8 (grey). Other formats render nothing.
// - Coordinates are y-up with the buffer's bottom-left pixel corner at (0, 0),
//   as in the pipeline; rendering puts image point (0, 0) at the bottom-left of
//   the output. Sampling is bilinear; output pixels outside the image are
//   transparent (all bytes 0).
// - An image refers to its pixel buffer; the buffer must outlive the images
//   made over it. Rendering locks the buffers for its own span only.

#include <memory>

#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/cv_pixel_buffer.h>

namespace letterpad::inline v1 {

class CIImage {
  public:
    // initWithCVPixelBuffer:
    explicit CIImage(const CVPixelBuffer& buffer);
    explicit CIImage(std::shared_ptr<const CVPixelBuffer> buffer);

    // imageByApplyingTransform:
    CIImage imageByApplyingTransform(const CGAffineTransform& transform) const;
    // The transformed buffer rectangle.
    CGRect extent() const;

    const std::shared_ptr<const CVPixelBuffer>& pixelBuffer() const { return buffer_; }
    const CGAffineTransform& transform() const { return transform_; }

  private:
    std::shared_ptr<const CVPixelBuffer> buffer_;
    CGAffineTransform transform_;
};

class CIContext {
  public:
    // render:toCVPixelBuffer: — fills the whole output (format one of the
    // renderable ones; others are left as they are).
    void render(const CIImage& image, CVPixelBuffer& output) const;
    // createCGImage:fromRect: — device RGB, alpha premultiplied last, of the
    // rectangle rounded out to whole pixels; null for an empty or unbounded
    // rectangle or an unreadable buffer.
    CGImageRef createCGImage(const CIImage& image, const CGRect& rect) const;
};

using OSStatus = std::int32_t;
inline constexpr OSStatus kVTParameterErr = -12902;
inline constexpr OSStatus kVTPixelTransferNotSupportedErr = -12905;

// VTCreateCGImageFromCVPixelBuffer with no options: a bitmap image holding a
// copy of the buffer's pixels, 4-byte formats with their fourth byte as
// premultiplied alpha, OneComponent8 as device grey. `image` is set only on
// success (status 0).
[[nodiscard]] OSStatus VTCreateCGImageFromCVPixelBuffer(const CVPixelBuffer& buffer,
                                                        const void* options, CGImageRef* image);

}  // namespace letterpad::inline v1
