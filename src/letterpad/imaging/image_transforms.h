#pragma once

// Redrawing a UIImage at a new size or turned by an angle, through the image
// renderer. Each gives a new image or an error, never an image without a
// bitmap. Drawing at another size samples bilinearly; rotatedImage renders at
// the default format's scale, 1.
//
// Errors (kLibraryErrorDomain): kLibraryErrorInvalidArgument for an image
// without a bitmap, a size, scale or angle that is not a finite number, a
// scale not above 0, or a canvas of less than one pixel a side;
// kLibraryErrorOutOfMemory for a canvas above 2^32 pixels, or one whose
// memory cannot be had.

#include <expected>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/ui_image.h>

namespace letterpad::inline v1::imaging {

// An image of `size` points and size x scale pixels (sides rounded up), the
// whole image stretched over it.
[[nodiscard]] std::expected<UIImage, Error> resizedImage(const UIImage& image, CGSize size,
                                                         double scale);

// The image turned clockwise (as seen) by `degrees` about its centre, on an
// opaque black canvas: the image's own size when keepSize, else the rotated
// bounding size; each side floored to whole points.
[[nodiscard]] std::expected<UIImage, Error> rotatedImage(const UIImage& image, double degrees,
                                                         bool keepSize);

}  // namespace letterpad::inline v1::imaging
