/*
 * Converts a CGImage, or the image file a URL names, into a pixel-buffer MLFeatureValue shaped by
 * an MLImageConstraint, and reads values back out of MLFeatureValue and
 * MLDictionaryFeatureProvider. OrientedSource makes the stored pixels read as upright for an
 * EXIF-style orientation and interpolates between them; featureValueWithCGImage picks source and
 * destination rectangles from the crop-and-scale option, samples one point per output pixel and
 * stores it in the buffer's byte order. The URL variant resolves a path with filePathFromURL and
 * decodes it with loadImageFile first. Errors raised here carry kMLFeatureValueErrorDomain with
 * codes 1 to 5.
 */
#include <letterpad/graphics/ml_model.h>

#include <algorithm>
#include <cmath>

#include <letterpad/graphics/image_io.h>

namespace letterpad::inline v1 {
namespace {

// Builds an error in the feature-value domain, leaving the last field empty.
Error valueError(long code, std::string text) {
    return Error{kMLFeatureValueErrorDomain, code, std::move(text), {}};
}

// Channels as floats on the 0 to 255 scale, so interpolation keeps fractions until toByte rounds.
struct Rgba {
    float r, g, b, a;
};

// Reads stored pixels through the orientation, so that (u, v) addresses the
// upright image of size width() x height().
class OrientedSource {
  public:
    // Orientations outside 1 to 8 fall back to 1, reading pixels as stored. The image is held by
    // reference and must outlive the source.
    OrientedSource(const CGImage& image, const CGPixelLayout& layout,
                   CGImagePropertyOrientation orientation)
        : image_(image),
          layout_(layout),
          orientation_(orientation < 1 || orientation > 8 ? 1 : orientation) {}

    // Orientations 5 to 8 swap the axes, so the upright width is the stored height.
    bool transposed() const { return orientation_ >= 5; }
    std::int64_t width() const {
        return static_cast<std::int64_t>(transposed() ? image_.height() : image_.width());
    }
    std::int64_t height() const {
        return static_cast<std::int64_t>(transposed() ? image_.width() : image_.height());
    }

    // Maps an upright coordinate back to the stored pixel: with orientation 6 and a stored 4 x 3
    // image, the upright image is 3 x 4 and (0, 0) reads stored (0, 2), the bottom-left corner.
    // Rows are read unchecked, so u and v must stay within width() and height().
    Rgba at(std::int64_t u, std::int64_t v) const {
        const auto w = static_cast<std::int64_t>(image_.width());
        const auto h = static_cast<std::int64_t>(image_.height());
        std::int64_t x = u;
        std::int64_t y = v;
        switch (orientation_) {
            case 2:
                x = w - 1 - u;
                y = v;
                break;
            case 3:
                x = w - 1 - u;
                y = h - 1 - v;
                break;
            case 4:
                x = u;
                y = h - 1 - v;
                break;
            case 5:
                x = v;
                y = u;
                break;
            case 6:
                x = v;
                y = h - 1 - u;
                break;
            case 7:
                x = w - 1 - v;
                y = h - 1 - u;
                break;
            case 8:
                x = w - 1 - v;
                y = u;
                break;
            default:
                break;
        }
        const std::uint8_t* p =
            image_.rowUnchecked(static_cast<std::size_t>(y)) + x * layout_.bytesPerPixel;
        const auto sample = [p](int offset, float missing) {
            return offset < 0 ? missing : static_cast<float>(p[offset]);
        };
        // Absent colour channels read as 0 and absent alpha as 255, i.e. opaque.
        return {sample(layout_.red, 0), sample(layout_.green, 0), sample(layout_.blue, 0),
                sample(layout_.alpha, 255)};
    }

    // Bilinear at a point in upright pixel coordinates (pixel centres at +0.5).
    Rgba sample(double px, double py) const {
        // Subtracting 0.5 moves from pixel edges to centres, and clamping repeats the edge pixels:
        // px = 2.0 gives fx = 1.5, mixing x0 = 1 and x1 = 2 half and half, while px = 0.2 clamps
        // to pixel 0.
        const double fx = std::clamp(px - 0.5, 0.0, static_cast<double>(width() - 1));
        const double fy = std::clamp(py - 0.5, 0.0, static_cast<double>(height() - 1));
        const auto x0 = static_cast<std::int64_t>(fx);
        const auto y0 = static_cast<std::int64_t>(fy);
        // At the last column or row x1 equals x0, so the mix reads one pixel twice rather than
        // past the edge.
        const auto x1 = std::min(x0 + 1, width() - 1);
        const auto y1 = std::min(y0 + 1, height() - 1);
        const auto tx = static_cast<float>(fx - static_cast<double>(x0));
        const auto ty = static_cast<float>(fy - static_cast<double>(y0));
        const Rgba a = at(x0, y0), b = at(x1, y0), c = at(x0, y1), d = at(x1, y1);
        const auto mix = [tx, ty](float p00, float p10, float p01, float p11) {
            const float top = p00 + (p10 - p00) * tx;
            const float bottom = p01 + (p11 - p01) * tx;
            return top + (bottom - top) * ty;
        };
        return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
                mix(a.a, b.a, c.a, d.a)};
    }

  private:
    const CGImage& image_;
    CGPixelLayout layout_;
    CGImagePropertyOrientation orientation_;
};

// Rounds to nearest and clamps to 0 to 255.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

}  // namespace

// Fails with code 1 without an 8-bit layout, 2 for pixel formats other than 32BGRA, 32ARGB and
// OneComponent8, 3 for a crop-and-scale option that is not an integer 0 to 2, and 4 when the
// buffer cannot be made.
std::expected<MLFeatureValue, Error> MLFeatureValue::featureValueWithCGImage(
    const CGImage& image, CGImagePropertyOrientation orientation,
    const MLImageConstraint& constraint, const std::optional<MLFeatureValueImageOptions>& options) {
    const auto layout = image.pixelLayout();
    if (!layout) {
        return std::unexpected(valueError(1, "unsupported image layout"));
    }
    const OSType format = constraint.pixelFormatType;
    if (format != kCVPixelFormatType_32BGRA && format != kCVPixelFormatType_32ARGB &&
        format != kCVPixelFormatType_OneComponent8) {
        return std::unexpected(valueError(2, "unsupported pixel format"));
    }
    // 2, the default, maps the whole source onto the whole buffer, stretching when the aspect
    // ratios differ.
    std::int64_t cropAndScale = 2;
    if (options) {
        if (auto it = options->find(kMLFeatureValueImageOptionCropAndScale); it != options->end()) {
            const auto value = it->second.asInteger();
            if (!value || *value < 0 || *value > 2) {
                return std::unexpected(valueError(3, "invalid crop and scale option"));
            }
            cropAndScale = *value;
        }
    }
    auto created = CVPixelBuffer::create(constraint.pixelsWide, constraint.pixelsHigh, format);
    if (!created) {
        return std::unexpected(valueError(4, "cannot create pixel buffer"));
    }
    auto& buffer = **created;
    const OrientedSource source(image, *layout, orientation);
    const auto outW = static_cast<double>(constraint.pixelsWide);
    const auto outH = static_cast<double>(constraint.pixelsHigh);
    const auto inW = static_cast<double>(source.width());
    const auto inH = static_cast<double>(source.height());
    // The source rectangle that maps onto the destination rectangle
    // (ox, oy, ow, oh); outside it (scale to fit) the pixels stay black.
    double sx = 0, sy = 0, sw = inW, sh = inH;
    double ox = 0, oy = 0, ow = outW, oh = outH;
    if (cropAndScale == 0) {
        // 0 fills the buffer and crops the centre: a 200 x 100 source into 100 x 100 gives scale
        // max(0.5, 1) = 1, so a 100 x 100 window starting at sx = 50.
        const double scale = std::max(outW / inW, outH / inH);
        sw = outW / scale;
        sh = outH / scale;
        sx = (inW - sw) / 2;
        sy = (inH - sh) / 2;
    } else if (cropAndScale == 1) {
        // 1 fits the whole source inside: 200 x 100 into 100 x 100 gives scale 0.5, a 100 x 50
        // destination at oy = 25, and rows outside 25 to 75 stay opaque black.
        const double scale = std::min(outW / inW, outH / inH);
        ow = inW * scale;
        oh = inH * scale;
        ox = (outW - ow) / 2;
        oy = (outH - oh) / 2;
    }
    const bool grey = format == kCVPixelFormatType_OneComponent8;
    for (std::size_t y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = buffer.rowOfPlaneUnchecked(0, y);
        for (std::size_t x = 0; x < buffer.width(); ++x) {
            // Each output pixel samples at its centre, mapped linearly from the destination
            // rectangle into the source window.
            const double cx = static_cast<double>(x) + 0.5;
            const double cy = static_cast<double>(y) + 0.5;
            Rgba p{0, 0, 0, 255};
            if (cx >= ox && cx < ox + ow && cy >= oy && cy < oy + oh) {
                p = source.sample(sx + (cx - ox) * sw / ow, sy + (cy - oy) * sh / oh);
            }
            if (grey) {
                // A grey source copies its sample; colour is weighted 77, 150 and 29, which sum to
                // 256, with 128 added to round before the shift: white gives (256 × 255 + 128) >>
                // 8 = 255.
                row[x] =
                    layout->gray
                        ? toByte(p.r)
                        : static_cast<std::uint8_t>(
                              (77 * toByte(p.r) + 150 * toByte(p.g) + 29 * toByte(p.b) + 128) >> 8);
            } else if (format == kCVPixelFormatType_32BGRA) {
                std::uint8_t* px = row + 4 * x;
                px[0] = toByte(p.b);
                px[1] = toByte(p.g);
                px[2] = toByte(p.r);
                px[3] = toByte(p.a);
            } else {
                std::uint8_t* px = row + 4 * x;
                px[0] = toByte(p.a);
                px[1] = toByte(p.r);
                px[2] = toByte(p.g);
                px[3] = toByte(p.b);
            }
        }
    }
    // The feature value takes over the buffer filled above.
    return MLFeatureValue(std::move(*created));
}

std::expected<MLFeatureValue, Error> MLFeatureValue::featureValueWithImageAtURL(
    std::string_view url, CGImagePropertyOrientation orientation,
    const MLImageConstraint& constraint, const std::optional<MLFeatureValueImageOptions>& options) {
    const std::string path = filePathFromURL(url);
    // Empty for any scheme but file, for a remote host and for an empty URL.
    if (path.empty()) {
        return std::unexpected(valueError(5, "not a file URL"));
    }
    // Decoding errors from loadImageFile pass through as they are, not in the feature-value
    // domain.
    auto image = loadImageFile(path);
    if (!image) {
        return std::unexpected(image.error());
    }
    return featureValueWithCGImage(**image, orientation, constraint, options);
}

MLFeatureType MLFeatureValue::type() const {
    // Reads the type from the variant's alternative index: 0 int64, 1 double, 2 string, 3
    // multi-array, 4 image; any other index reports invalid.
    switch (value_.index()) {
        case 0:
            return MLFeatureType::int64;
        case 1:
            return MLFeatureType::double_;
        case 2:
            return MLFeatureType::string;
        case 3:
            return MLFeatureType::multiArray;
        case 4:
            return MLFeatureType::image;
        default:
            return MLFeatureType::invalid;
    }
}

// Empty unless the value holds an int64; a double is not converted.
std::optional<std::int64_t> MLFeatureValue::int64Value() const {
    if (const auto* v = std::get_if<std::int64_t>(&value_))
        return *v;
    return std::nullopt;
}

// Empty unless the value holds a double; an int64 is not converted.
std::optional<double> MLFeatureValue::doubleValue() const {
    if (const auto* v = std::get_if<double>(&value_))
        return *v;
    return std::nullopt;
}

// Returns a copy of the string, or nothing for any other type.
std::optional<std::string> MLFeatureValue::stringValue() const {
    if (const auto* v = std::get_if<std::string>(&value_))
        return *v;
    return std::nullopt;
}

// Null when the value holds anything other than a multi-array.
MLMultiArrayRef MLFeatureValue::multiArrayValue() const {
    if (const auto* v = std::get_if<MLMultiArrayRef>(&value_))
        return *v;
    return nullptr;
}

// Null when the value holds anything other than a pixel buffer.
CVPixelBufferRef MLFeatureValue::imageBufferValue() const {
    if (const auto* v = std::get_if<CVPixelBufferRef>(&value_))
        return *v;
    return nullptr;
}

// Names come out in values_'s iteration order.
std::vector<std::string> MLDictionaryFeatureProvider::featureNames() const {
    std::vector<std::string> names;
    names.reserve(values_.size());
    for (const auto& entry : values_)
        names.push_back(entry.first);
    return names;
}

std::optional<MLFeatureValue> MLDictionaryFeatureProvider::featureValueForName(
    std::string_view name) const {
    // Returns a copy of the stored value, or nothing for an unknown name.
    if (auto it = values_.find(name); it != values_.end())
        return it->second;
    return std::nullopt;
}

}  // namespace letterpad::inline v1
