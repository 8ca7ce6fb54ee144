/*
 * Builds a UIImage from a bitmap reference, using scale 1 in place of an unusable scale, and
 * derives its point size from pixel size, scale and orientation.
 */
#include <letterpad/graphics/ui_image.h>

#include <cmath>

namespace letterpad::inline v1 {

UIImage::UIImage(CGImageRef cgImage, CGFloat scale, UIImageOrientation orientation)
    : cgImage_(std::move(cgImage)),
      scale_(std::isfinite(scale) && scale > 0 ? scale : 1.0),
      orientation_(orientation) {}

CGSize UIImage::size() const {
    if (!cgImage_) {
        return {};
    }
    // For example, a 200 x 100 bitmap at scale 2 gives w 100 and h 50, and with orientation left
    // the size comes out as (50, 100).
    const CGFloat w = static_cast<CGFloat>(cgImage_->width()) / scale_;
    const CGFloat h = static_cast<CGFloat>(cgImage_->height()) / scale_;
    switch (orientation_) {
        case UIImageOrientation::left:
        case UIImageOrientation::right:
        case UIImageOrientation::leftMirrored:
        case UIImageOrientation::rightMirrored:
            return {h, w};
        default:
            return {w, h};
    }
}

}  // namespace letterpad::inline v1
