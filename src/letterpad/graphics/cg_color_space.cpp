/*
 * Makes the two device colour spaces and maps a colour space, bit depth and bitmap-info word to
 * the byte offset of each sample in one 8-bit pixel. The alpha code and byte order are masked out
 * of the info word first; then the alpha-only, grey and RGB cases each check that bits per pixel
 * matches their sample count before placing the samples.
 */
#include <letterpad/graphics/cg_color_space.h>

namespace letterpad::inline v1 {

CGColorSpaceRef CGColorSpace::createDeviceGray() {
    return CGColorSpaceRef(new CGColorSpace(kCGColorSpaceModelMonochrome));
}

CGColorSpaceRef CGColorSpace::createDeviceRGB() {
    return CGColorSpaceRef(new CGColorSpace(kCGColorSpaceModelRGB));
}

std::string CGColorSpace::name() const {
    return model_ == kCGColorSpaceModelRGB ? "kCGColorSpaceDeviceRGB" : "kCGColorSpaceDeviceGray";
}

std::optional<CGPixelLayout> CGPixelLayoutFor(const CGColorSpace* space,
                                              std::size_t bitsPerComponent,
                                              std::size_t bitsPerPixel, CGBitmapInfo info) {
    // The masked alpha field can hold values up to 31, so codes above 7 are refused below.
    const auto alpha = static_cast<CGImageAlphaInfo>(info & kCGBitmapAlphaInfoMask);
    const auto order = info & kCGBitmapByteOrderMask;
    if (bitsPerComponent != 8 || (info & kCGBitmapFloatComponents) != 0 || alpha > 7 ||
        (order != kCGBitmapByteOrderDefault && order != kCGBitmapByteOrder32Little &&
         order != kCGBitmapByteOrder32Big)) {
        return std::nullopt;
    }
    const bool premultiplied =
        alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast;
    const bool alphaFirst = alpha == kCGImageAlphaPremultipliedFirst ||
                            alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaNoneSkipFirst;
    const bool hasAlpha = alpha != kCGImageAlphaNone && alpha != kCGImageAlphaNoneSkipFirst &&
                          alpha != kCGImageAlphaNoneSkipLast;
    // Every code but none takes a byte for alpha, whether that byte is kept or skipped; hasAlpha
    // tells the two apart.
    const bool skips = alpha != kCGImageAlphaNone;

    if (space == nullptr) {
        if (alpha != kCGImageAlphaOnly || bitsPerPixel != 8) {
            return std::nullopt;
        }
        return CGPixelLayout{1, -1, -1, -1, 0, false, false};
    }
    if (alpha == kCGImageAlphaOnly) {
        return std::nullopt;
    }
    if (space->model() == kCGColorSpaceModelMonochrome) {
        const std::size_t bytes = skips ? 2 : 1;
        if (bitsPerPixel != bytes * 8 || order == kCGBitmapByteOrder32Little) {
            return std::nullopt;
        }
        // Grey with alpha first sits at byte 1 after alpha at byte 0; with alpha last, grey is
        // byte 0 and alpha byte 1.
        const int g = skips && alphaFirst ? 1 : 0;
        const int a = !hasAlpha ? -1 : (alphaFirst ? 0 : 1);
        return CGPixelLayout{static_cast<int>(bytes), g, g, g, a, true, premultiplied};
    }
    const std::size_t bytes = skips ? 4 : 3;
    if (bitsPerPixel != bytes * 8) {
        return std::nullopt;
    }
    // Sample positions in the big-endian reading: A R G B, R G B A or R G B.
    int r = skips && alphaFirst ? 1 : 0;
    int a = !hasAlpha ? -1 : (alphaFirst ? 0 : 3);
    if (order == kCGBitmapByteOrder32Little) {
        if (bytes != 4) {
            return std::nullopt;
        }
        // The 32-bit word is stored with its bytes reversed.
        const int flip = 3;
        // Example: premultiplied first reads A R G B, with r 1 and a 0; reversed, red is 3 - 1 =
        // 2, green 1, blue 0 and alpha 3, so memory holds B G R A.
        r = flip - r;
        a = a < 0 ? -1 : flip - a;
        return CGPixelLayout{4, r, r - 1, r - 2, a, false, premultiplied};
    }
    return CGPixelLayout{static_cast<int>(bytes), r, r + 1, r + 2, a, false, premultiplied};
}

}  // namespace letterpad::inline v1
