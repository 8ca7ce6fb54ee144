#pragma once

// Colour spaces, bitmap-info codes and the byte layout they give 8-bit pixels.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace letterpad::inline v1 {

enum CGColorSpaceModel : std::int32_t {
    kCGColorSpaceModelUnknown = -1,
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
};

class CGColorSpace;
using CGColorSpaceRef = std::shared_ptr<const CGColorSpace>;

// The device grey and device RGB colour spaces.
class CGColorSpace {
  public:
    static CGColorSpaceRef createDeviceGray();
    static CGColorSpaceRef createDeviceRGB();

    CGColorSpaceModel model() const { return model_; }
    std::size_t numberOfComponents() const { return model_ == kCGColorSpaceModelRGB ? 3 : 1; }
    // "kCGColorSpaceDeviceGray" or "kCGColorSpaceDeviceRGB".
    std::string name() const;

    friend bool operator==(const CGColorSpace& a, const CGColorSpace& b) {
        return a.model_ == b.model_;
    }

  private:
    explicit CGColorSpace(CGColorSpaceModel model) : model_(model) {}
    CGColorSpaceModel model_;
};

enum CGImageAlphaInfo : std::uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

using CGBitmapInfo = std::uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapFloatComponents = 1u << 8;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Little = 1u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder16Big = 3u << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Big = 4u << 12;

// Where the samples of one 8-bit-per-component pixel sit, as byte offsets
// inside the pixel; -1 for a sample the layout does not have. A grey layout
// has its grey sample in `red`, `green` and `blue` alike.
struct CGPixelLayout {
    int bytesPerPixel = 0;
    int red = -1;
    int green = -1;
    int blue = -1;
    int alpha = -1;
    bool gray = false;
    // Colour samples are premultiplied by alpha.
    bool premultiplied = false;
    friend bool operator==(const CGPixelLayout&, const CGPixelLayout&) = default;
};

// The layout of 8-bit samples for a colour space (null: alpha only), bits per
// pixel and bitmap info; nullopt for combinations without one: other than 8
// bits per component, float components, 16-bit byte orders, or a bits-per-pixel
// value that does not fit the samples.
std::optional<CGPixelLayout> CGPixelLayoutFor(const CGColorSpace* space,
                                              std::size_t bitsPerComponent,
                                              std::size_t bitsPerPixel, CGBitmapInfo info);

// A colour with components in 0 ... 1, in device RGB (a grey colour has equal
// components).
struct CGColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    static CGColor makeRGB(double r, double g, double b, double a = 1) { return {r, g, b, a}; }
    static CGColor makeGray(double gray, double a = 1) { return {gray, gray, gray, a}; }
    friend bool operator==(const CGColor&, const CGColor&) = default;
};

}  // namespace letterpad::inline v1
