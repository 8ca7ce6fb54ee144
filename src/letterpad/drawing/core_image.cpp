/*
 * Renders a CIImage, which is a pixel buffer plus an accumulated affine transform, by building one
 * device-from-source mapping and handing the readable buffer to CGDrawPixels with copy blending.
 * render clears and draws into a locked output buffer, while createCGImage draws into a fresh RGBA
 * vector and wraps it as a bitmap image. VTCreateCGImageFromCVPixelBuffer does no resampling and
 * copies the rows byte for byte. Every path takes a ReadLock on the source before reading its base
 * address, and layoutOf decides which formats any path accepts.
 */
#include <letterpad/drawing/core_image.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <letterpad/base/checked.h>
#include <letterpad/drawing/cg_drawing.h>

namespace letterpad::inline v1 {

namespace {

// The layout of a readable buffer format, as a bitmap layout.
std::optional<CGPixelLayout> layoutOf(OSType format) {
    // Any format not listed gives nullopt, which makes every caller render or convert nothing, so
    // a format added here must also get matching flags in bitmapInfoOf.
    switch (format) {
        case kCVPixelFormatType_32BGRA:
            return CGPixelLayout{4, 2, 1, 0, 3, false, true};
        case kCVPixelFormatType_32ARGB:
            return CGPixelLayout{4, 1, 2, 3, 0, false, true};
        case kCVPixelFormatType_32RGBA:
            return CGPixelLayout{4, 0, 1, 2, 3, false, true};
        case kCVPixelFormatType_32ABGR:
            return CGPixelLayout{4, 3, 2, 1, 0, false, true};
        case kCVPixelFormatType_OneComponent8:
            return CGPixelLayout{1, 0, 0, 0, -1, true, false};
        default:
            return std::nullopt;
    }
}

// A little-endian 32-bit word with alpha first lays out bytes as B, G, R, A, matching 32BGRA;
// alpha last plus little-endian gives A, B, G, R, matching 32ABGR. The default covers
// OneComponent8, which has no alpha.
CGBitmapInfo bitmapInfoOf(OSType format) {
    switch (format) {
        case kCVPixelFormatType_32BGRA:
            return kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
        case kCVPixelFormatType_32ARGB:
            return kCGImageAlphaPremultipliedFirst;
        case kCVPixelFormatType_32RGBA:
            return kCGImageAlphaPremultipliedLast;
        case kCVPixelFormatType_32ABGR:
            return kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little;
        default:
            return kCGImageAlphaNone;
    }
}

// Holds a read-only lock for its lifetime.
class ReadLock {
  public:
    // The lock counts as held only when lockBaseAddress returns 0, so a failed lock is never
    // unlocked by the destructor.
    explicit ReadLock(const CVPixelBuffer& b)
        : buffer_(b), locked_(b.lockBaseAddress(kCVPixelBufferLock_ReadOnly) == 0) {}
    ~ReadLock() {
        if (locked_) {
            buffer_.unlockBaseAddress(kCVPixelBufferLock_ReadOnly);
        }
    }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;
    bool locked() const { return locked_; }

  private:
    // Held by reference, so the buffer must outlive the lock.
    const CVPixelBuffer& buffer_;
    bool locked_;
};

// Callers lock before calling this, so the address captured here is the locked one.
std::optional<CGPixelSource> sourceOf(const CVPixelBuffer& b) {
    const auto layout = layoutOf(b.pixelFormatType());
    if (!layout || b.baseAddress() == nullptr) {
        return std::nullopt;
    }
    return CGPixelSource{b.baseAddress(), b.width(), b.height(), b.bytesPerRow(), *layout};
}

// Output pixel (column, row from the top) of a w x h output whose bottom-left
// is the pipeline's `origin`, to source buffer pixel (u, v from the top).
CGAffineTransform deviceFromSource(const CIImage& image, const CVPixelBuffer& source,
                                   CGPoint origin, double outputHeight) {
    // Buffer rows count down from the top, so (u, v) becomes y-up (u, height - v), then the image
    // transform applies, then output row = outputHeight + origin.y - y. Example: height 100,
    // identity transform, origin (0, 0), outputHeight 100: buffer row 10 goes to y 90, then back
    // to output row 10.
    const CGAffineTransform buffer{1, 0, 0, -1, 0, static_cast<double>(source.height())};
    const CGAffineTransform output{1, 0, 0, -1, -origin.x, outputHeight + origin.y};
    return buffer.concatenating(image.transform()).concatenating(output);
}

}  // namespace

// The aliasing shared_ptr constructor with an empty owner points at `buffer` without owning it, so
// nothing keeps the buffer alive but the caller.
CIImage::CIImage(const CVPixelBuffer& buffer) : buffer_(std::shared_ptr<void>(), &buffer) {}
CIImage::CIImage(std::shared_ptr<const CVPixelBuffer> buffer) : buffer_(std::move(buffer)) {}

// The new transform acts after the existing one, on already-transformed coordinates; the copy
// shares the same buffer pointer.
CIImage CIImage::imageByApplyingTransform(const CGAffineTransform& transform) const {
    CIImage out = *this;
    out.transform_ = transform_.concatenating(transform);
    return out;
}

// An image without a buffer has an empty extent.
CGRect CIImage::extent() const {
    if (!buffer_) {
        return {};
    }
    return transform_.apply(CGRect{
        {0, 0}, {static_cast<double>(buffer_->width()), static_cast<double>(buffer_->height())}});
}

// Rendering a buffer into itself is refused. The source is read-locked before the output is
// locked.
void CIContext::render(const CIImage& image, CVPixelBuffer& output) const {
    if (!image.pixelBuffer()) {
        return;
    }
    const CVPixelBuffer& source = *image.pixelBuffer();
    const auto outLayout = layoutOf(output.pixelFormatType());
    if (!outLayout) {
        return;
    }
    ReadLock sourceLock(source);
    const bool same = &source == &output;
    // Short-circuiting means the output is locked only after the other checks pass, so the unlock
    // below always pairs with a lock that succeeded.
    if (!sourceLock.locked() || same || output.lockBaseAddress(0) != 0) {
        return;
    }
    if (const auto src = sourceOf(source); src && output.baseAddress() != nullptr) {
        const CGPixelTarget target{output.baseAddress(), output.width(), output.height(),
                                   output.bytesPerRow(), *outLayout};
        // Rows are zeroed first so pixels the image does not cover come out transparent. Only
        // width x bytesPerPixel bytes are cleared, leaving any row padding untouched.
        for (std::size_t y = 0; y < output.height(); ++y) {
            std::memset(output.baseAddress() + y * output.bytesPerRow(), 0,
                        output.width() * static_cast<std::size_t>(outLayout->bytesPerPixel));
        }
        CGDrawPixels(target, *src,
                     deviceFromSource(image, source, {0, 0}, static_cast<double>(output.height())),
                     1.0, kCGBlendModeCopy);
    }
    // This runs even when the source had no address, because the output lock was taken; the source
    // lock is released afterwards by ReadLock's destructor.
    output.unlockBaseAddress(0);
}

// The rectangle is rounded outward. Example: rect (0.5, 1.2, 2, 2) gives x0 0, y0 1, w = ceil(2.5)
// - 0 = 3, h = ceil(3.2) - 1 = 3.
CGImageRef CIContext::createCGImage(const CIImage& image, const CGRect& rect) const {
    if (!image.pixelBuffer()) {
        return nullptr;
    }
    const CGRect r = rect.standardized();
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    const double w = std::ceil(r.maxX()) - x0;
    const double h = std::ceil(r.maxY()) - y0;
    // The negated test also rejects NaN and infinite sizes. The pixel-count cap is checked before
    // any cast to size_t.
    if (!(w >= 1 && h >= 1 && w * h <= double(1ull << 32))) {
        return nullptr;
    }
    const CVPixelBuffer& source = *image.pixelBuffer();
    ReadLock lock(source);
    const auto src = sourceOf(source);
    if (!lock.locked() || !src) {
        return nullptr;
    }
    const auto width = static_cast<std::size_t>(w);
    const auto height = static_cast<std::size_t>(h);
    std::vector<std::uint8_t> pixels;
    if (!resizeVector(pixels, width * height * 4)) {
        return nullptr;
    }
    const CGPixelTarget target{pixels.data(), width, height, width * 4,
                               CGPixelLayout{4, 0, 1, 2, 3, false, true}};
    // Passing {x0, y0} and h puts the rounded rectangle's bottom-left at the new image's
    // bottom-left pixel corner.
    CGDrawPixels(target, *src, deviceFromSource(image, source, {x0, y0}, h), 1.0, kCGBlendModeCopy);
    // The premultiplied-last flag describes the same R, G, B, A target layout the pixels were
    // drawn in.
    auto made = CGImage::create(width, height, 8, 32, width * 4, CGColorSpace::createDeviceRGB(),
                                kCGImageAlphaPremultipliedLast, std::move(pixels));
    return made ? *made : nullptr;
}

// Options are ignored. Padding is dropped, so rowLength becomes the image's bytes per row.
// Example: 32BGRA, 3 pixels wide, gives rowLength 12 and 32 bits per pixel.
OSStatus VTCreateCGImageFromCVPixelBuffer(const CVPixelBuffer& buffer, const void* /*options*/,
                                          CGImageRef* image) {
    if (image == nullptr) {
        return kVTParameterErr;
    }
    const auto layout = layoutOf(buffer.pixelFormatType());
    if (!layout) {
        return kVTPixelTransferNotSupportedErr;
    }
    ReadLock lock(buffer);
    if (!lock.locked() || buffer.baseAddress() == nullptr) {
        return kVTParameterErr;
    }
    const auto bpp = static_cast<std::size_t>(layout->bytesPerPixel);
    const std::size_t rowLength = buffer.width() * bpp;
    std::vector<std::uint8_t> pixels;
    // A failed allocation reports a parameter error, not a separate status.
    if (!resizeVector(pixels, rowLength * buffer.height())) {
        return kVTParameterErr;
    }
    for (std::size_t y = 0; y < buffer.height(); ++y) {
        std::memcpy(pixels.data() + y * rowLength, buffer.rowOfPlaneUnchecked(0, y), rowLength);
    }
    const bool gray = layout->gray;
    auto made =
        CGImage::create(buffer.width(), buffer.height(), 8, bpp * 8, rowLength,
                        gray ? CGColorSpace::createDeviceGray() : CGColorSpace::createDeviceRGB(),
                        bitmapInfoOf(buffer.pixelFormatType()), std::move(pixels));
    // `image` is left untouched on this and every earlier failure path.
    if (!made) {
        return kVTParameterErr;
    }
    *image = *made;
    return 0;
}

}  // namespace letterpad::inline v1
