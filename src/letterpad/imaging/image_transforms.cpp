#include <letterpad/imaging/image_transforms.h>

#include <cmath>

#include <letterpad/drawing/cg_drawing.h>
#include <letterpad/drawing/ui_graphics.h>

namespace letterpad::inline v1::imaging {

UIImage resizedImage(const UIImage& image, CGSize size, double scale) {
    UIGraphicsImageRendererFormat format = UIGraphicsImageRendererFormat::defaultFormat();
    format.setScale(scale);
    const UIGraphicsImageRenderer renderer(size, format);
    return renderer.imageWithActions([&](UIGraphicsImageRendererContext&) {
        drawInRect(image, CGRect{{0, 0}, size});
    });
}

UIImage rotatedImage(const UIImage& image, double degrees, bool keepSize) {
    const double angle = degrees * 3.141592653589793 / 180.0;
    const CGSize own = image.size();
    const double c = std::fabs(std::cos(angle));
    const double s = std::fabs(std::sin(angle));
    const CGSize bounding{own.width * c + own.height * s, own.width * s + own.height * c};
    const CGSize canvas = keepSize ? own : bounding;
    const double W = std::floor(canvas.width);
    const double H = std::floor(canvas.height);
    const UIGraphicsImageRenderer renderer(CGSize{W, H});
    return renderer.imageWithActions([&](UIGraphicsImageRendererContext& context) {
        CGContext& cg = context.cgContext();
        CGContextSetFillColorWithColor(cg, CGColor::makeGray(0, 1));
        CGContextFillRect(cg, CGRect{{0, 0}, {W, H}});
        CGContextTranslateCTM(cg, W * 0.5, H * 0.5);
        CGContextRotateCTM(cg, angle);
        drawInRect(image, CGRect{{-own.width * 0.5, -own.height * 0.5}, own});
    });
}

}  // namespace letterpad::inline v1::imaging
