/*
 * Image turns raw or decoded pixels into one stored form, 8-bit RGBA with premultiplied alpha and
 * rows packed at width x 4 bytes, and every result passes through make, so cropped, flattened,
 * toTensor and the pixel-buffer copies can read rows of image_ as four bytes per pixel. decode and
 * load go through fromCGImage, and decode may then turn the pixels upright from the EXIF
 * orientation. Resizing and rotating copy the pixels into a four-byte pixel buffer, run the
 * imaging routine on it, and copy the result back. save picks PNG or JPEG from the file extension,
 * and JPEG first flattens any alpha over black.
 */
#include <letterpad/imaging/image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include <letterpad/base/checked.h>
#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/image_io.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>
#include <letterpad/multiarray/make_pixel_buffer.h>

namespace letterpad::inline v1 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Rounds c x a / 255 to the nearest integer; the widening to unsigned keeps the product, at most
// 65152, from wrapping. Example: c = 200, a = 128 gives 25727 / 255 = 100.
std::uint8_t premultiplied(std::uint8_t c, std::uint8_t a) {
    return static_cast<std::uint8_t>((unsigned{c} * a + 127) / 255);
}

// Shorthand for the invalid-argument errors that cropped returns.
std::expected<Image, Error> invalid(std::string message) {
    return std::unexpected(libraryError(kLibraryErrorInvalidArgument, std::move(message)));
}

// The pixel (sx, sy) of a w x h source that lands on (x, y) of the image
// upright for EXIF orientation o; the upright size swaps for 5 ... 8.
struct Source {
    std::size_t x, y;
};
// Only the index arithmetic is done here; the caller must pass sizes of the stored image. Example:
// o = 6 on a 4 x 3 source makes a 3 x 4 image, and (0, 0) reads source (0, 2). Values 1 and
// anything outside 2 ... 8 fall to the identity.
Source orientedSource(int o, std::size_t x, std::size_t y, std::size_t w, std::size_t h) {
    switch (o) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, h - 1 - x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {w - 1 - y, x};
        default:
            return {x, y};
    }
}

}  // namespace

std::expected<Image, Error> Image::fromRgba(std::span<const std::uint8_t> rgba, std::size_t width,
                                            std::size_t height) {
    // A 2 x 2 image needs exactly 16 bytes, so 15 or 17 are refused; a size that checkedProduct
    // cannot form is refused the same way.
    const auto bytes = checkedProduct(width, height, std::size_t{4});
    if (width == 0 || height == 0 || !bytes || *bytes != rgba.size()) {
        return std::unexpected(libraryError(
            kLibraryErrorInvalidArgument,
            std::to_string(rgba.size()) + " bytes are not the pixels of a " +
                std::to_string(width) + " x " + std::to_string(height) + " RGBA image."));
    }
    // The given bytes are straight, not premultiplied, alpha (kCGImageAlphaLast), so fromCGImage
    // premultiplies them on the way in.
    auto image =
        CGImage::create(width, height, 8, 32, width * 4, CGColorSpace::createDeviceRGB(),
                        kCGImageAlphaLast, std::vector<std::uint8_t>(rgba.begin(), rgba.end()));
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    return fromCGImage(**image);
}

std::expected<Image, Error> Image::fromCGImage(const CGImage& image) {
    const auto layout = image.pixelLayout();
    // Without a layout there are no byte offsets to read samples from, so the image is refused.
    if (!layout) {
        return std::unexpected(
            libraryError(kLibraryErrorUnsupported, "Only images with 8-bit samples are read."));
    }
    const std::size_t w = image.width(), h = image.height();
    Bytes rgba;
    if (!resizeVector(rgba, w * h * 4)) {
        return std::unexpected(libraryError(kLibraryErrorOutOfMemory,
                                            "An image of " + std::to_string(w) + " x " +
                                                std::to_string(h) + " does not fit in memory."));
    }
    // Bytes per source pixel; the inner loop steps by this, while the output always steps by 4.
    const std::size_t step = image.bitsPerPixel() / 8;
    bool hasAlpha = false;
    std::uint8_t* out = rgba.data();
    for (std::size_t y = 0; y < h; ++y) {
        const std::uint8_t* in = image.rowUnchecked(y);
        for (std::size_t x = 0; x < w; ++x, in += step, out += 4) {
            // A layout with no alpha channel gives opaque pixels.
            const std::uint8_t a = layout->alpha >= 0 ? in[layout->alpha] : 255;
            const auto sample = [&](int offset) -> std::uint8_t {
                // A channel the layout lacks reads as 0; already premultiplied sources are copied,
                // the others are multiplied by alpha here.
                const std::uint8_t c = offset >= 0 ? in[offset] : 0;
                return layout->premultiplied ? c : premultiplied(c, a);
            };
            const std::uint8_t r = sample(layout->red);
            out[0] = r;
            // Grey sources, or sources without green or blue, copy red into all three colour
            // channels.
            out[1] = layout->gray || layout->green < 0 ? r : sample(layout->green);
            out[2] = layout->gray || layout->blue < 0 ? r : sample(layout->blue);
            out[3] = a;
            // hasAlpha becomes true if any pixel is not fully opaque; saveJpeg and the transforms
            // carry it forward.
            hasAlpha = hasAlpha || a != 255;
        }
    }
    return make(std::move(rgba), w, h, hasAlpha, 1);
}

std::expected<Image, Error> Image::decode(std::span<const std::uint8_t> bytes,
                                          LoadOptions options) {
    auto decoded = decodeImage(bytes);
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    auto image = fromCGImage(**decoded);
    if (!image) {
        return image;
    }
    // The orientation is read from the encoded bytes, separately from decoding.
    const int orientation = exifOrientation(bytes);
    // When the pixels are left as stored, the orientation is kept on the image; otherwise the
    // pixels are rearranged below and the result records 1.
    if (!options.upright || orientation == 1) {
        image->orientation_ = orientation;
        return image;
    }
    const std::size_t w = image->width(), h = image->height();
    // Orientations 5 ... 8 transpose the image, so a 4 x 3 image becomes 3 x 4.
    const bool swap = orientation >= 5;
    const std::size_t ow = swap ? h : w, oh = swap ? w : h;
    Bytes rgba(ow * oh * 4);
    const auto& source = image->image_->data();
    for (std::size_t y = 0; y < oh; ++y) {
        for (std::size_t x = 0; x < ow; ++x) {
            const Source s = orientedSource(orientation, x, y, w, h);
            // Whole four-byte pixels are moved, alpha included; they are already premultiplied, so
            // no conversion is needed.
            std::memcpy(&rgba[(y * ow + x) * 4], &source[(s.y * w + s.x) * 4], 4);
        }
    }
    return make(std::move(rgba), ow, oh, image->hasAlpha_, 1);
}

std::expected<Image, Error> Image::load(const std::string& path, LoadOptions options) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::unexpected(libraryError(kLibraryErrorIO, "Cannot open " + path + "."));
    }
    // Reads the whole file into memory; the extra parentheses keep the declaration from being
    // parsed as a function.
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reaching the end of the file is not an error here; only bad() counts as a failed read.
    if (file.bad()) {
        return std::unexpected(libraryError(kLibraryErrorIO, "Cannot read " + path + "."));
    }
    return decode(bytes, options);
}

// Through a four-byte pixel buffer, whose routines do not mind the channel
// order: `body` makes the new buffer from the image's.
template <typename Body>
std::expected<Image, Error> Image::throughPixelBuffer(const CGImage& image, bool hasAlpha,
                                                      Body&& body) {
    auto buffer = multiarray::makePixelBuffer(static_cast<std::int64_t>(image.width()),
                                              static_cast<std::int64_t>(image.height()),
                                              kCVPixelFormatType_32BGRA);
    if (!buffer) {
        return std::unexpected(std::move(buffer.error()));
    }
    (*buffer)->lockBaseAddress(0);
    for (std::size_t y = 0; y < image.height(); ++y) {
        // Rows are copied one by one because the buffer's bytesPerRow may be larger than width x
        // 4.
        std::memcpy((*buffer)->baseAddress() + y * (*buffer)->bytesPerRow(), image.rowUnchecked(y),
                    image.width() * 4);
    }
    (*buffer)->unlockBaseAddress(0);
    // body returns a new buffer; the one it was given holds the source pixels only.
    std::expected<CVPixelBufferRef, Error> made = body(**buffer);
    if (!made) {
        return std::unexpected(std::move(made.error()));
    }
    const CVPixelBuffer& result = **made;
    // The result's size is read back from the buffer, since resizing changes it and a quarter turn
    // swaps the sides.
    Bytes rgba(result.width() * result.height() * 4);
    result.lockBaseAddress(kCVPixelBufferLock_ReadOnly);
    for (std::size_t y = 0; y < result.height(); ++y) {
        std::memcpy(&rgba[y * result.width() * 4], result.baseAddress() + y * result.bytesPerRow(),
                    result.width() * 4);
    }
    result.unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
    // The result records orientation 1, unlike cropped and flattened, which keep orientation_.
    return make(std::move(rgba), result.width(), result.height(), hasAlpha, 1);
}

namespace {

// A height of 0 keeps the aspect ratio; the size is the new image's, or the
// error that says it has no pixels (in the image's terms, not the buffer's
// beneath).
std::expected<std::pair<std::int64_t, std::int64_t>, Error> newSize(std::int64_t width,
                                                                    std::int64_t height,
                                                                    const CGImage& image) {
    // Example: width 200 on a 400 x 300 image gives height 150. A tiny ratio rounding to 0 is
    // raised to 1.
    if (height == 0 && width > 0) {
        height = std::max<std::int64_t>(
            1, std::llround(static_cast<double>(width) * static_cast<double>(image.height()) /
                            static_cast<double>(image.width())));
    }
    // A negative width with height 0 skips the ratio step and is refused here.
    if (width <= 0 || height <= 0) {
        return std::unexpected(libraryError(kLibraryErrorInvalidArgument,
                                            "An image of " + std::to_string(width) + " x " +
                                                std::to_string(height) +
                                                " has no pixels; both sides must be at least 1."));
    }
    return std::pair{width, height};
}

// The routine's quarter turns go counter-clockwise.
std::uint8_t quarterTurnsFor(Turn turn) {
    // One clockwise quarter turn equals three counter-clockwise ones; any other Turn value gives
    // 1.
    return turn == Turn::clockwise ? 3 : turn == Turn::halfTurn ? 2 : 1;
}

}  // namespace

std::expected<Image, Error> Image::resized(std::int64_t width, std::int64_t height) const {
    const auto size = newSize(width, height, *image_);
    if (!size) {
        return std::unexpected(size.error());
    }
    return throughPixelBuffer(*image_, hasAlpha_, [&](const CVPixelBuffer& b) {
        return imaging::makeScaledBuffer(b, size->first, size->second);
    });
}

std::expected<Image, Error> Image::resized(std::int64_t width, std::int64_t height,
                                           Executor& executor) const {
    const auto size = newSize(width, height, *image_);
    if (!size) {
        return std::unexpected(size.error());
    }
    return throughPixelBuffer(*image_, hasAlpha_, [&](const CVPixelBuffer& b) {
        return imaging::makeScaledBuffer(b, size->first, size->second, executor);
    });
}

namespace {

// The side times the factor, rounded, at least 1; past the library's sizes
// the scaler refuses it.
std::int64_t scaledSide(std::size_t side, double factor) {
    // Example: side 3 at factor 0.5 rounds 1.5 up to 2; side 1 at factor 0.1 rounds to 0 and
    // becomes 1.
    const double scaled = std::round(static_cast<double>(side) * factor);
    // Values of 1e15 or more are replaced by 2^50 before llround, so the conversion cannot
    // overflow std::int64_t.
    return scaled >= 1e15 ? std::int64_t{1} << 50 : std::max<std::int64_t>(1, std::llround(scaled));
}

std::expected<void, Error> checkFactor(double factor) {
    // NaN, infinities, 0 and negative factors are refused before any size is computed.
    if (!std::isfinite(factor) || factor <= 0) {
        return std::unexpected(libraryError(
            kLibraryErrorInvalidArgument,
            "The scale factor must be a number above 0, not " + std::to_string(factor) + "."));
    }
    return {};
}

}  // namespace

std::expected<Image, Error> Image::scaled(double factor) const {
    if (auto checked = checkFactor(factor); !checked) {
        return std::unexpected(checked.error());
    }
    // Each side is rounded on its own, so the aspect ratio can shift by up to half a pixel per
    // side.
    return resized(scaledSide(width(), factor), scaledSide(height(), factor));
}

std::expected<Image, Error> Image::scaled(double factor, Executor& executor) const {
    if (auto checked = checkFactor(factor); !checked) {
        return std::unexpected(checked.error());
    }
    return resized(scaledSide(width(), factor), scaledSide(height(), factor), executor);
}

std::expected<Image, Error> Image::rotated(Turn turn) const {
    return throughPixelBuffer(*image_, hasAlpha_, [&](const CVPixelBuffer& b) {
        return imaging::makeRotatedBuffer(b, quarterTurnsFor(turn));
    });
}

std::expected<Image, Error> Image::rotated(Turn turn, Executor& executor) const {
    return throughPixelBuffer(*image_, hasAlpha_, [&](const CVPixelBuffer& b) {
        return imaging::makeRotatedBuffer(b, quarterTurnsFor(turn), executor);
    });
}

std::expected<Image, Error> Image::cropped(std::int64_t x, std::int64_t y, std::int64_t width,
                                           std::int64_t height) const {
    const auto w = static_cast<std::int64_t>(image_->width());
    const auto h = static_cast<std::int64_t>(image_->height());
    // Sizes are checked before position, so a zero-sized crop is reported as having no pixels.
    if (width <= 0 || height <= 0) {
        return invalid("The crop rectangle " + std::to_string(width) + " x " +
                       std::to_string(height) + " has no pixels.");
    }
    // Written as x > w - width rather than x + width > w, so no sum can overflow.
    if (x < 0 || y < 0 || x > w - width || y > h - height) {
        return invalid("The crop rectangle is not inside the " + std::to_string(w) + " x " +
                       std::to_string(h) + " image.");
    }
    Bytes rgba(static_cast<std::size_t>(width * height * 4));
    for (std::int64_t row = 0; row < height; ++row) {
        // x * 4 is the byte offset of column x within a packed row.
        std::memcpy(&rgba[static_cast<std::size_t>(row * width * 4)],
                    image_->rowUnchecked(static_cast<std::size_t>(y + row)) + x * 4,
                    static_cast<std::size_t>(width * 4));
    }
    // hasAlpha_ is kept even when the cropped area is fully opaque.
    return make(std::move(rgba), static_cast<std::size_t>(width), static_cast<std::size_t>(height),
                hasAlpha_, orientation_);
}

Image Image::flattened(std::array<std::uint8_t, 3> background) const {
    Bytes rgba(image_->data().begin(), image_->data().end());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // With premultiplied colour, compositing over the background is c + background x (255 - a)
        // / 255. Example: a = 0, c = 0 over 255 gives 255; since c never exceeds a, the sum never
        // exceeds 255.
        const unsigned rest = 255u - rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            rgba[i + c] =
                static_cast<std::uint8_t>(rgba[i + c] + (rest * background[c] + 127) / 255);
        }
        // Every alpha is now 255, which is why the result is made with hasAlpha false.
        rgba[i + 3] = 255;
    }
    return *make(std::move(rgba), width(), height(), false, orientation_);
}

std::expected<Tensor, Error> Image::toTensor(const TensorOptions& options) const {
    using Options = TensorOptions;
    const auto h = static_cast<std::int64_t>(height());
    const auto w = static_cast<std::int64_t>(width());
    // grey gives one channel; rgb and bgr give three.
    const std::int64_t channels = options.channels == Options::Channels::grey ? 1 : 3;
    const bool planar = options.layout == Options::Layout::planar;
    // A deviation of 0 (or a NaN anywhere) would fill the tensor with
    // infinities or NaNs that look like any other values to a model.
    for (std::size_t c = 0; c < static_cast<std::size_t>(channels); ++c) {
        // Only the first `channels` entries of mean and std are checked and used.
        if (!std::isfinite(options.mean[c]) || !std::isfinite(options.std[c]) ||
            options.std[c] == 0) {
            return std::unexpected(libraryError(
                kLibraryErrorInvalidArgument,
                "Each mean must be a finite number and each deviation a finite number other "
                "than 0."));
        }
    }
    // Planar is 1 x C x H x W, interleaved 1 x H x W x C.
    auto tensor = Tensor::zeros(planar ? std::vector<std::int64_t>{1, channels, h, w}
                                       : std::vector<std::int64_t>{1, h, w, channels},
                                options.type);
    if (!tensor) {
        return tensor;
    }
    // Channel k of the result is sample source[k] of a pixel (grey: luma).
    const std::size_t source[3] = {options.channels == Options::Channels::bgr ? 2u : 0u, 1u,
                                   options.channels == Options::Channels::bgr ? 0u : 2u};
    const auto fill = [&](auto* out) {
        using T = std::remove_pointer_t<decltype(out)>;
        const std::size_t plane = static_cast<std::size_t>(h * w);
        for (std::size_t y = 0; y < height(); ++y) {
            const std::uint8_t* px = image_->rowUnchecked(y);
            for (std::size_t x = 0; x < width(); ++x, px += 4) {
                const std::size_t at = y * width() + x;
                for (std::int64_t k = 0; k < channels; ++k) {
                    // Grey uses the luma weights 0.299, 0.587 and 0.114; all samples are the
                    // stored premultiplied values.
                    const double sample = channels == 1
                                              ? 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2]
                                              : static_cast<double>(px[source[k]]);
                    const auto c = static_cast<std::size_t>(k);
                    // Example: a sample of 255 with mean 0.5 and deviation 0.5 gives (1 - 0.5) /
                    // 0.5 = 1.
                    const T value =
                        static_cast<T>((sample / 255.0 - options.mean[c]) / options.std[c]);
                    // Example for a 2 x 2 RGB image, pixel (1, 0), channel 2: planar index 2 x 4 +
                    // 1 = 9, interleaved 1 x 3 + 2 = 5.
                    out[planar ? c * plane + at : at * static_cast<std::size_t>(channels) + c] =
                        value;
                }
            }
        }
    };
    // Every type other than float32 is filled as double.
    if (options.type == ElementType::float32) {
        fill(tensor->values<float>().data());
    } else {
        fill(tensor->values<double>().data());
    }
    return tensor;
}

std::expected<void, Error> Image::save(const std::string& path) const {
    // The last dot decides, so "a.tar.png" is PNG; a path with no dot gives an empty extension,
    // and a dot only in a directory name gives an extension containing '/', both refused below.
    const auto dot = path.rfind('.');
    std::string extension = dot == std::string::npos ? "" : path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "png") {
        return savePng(path);
    }
    if (extension == "jpg" || extension == "jpeg") {
        return saveJpeg(path);
    }
    return std::unexpected(libraryError(
        kLibraryErrorUnsupported,
        "Cannot tell the format of " + path + " from its name; use .png, .jpg or .jpeg."));
}

std::expected<void, Error> Image::saveJpeg(const std::string& path, int quality) const {
    // JPEG has no alpha: what is transparent is written over black.
    return writeJpegFile(hasAlpha_ ? flattened({0, 0, 0}).cgImage() : *image_, path, quality);
}

std::expected<void, Error> Image::savePng(const std::string& path) const {
    return writePngFile(*image_, path);
}

std::expected<Image, Error> Image::make(std::vector<std::uint8_t> rgba, std::size_t width,
                                        std::size_t height, bool hasAlpha, int orientation) {
    // Every image is stored in this form, premultiplied and four bytes per pixel with packed rows,
    // which the row reads elsewhere rely on.
    auto image = CGImage::create(width, height, 8, 32, width * 4, CGColorSpace::createDeviceRGB(),
                                 kCGImageAlphaPremultipliedLast, std::move(rgba));
    if (!image) {
        return std::unexpected(std::move(image.error()));
    }
    return Image(std::move(*image), hasAlpha, orientation);
}

}  // namespace letterpad::inline v1
