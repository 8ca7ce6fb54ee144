/*
 * Redraws an image at a new size, or turned about its centre, through the image renderer, and
 * returns either the new image or an Error. Both public functions run checkSource first and then
 * checkCanvas on the target size and scale, so bad input is refused before anything is drawn. The
 * renderer's result then passes through drawn, which turns an image without a bitmap into an
 * out-of-memory error. resizedImage renders at the caller's scale, while rotatedImage works out
 * its canvas from the angle and checks it at the default format's scale.
 */
#include <letterpad/imaging/image_transforms.h>

#include <cmath>
#include <string>

#include <letterpad/drawing/cg_drawing.h>
#include <letterpad/drawing/ui_graphics.h>

namespace letterpad::inline v1::imaging {

namespace {

// The renderer's own limit: past it, it gives an image without a bitmap.
constexpr double kMaxCanvasPixels = 4294967296.0;  // 2^32

// Wraps a message as an invalid-argument library error, the kind used by every refusal here except
// the size and memory ones.
std::unexpected<Error> invalid(std::string message) {
    return std::unexpected(libraryError(kLibraryErrorInvalidArgument, std::move(message)));
}

// Refuses what the renderer would turn into an image without a bitmap, with
// the reason, before anything is drawn.
std::expected<void, Error> checkCanvas(CGSize size, double scale) {
    // The scale is checked first: NaN and infinity fail isfinite, and the second test catches 0
    // and negative values.
    if (!std::isfinite(scale) || scale <= 0) {
        return invalid("the scale must be a number above 0");
    }
    if (!std::isfinite(size.width) || !std::isfinite(size.height)) {
        return invalid("the size is not a finite number");
    }
    // Sides are rounded up to whole pixels, so 10.2 points at scale 2 give 20.4, then 21 pixels,
    // and 0.3 points at scale 1 still give 1 pixel.
    const double pw = std::ceil(size.width * scale);
    const double ph = std::ceil(size.height * scale);
    // A side of 0 or below ends up under 1 after rounding up and is refused here.
    if (!(pw >= 1 && ph >= 1)) {
        return invalid("the new image would have no pixels");
    }
    // The product is taken in double, so it cannot wrap. For example, 65536 x 65536 equals the
    // limit and passes, while 65537 x 65536 is refused.
    if (pw * ph > kMaxCanvasPixels) {
        return std::unexpected(
            libraryError(kLibraryErrorOutOfMemory, "the new image would be too large"));
    }
    return {};
}

std::expected<void, Error> checkSource(const UIImage& image) {
    if (!image.cgImage()) {
        return invalid("the image has no bitmap");
    }
    return {};
}

// What the renderer drew, or the error of a bitmap it could not make.
std::expected<UIImage, Error> drawn(UIImage image) {
    // Only the renderer's result is tested here, after the drawing has already run.
    if (!image.cgImage()) {
        return std::unexpected(
            libraryError(kLibraryErrorOutOfMemory, "the memory for the new image cannot be had"));
    }
    return image;
}

}  // namespace

std::expected<UIImage, Error> resizedImage(const UIImage& image, CGSize size, double scale) {
    if (auto checked = checkSource(image); !checked) {
        return std::unexpected(checked.error());
    }
    if (auto checked = checkCanvas(size, scale); !checked) {
        return std::unexpected(checked.error());
    }
    UIGraphicsImageRendererFormat format = UIGraphicsImageRendererFormat::defaultFormat();
    // The format starts as the default and gets the caller's scale, so the canvas has the size x
    // scale pixels that checkCanvas measured.
    format.setScale(scale);
    const UIGraphicsImageRenderer renderer(size, format);
    return drawn(renderer.imageWithActions([&](UIGraphicsImageRendererContext&) {
        // The whole image is drawn into the whole canvas, so a different aspect ratio stretches
        // it.
        drawInRect(image, CGRect{{0, 0}, size});
    }));
}

std::expected<UIImage, Error> rotatedImage(const UIImage& image, double degrees, bool keepSize) {
    if (auto checked = checkSource(image); !checked) {
        return std::unexpected(checked.error());
    }
    if (!std::isfinite(degrees)) {
        return invalid("the angle is not a finite number");
    }
    // Converts degrees to radians for cos, sin and the context rotation.
    const double angle = degrees * 3.141592653589793 / 180.0;
    const CGSize own = image.size();
    const double c = std::fabs(std::cos(angle));
    const double s = std::fabs(std::sin(angle));
    // The absolute cosine and sine give the rotated bounding box. For a 100 x 50 image, 90 degrees
    // gives 50 x 100, and 45 degrees gives about 106.07 x 106.07.
    const CGSize bounding{own.width * c + own.height * s, own.width * s + own.height * c};
    const CGSize canvas = keepSize ? own : bounding;
    // Flooring makes the 106.07 above a canvas of 106 points, and that floored size is what gets
    // checked and drawn.
    const double W = std::floor(canvas.width);
    const double H = std::floor(canvas.height);
    if (auto checked = checkCanvas({W, H}, UIGraphicsImageRendererFormat::defaultFormat().scale);
        !checked) {
        return std::unexpected(checked.error());
    }
    const UIGraphicsImageRenderer renderer(CGSize{W, H});
    return drawn(renderer.imageWithActions([&](UIGraphicsImageRendererContext& context) {
        CGContext& cg = context.cgContext();
        // The whole canvas is first filled opaque black (gray 0, alpha 1), so corners the turned
        // image leaves uncovered come out black.
        CGContextSetFillColorWithColor(cg, CGColor::makeGray(0, 1));
        CGContextFillRect(cg, CGRect{{0, 0}, {W, H}});
        // The context is moved to the canvas centre before it is rotated, and the image is then
        // drawn centred on that origin, so it turns about its own centre. Rotating first would
        // turn it about the canvas corner. With keepSize, parts that fall outside the canvas are
        // cut off.
        CGContextTranslateCTM(cg, W * 0.5, H * 0.5);
        CGContextRotateCTM(cg, angle);
        drawInRect(image, CGRect{{-own.width * 0.5, -own.height * 0.5}, own});
    }));
}

}  // namespace letterpad::inline v1::imaging
