#pragma once

// Redrawing a UIImage at a new size or turned by an angle, through the image
// renderer. Both always return a new image. Drawing at another size samples
// bilinearly; rotatedImage renders at the default format's scale, 1.

#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/ui_image.h>

namespace letterpad::inline v1::imaging {

// An image of `size` points and size x scale pixels (sides rounded up), the
// whole image stretched over it.
UIImage resizedImage(const UIImage& image, CGSize size, double scale);

// The image turned clockwise (as seen) by `degrees` about its centre, on an
// opaque black canvas: the image's own size when keepSize, else the rotated
// bounding size; each side floored to whole points.
UIImage rotatedImage(const UIImage& image, double degrees, bool keepSize);

}  // namespace letterpad::inline v1::imaging
