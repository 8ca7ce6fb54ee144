#pragma once

// Reading PNG and JPEG files into bitmap images, and writing bitmap images as
// PNG or JPEG.
//
// Grey images without alpha become device grey, 8 bits; every other image
// becomes device RGB, 8 bits a component, 4 bytes a pixel: alpha last and
// not premultiplied (kCGImageAlphaLast) when the file has transparency,
// otherwise the fourth byte skipped (kCGImageAlphaNoneSkipLast). 16-bit
// samples are reduced to 8 bits, palettes expanded. A missing, unreadable,
// truncated or corrupt file is an error value, never a crash, and never a
// picture: libjpeg's warnings (a file that ends early, corrupt data it would
// skip) fail the decoding. Failures are library errors of the kinds
// decodeFailure (truncated, corrupt), io (open, read, write), unsupported
// (not PNG or JPEG, not 8-bit samples), outOfMemory (too large) and
// invalidArgument (JPEG quality).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_image.h>

namespace letterpad::inline v1 {

// The file at `path`.
[[nodiscard]] std::expected<CGImageRef, Error> loadImageFile(const std::string& path);

// An image held in memory (a whole PNG or JPEG file).
[[nodiscard]] std::expected<CGImageRef, Error> decodeImage(std::span<const std::uint8_t> bytes);

// The image as a PNG file: images with 8-bit samples (those with a
// CGPixelLayout). Grey stays grey (with alpha when the image has it), an
// alpha-only image becomes grey 0 with its alpha, colour becomes RGB, or RGBA
// when the image has alpha; premultiplied colour is divided back out, as PNG
// stores it straight. Other images are refused with an error.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> encodePng(const CGImage& image);

// encodePng, written to `path` (created or replaced). On a write error the
// file may be left incomplete.
[[nodiscard]] std::expected<void, Error> writePngFile(const CGImage& image,
                                                      const std::string& path);

// The quality encodeJpeg uses unless told otherwise.
inline constexpr int kDefaultJpegQuality = 90;

// The image as a baseline JPEG file of the given quality (1 ... 100, as
// libjpeg scales it; larger is better and bigger; anything else is refused).
// Images with 8-bit samples only, as for encodePng: grey stays grey,
// everything else becomes RGB (4:2:0 chroma). JPEG has no alpha, so alpha is
// dropped after premultiplied colour is divided back out; sides above 65500
// pixels are refused.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, Error> encodeJpeg(
    const CGImage& image, int quality = kDefaultJpegQuality);

// encodeJpeg, written to `path` (created or replaced). On a write error the
// file may be left incomplete.
[[nodiscard]] std::expected<void, Error> writeJpegFile(const CGImage& image,
                                                       const std::string& path,
                                                       int quality = kDefaultJpegQuality);

// The EXIF orientation a JPEG file's APP1 segment or a PNG file's eXIf
// chunk gives (1 ... 8: 1 is upright, 6 wants a quarter turn clockwise, 8
// counter-clockwise, 3 a half turn, 2, 4, 5 and 7 mirror as well), or 1 when
// the data carry none (no EXIF, an unreadable or out-of-range tag). The pixels the
// decoders give are always as stored; the image wrapper turns them upright
// on request.
int exifOrientation(std::span<const std::uint8_t> bytes);

// The file path of a file URL ("file:///a%20b.png" gives "/a b.png"); a text
// without a scheme is taken as a path. Empty for other schemes.
std::string filePathFromURL(std::string_view url);

}  // namespace letterpad::inline v1
