#pragma once

#include <cstdint>

#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/cg_image.h>

namespace letterpad::inline v1 {

// UIImage.Orientation raw values.
enum class UIImageOrientation : std::int64_t {
    up = 0,
    down = 1,
    left = 2,
    right = 3,
    upMirrored = 4,
    downMirrored = 5,
    leftMirrored = 6,
    rightMirrored = 7,
};

// A UIKit image: a bitmap (which may be absent, as for images backed by
// other kinds of content), a scale and an orientation. A value type; copies
// share the bitmap.
class UIImage {
  public:
    // An image that wraps no bitmap: size zero, scale 1.
    UIImage() = default;
    // initWithCGImage:scale:orientation:. A scale that is not a positive
    // finite number is taken as 1.
    explicit UIImage(CGImageRef cgImage, CGFloat scale = 1.0,
                     UIImageOrientation orientation = UIImageOrientation::up);

    // May be null.
    const CGImageRef& cgImage() const { return cgImage_; }
    CGFloat scale() const { return scale_; }
    UIImageOrientation imageOrientation() const { return orientation_; }
    // Size in points: pixel size / scale, width and height swapped for the
    // left and right orientations (mirrored or not).
    CGSize size() const;

  private:
    CGImageRef cgImage_;
    CGFloat scale_ = 1.0;
    UIImageOrientation orientation_ = UIImageOrientation::up;
};

}  // namespace letterpad::inline v1
