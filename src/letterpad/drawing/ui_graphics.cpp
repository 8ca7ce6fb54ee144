/*
 * Keeps a per-thread stack of current contexts and draws UIImages into the top one.
 * drawImageInRect combines an orientation transform with a scale onto the rectangle and hands the
 * result to CGContextDrawImageMapped. imageWithActions makes a premultiplied RGBA bitmap context
 * with a y-down point space. It pushes that context as current while the actions run, then pops it
 * and returns a snapshot.
 */
#include <letterpad/drawing/ui_graphics.h>

#include <cmath>
#include <vector>

#include <letterpad/drawing/cg_drawing.h>

namespace letterpad::inline v1 {

namespace {
// Being thread_local, a push on one thread never changes another thread's current context.
thread_local std::vector<CGContextRef> tContexts;

// Maps pixel (u, v) of the stored bitmap (v down from the top) into the
// displayed image's pixel space for the orientation.
CGAffineTransform displayedFromStored(UIImageOrientation o, double w, double h) {
    // Entries are {a, b, c, d, tx, ty} with x' = a u + c v + tx and y' = b u + d v + ty. Example,
    // left with w 4, h 2: stored (0, 0) goes to (0, 4), the bottom-left corner of the 2 x 4
    // displayed image.
    switch (o) {
        case UIImageOrientation::up:
            return {1, 0, 0, 1, 0, 0};
        case UIImageOrientation::down:
            return {-1, 0, 0, -1, w, h};
        case UIImageOrientation::left:
            return {0, -1, 1, 0, 0, w};
        case UIImageOrientation::right:
            return {0, 1, -1, 0, h, 0};
        case UIImageOrientation::upMirrored:
            return {-1, 0, 0, 1, w, 0};
        case UIImageOrientation::downMirrored:
            return {1, 0, 0, -1, 0, h};
        case UIImageOrientation::leftMirrored:
            return {0, -1, -1, 0, h, w};
        case UIImageOrientation::rightMirrored:
            return {0, 1, 1, 0, 0, 0};
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

// The quarter turns put the stored width along the displayed height.
bool swapsSides(UIImageOrientation o) {
    return o == UIImageOrientation::left || o == UIImageOrientation::right ||
           o == UIImageOrientation::leftMirrored || o == UIImageOrientation::rightMirrored;
}
}  // namespace

void UIGraphicsPushContext(CGContextRef context) {
    tContexts.push_back(std::move(context));
}

void UIGraphicsPopContext() {
    if (!tContexts.empty()) {
        tContexts.pop_back();
    }
}

CGContextRef UIGraphicsGetCurrentContext() {
    return tContexts.empty() ? nullptr : tContexts.back();
}

namespace {

// Example: a 4 x 2 bitmap with orientation left displays as 2 x 4. Drawn into a 10 x 20 rect,
// toRect scales by 5 on both axes.
void drawImageInRect(const UIImage& image, const CGRect& rect, Executor* executor) {
    const CGContextRef context = UIGraphicsGetCurrentContext();
    const CGImageRef& bitmap = image.cgImage();
    if (!context || !bitmap) {
        return;
    }
    const auto w = static_cast<double>(bitmap->width());
    const auto h = static_cast<double>(bitmap->height());
    const UIImageOrientation o = image.imageOrientation();
    const double dw = swapsSides(o) ? h : w;
    const double dh = swapsSides(o) ? w : h;
    // Standardizing turns negative widths or heights positive, so they never mirror the image.
    const CGRect r = rect.standardized();
    // Displayed pixels onto the rectangle, y down as UIKit draws.
    const CGAffineTransform toRect{r.width() / dw, 0, 0, r.height() / dh, r.minX(), r.minY()};
    const CGAffineTransform m = displayedFromStored(o, w, h).concatenating(toRect);
    if (executor != nullptr) {
        CGContextDrawImageMapped(*context, *bitmap, m, *executor);
    } else {
        CGContextDrawImageMapped(*context, *bitmap, m);
    }
}

}  // namespace

void drawInRect(const UIImage& image, const CGRect& rect) {
    drawImageInRect(image, rect, nullptr);
}

void drawInRect(const UIImage& image, const CGRect& rect, Executor& executor) {
    drawImageInRect(image, rect, &executor);
}

UIImage UIGraphicsImageRenderer::imageWithActions(
    const std::function<void(UIGraphicsImageRendererContext&)>& actions) const {
    // Example: a 10.3 x 5 size at scale 2 gives pw = ceil(20.6) = 21 and ph = 10.
    const double scale = std::isfinite(format_.scale) && format_.scale > 0 ? format_.scale : 1.0;
    const double pw = std::ceil(size_.width * scale);
    const double ph = std::ceil(size_.height * scale);
    // Refuse sizes no bitmap could hold rather than overflow.
    if (!(pw >= 1 && ph >= 1 && pw * ph <= double(1ull << 32))) {
        return UIImage();
    }
    auto context = CGContext::createBitmap(
        nullptr, static_cast<std::size_t>(pw), static_cast<std::size_t>(ph), 8, 0,
        CGColorSpace::createDeviceRGB(), kCGImageAlphaPremultipliedLast);
    if (!context) {
        return UIImage();
    }
    CGContext& cg = **context;
    // Together with the scale, user (x, y) maps to device (scale x, ph - scale y), so user (0, 0)
    // lands at the top of the bitmap.
    cg.translateCTM(0, ph);
    cg.scaleCTM(scale, -scale);
    UIGraphicsImageRendererContext rendererContext(*context);
    UIGraphicsPushContext(*context);
    // An empty function is skipped, leaving the bitmap as created.
    if (actions) {
        actions(rendererContext);
    }
    UIGraphicsPopContext();
    // The pixels are already stored as displayed, so the orientation is up; the scale matches the
    // one used to size the bitmap.
    return UIImage(cg.makeImage(), scale, UIImageOrientation::up);
}

}  // namespace letterpad::inline v1
