#pragma once

// Bitmap drawing contexts with 8 bits a component over caller memory or their
// own. Supported: device grey without alpha (1 byte a pixel), alpha only
// (null colour space, 1 byte), and device RGB with 4 bytes a pixel and
// alpha premultiplied first or last or skipped first or last, in the default,
// 32-bit big or 32-bit little byte order. Anything else fails to create, as
// the platform's contexts do.
//
// User space has its origin at the bottom-left with y up, as on the platform;
// row 0 in memory is the top row, so device row = height - 1 - floor(user y)
// under the identity transform. The graphics state carries the current
// transform (CTM) and the fill settings; drawing operations live elsewhere
// and read them through `gstate()`.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_color_space.h>
#include <letterpad/graphics/cg_geometry.h>
#include <letterpad/graphics/cg_image.h>

namespace letterpad::inline v1 {

enum CGInterpolationQuality : std::int32_t {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationMedium = 4,
    kCGInterpolationHigh = 3,
};

enum CGBlendMode : std::int32_t {
    kCGBlendModeNormal = 0,
    kCGBlendModeCopy = 17,
};

struct CGGState {
    CGAffineTransform ctm;
    CGColor fillColor = CGColor::makeGray(0, 1);
    CGFloat alpha = 1;
    CGInterpolationQuality interpolationQuality = kCGInterpolationDefault;
    CGBlendMode blendMode = kCGBlendModeNormal;
    bool shouldAntialias = true;
};

class CGContext;
using CGContextRef = std::shared_ptr<CGContext>;

class CGContext {
  public:
    // Over `data` when it is not null (the caller keeps it alive and at least
    // bytesPerRow x height bytes long), otherwise over zero-filled memory of
    // the context's own. bytesPerRow 0 means width x bytes per pixel.
    // Fails with an error for a zero size, a layout the context does not
    // support, or rows shorter than a pixel row.
    [[nodiscard]] static std::expected<CGContextRef, Error> createBitmap(
        void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
        std::size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);

    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bitsPerComponent() const { return 8; }
    std::size_t bitsPerPixel() const { return static_cast<std::size_t>(layout_.bytesPerPixel) * 8; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    // May be null (alpha-only contexts).
    const CGColorSpaceRef& colorSpace() const { return space_; }
    CGBitmapInfo bitmapInfo() const { return bitmapInfo_; }
    CGImageAlphaInfo alphaInfo() const {
        return static_cast<CGImageAlphaInfo>(bitmapInfo_ & kCGBitmapAlphaInfoMask);
    }
    const CGPixelLayout& pixelLayout() const { return layout_; }

    std::uint8_t* data() const { return data_; }
    // Row y in memory (0 = top), empty when out of range.
    std::span<std::uint8_t> row(std::size_t y) const {
        if (y >= height_) {
            return {};
        }
        return {data_ + y * bytesPerRow_, bytesPerRow_};
    }
    std::uint8_t* rowUnchecked(std::size_t y) const { return data_ + y * bytesPerRow_; }

    const CGGState& gstate() const { return state_; }
    CGGState& gstate() { return state_; }
    void saveGState() { saved_.push_back(state_); }
    // Without a saved state this does nothing.
    void restoreGState();

    CGAffineTransform getCTM() const { return state_.ctm; }
    // The CTM becomes `transform` followed by the current CTM.
    void concatCTM(const CGAffineTransform& transform);
    void translateCTM(CGFloat tx, CGFloat ty);
    void scaleCTM(CGFloat sx, CGFloat sy);
    void rotateCTM(CGFloat angle);

    void setFillColor(const CGColor& color) { state_.fillColor = color; }
    void setAlpha(CGFloat alpha) { state_.alpha = alpha; }
    void setInterpolationQuality(CGInterpolationQuality q) { state_.interpolationQuality = q; }
    void setBlendMode(CGBlendMode mode) { state_.blendMode = mode; }
    void setShouldAntialias(bool on) { state_.shouldAntialias = on; }

    // A snapshot image that owns a copy of the pixels (CGBitmapContextCreateImage).
    // Null only when memory for it cannot be had.
    CGImageRef makeImage() const;

  private:
    CGContext() = default;
    std::size_t width_ = 0;
    std::size_t height_ = 0;
    std::size_t bytesPerRow_ = 0;
    CGColorSpaceRef space_;
    CGBitmapInfo bitmapInfo_ = 0;
    CGPixelLayout layout_;
    std::uint8_t* data_ = nullptr;
    std::vector<std::uint8_t> owned_;
    CGGState state_;
    std::vector<CGGState> saved_;
};

}  // namespace letterpad::inline v1
