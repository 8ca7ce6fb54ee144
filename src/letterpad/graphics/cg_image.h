#pragma once

// An immutable bitmap image: pixel size, bits per component and per pixel,
// bytes per row, an optional colour space, bitmap info and its own copy of
// the pixel bytes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_color_space.h>

namespace letterpad::inline v1 {

class CGImage;
using CGImageRef = std::shared_ptr<const CGImage>;

class CGImage {
  public:
    // Preconditions, each refused with an error: width and height above 0;
    // bitsPerPixel a multiple of 8 and at least bitsPerComponent;
    // bytesPerRow at least width x bitsPerPixel / 8; `data` holds at least
    // bytesPerRow x height bytes. `space` may be null (an image whose colour
    // space cannot be read).
    [[nodiscard]] static std::expected<CGImageRef, Error> create(
        std::size_t width, std::size_t height, std::size_t bitsPerComponent,
        std::size_t bitsPerPixel, std::size_t bytesPerRow, CGColorSpaceRef space,
        CGBitmapInfo bitmapInfo, std::vector<std::uint8_t> data);

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bitsPerComponent() const { return bitsPerComponent_; }
    std::size_t bitsPerPixel() const { return bitsPerPixel_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    // May be null.
    const CGColorSpaceRef& colorSpace() const { return space_; }
    CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }
    CGImageAlphaInfo alphaInfo() const {
        return static_cast<CGImageAlphaInfo>(bitmapInfo_ & kCGBitmapAlphaInfoMask);
    }
    // The 8-bit sample layout, when the image has one.
    std::optional<CGPixelLayout> pixelLayout() const {
        return CGPixelLayoutFor(space_.get(), bitsPerComponent_, bitsPerPixel_, bitmapInfo_);
    }

    std::span<const std::uint8_t> data() const { return data_; }
    // Row y (bytesPerRow bytes), empty when y is out of range.
    std::span<const std::uint8_t> row(std::size_t y) const {
        if (y >= height_) {
            return {};
        }
        return std::span<const std::uint8_t>(data_).subspan(y * bytesPerRow_, bytesPerRow_);
    }
    const std::uint8_t* rowUnchecked(std::size_t y) const {
        return data_.data() + y * bytesPerRow_;
    }

    // "<CGImage 0x...> width = W, height = H, bpc = B, bpp = P, row bytes = R".
    std::string description() const;

  private:
    CGImage() = default;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::size_t bitsPerComponent_ = 0;
    std::size_t bitsPerPixel_ = 0;
    std::size_t bytesPerRow_ = 0;
    CGColorSpaceRef space_;
    CGBitmapInfo bitmapInfo_ = 0;
    std::vector<std::uint8_t> data_;
};

}  // namespace letterpad::inline v1
