/*
 * Validates the measurements of a new image against its pixel bytes before taking them, and
 * formats a one-line text summary of an image.
 */
#include <letterpad/graphics/cg_image.h>

#include <cstdio>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1 {
namespace {

Error imageError(std::string text) {
    return Error{"CGImage", -1, std::move(text), {}};
}

}  // namespace

std::expected<CGImageRef, Error> CGImage::create(std::size_t width, std::size_t height,
                                                 std::size_t bitsPerComponent,
                                                 std::size_t bitsPerPixel, std::size_t bytesPerRow,
                                                 CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                                                 std::vector<std::uint8_t> data) {
    if (width == 0 || height == 0) {
        return std::unexpected(imageError("empty image"));
    }
    if (bitsPerPixel == 0 || bitsPerPixel % 8 != 0 || bitsPerComponent == 0 ||
        bitsPerPixel < bitsPerComponent) {
        return std::unexpected(imageError("invalid bits per component or pixel"));
    }
    // Both products are checked for overflow; a failed one refuses the image just as a short row
    // or short data does.
    const auto rowBytes = checkedMul(width, bitsPerPixel / 8);
    const auto total = checkedMul(bytesPerRow, height);
    if (!rowBytes || bytesPerRow < *rowBytes || !total || data.size() < *total) {
        return std::unexpected(imageError("bytes per row or data size too small"));
    }
    // Extra bytes beyond bytesPerRow x height are dropped, so data_ is exactly that long and
    // rowUnchecked stays within it for any y below the height.
    data.resize(*total);
    // create is a static member, so it can reach the private constructor.
    auto image = std::shared_ptr<CGImage>(new CGImage());
    image->width_ = width;
    image->height_ = height;
    image->bitsPerComponent_ = bitsPerComponent;
    image->bitsPerPixel_ = bitsPerPixel;
    image->bytesPerRow_ = bytesPerRow;
    image->space_ = std::move(space);
    image->bitmapInfo_ = bitmapInfo;
    image->data_ = std::move(data);
    return CGImageRef(std::move(image));
}

std::string CGImage::description() const {
    char text[160];
    // A summary longer than the buffer is cut short by snprintf rather than overflowing it.
    std::snprintf(text, sizeof text,
                  "<CGImage %p> width = %zu, height = %zu, bpc = %zu, bpp = %zu, row bytes = %zu",
                  static_cast<const void*>(this), width_, height_, bitsPerComponent_, bitsPerPixel_,
                  bytesPerRow_);
    return text;
}

}  // namespace letterpad::inline v1
