/*
 * Creates bitmap contexts after checking size, alpha and row length, and keeps the current
 * graphics state together with a stack of saved copies; each CTM call composes its transform in
 * front of the current one. makeImage copies the rows out into a new image with the same layout.
 */
#include <letterpad/graphics/cg_context.h>

#include <algorithm>
#include <new>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1 {
namespace {

Error contextError(std::string text) {
    return Error{"CGBitmapContext", -1, std::move(text), {}};
}

}  // namespace

std::expected<CGContextRef, Error> CGContext::createBitmap(
    void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
    std::size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo) {
    if (width == 0 || height == 0) {
        return std::unexpected(contextError("invalid size"));
    }
    const auto alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    // The platform's contexts take neither straight alpha nor packed RGB.
    if (alpha == kCGImageAlphaFirst || alpha == kCGImageAlphaLast ||
        (space && space->model() == kCGColorSpaceModelRGB && alpha == kCGImageAlphaNone) ||
        (space && space->model() == kCGColorSpaceModelMonochrome && alpha != kCGImageAlphaNone)) {
        return std::unexpected(contextError("unsupported parameter combination"));
    }
    // Alpha-only and grey contexts use 1 byte a pixel and RGB 4; CGPixelLayoutFor then refuses
    // anything else, such as a null space with an alpha code other than alpha only.
    const std::size_t bytesPerPixel =
        space == nullptr ? 1 : (space->model() == kCGColorSpaceModelRGB ? 4 : 1);
    const auto layout =
        CGPixelLayoutFor(space.get(), bitsPerComponent, bytesPerPixel * 8, bitmapInfo);
    if (!layout) {
        return std::unexpected(contextError("unsupported parameter combination"));
    }
    const auto rowBytes = checkedMul(width, bytesPerPixel);
    if (!rowBytes) {
        return std::unexpected(contextError("invalid size"));
    }
    if (bytesPerRow == 0) {
        bytesPerRow = *rowBytes;
    }
    const auto total = checkedMul(bytesPerRow, height);
    if (bytesPerRow < *rowBytes || !total) {
        return std::unexpected(contextError("invalid bytes per row"));
    }
    // The constructor is private, so std::make_shared cannot reach it; nothrow new lets an
    // allocation failure come back as an error instead of an exception.
    auto context = std::shared_ptr<CGContext>(new (std::nothrow) CGContext());
    if (!context) {
        return std::unexpected(contextError("out of memory"));
    }
    if (data == nullptr) {
        if (!resizeVector(context->owned_, *total, std::uint8_t{0})) {
            return std::unexpected(contextError("out of memory"));
        }
        // data_ points into owned_, so owned_ must not be resized after this.
        data = context->owned_.data();
    }
    context->width_ = width;
    context->height_ = height;
    context->bytesPerRow_ = bytesPerRow;
    context->space_ = std::move(space);
    context->bitmapInfo_ = bitmapInfo;
    context->layout_ = *layout;
    context->data_ = static_cast<std::uint8_t*>(data);
    return context;
}

void CGContext::restoreGState() {
    if (saved_.empty()) {
        return;
    }
    state_ = saved_.back();
    saved_.pop_back();
}

// Example: with a CTM that scales by 2, translateCTM(10, 0) makes user (0, 0) land at (20, 0),
// since the translation is applied before the scale.
void CGContext::concatCTM(const CGAffineTransform& transform) {
    state_.ctm = transform.concatenating(state_.ctm);
}

void CGContext::translateCTM(CGFloat tx, CGFloat ty) {
    concatCTM(CGAffineTransform::makeTranslation(tx, ty));
}

void CGContext::scaleCTM(CGFloat sx, CGFloat sy) {
    concatCTM(CGAffineTransform::makeScale(sx, sy));
}

void CGContext::rotateCTM(CGFloat angle) {
    concatCTM(CGAffineTransform::makeRotation(angle));
}

CGImageRef CGContext::makeImage() const {
    std::vector<std::uint8_t> pixels;
    // Rows are copied without the context's padding, so the image's bytes per row is exactly width
    // x bytes per pixel, which passes CGImage::create's row and size checks.
    const std::size_t rowBytes = width_ * static_cast<std::size_t>(layout_.bytesPerPixel);
    if (!resizeVector(pixels, rowBytes * height_)) {
        return nullptr;
    }
    for (std::size_t y = 0; y < height_; ++y) {
        std::copy_n(rowUnchecked(y), rowBytes, pixels.data() + y * rowBytes);
    }
    auto image = CGImage::create(width_, height_, 8, bitsPerPixel(), rowBytes, space_, bitmapInfo_,
                                 std::move(pixels));
    return image ? *image : nullptr;
}

}  // namespace letterpad::inline v1
