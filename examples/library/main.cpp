// Reads a PNG, scales it up twice over and turns it a quarter turn, keeps
// the best of a few overlapping detection boxes class by class, outlines the
// kept boxes and writes the result as a PNG.
//
//   letterpad-example input.png output.png

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <letterpad/drawing/cg_drawing.h>
#include <letterpad/graphics/cg_context.h>
#include <letterpad/graphics/image_io.h>
#include <letterpad/imaging/bounding_box.h>
#include <letterpad/imaging/image_conversion.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>

namespace {

// Outlines `box` (top-left origin, as detectors give them) in the context's
// y-up user space.
void outline(letterpad::CGContext& context, const letterpad::CGRect& box,
             letterpad::CGColor color) {
    constexpr double kLine = 2;
    const double height = static_cast<double>(context.height());
    const double x = box.minX();
    const double y = height - box.maxY();
    letterpad::CGContextSetFillColorWithColor(context, color);
    letterpad::CGContextFillRect(context, {x, y, box.width(), kLine});
    letterpad::CGContextFillRect(context, {x, y + box.height() - kLine, box.width(), kLine});
    letterpad::CGContextFillRect(context, {x, y, kLine, box.height()});
    letterpad::CGContextFillRect(context, {x + box.width() - kLine, y, kLine, box.height()});
}

int fail(const char* what) {
    std::fprintf(stderr, "letterpad-example: %s\n", what);
    return 1;
}

int fail(const letterpad::Error& error) {
    return fail(error.description().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return fail("usage: letterpad-example input.png output.png");
    }
    auto input = letterpad::loadImageFile(argv[1]);
    if (!input) {
        return fail(input.error());
    }

    // Into a pixel buffer, Lanczos-scaled to twice the size, turned a quarter
    // counter-clockwise. Each step returns its result or the reason it failed.
    auto buffer = letterpad::imaging::makeArgbPixelBuffer(**input);
    if (!buffer) {
        return fail(buffer.error());
    }
    const auto width = static_cast<std::int64_t>((*buffer)->width());
    const auto height = static_cast<std::int64_t>((*buffer)->height());
    auto scaled = letterpad::imaging::makeScaledBuffer(**buffer, width * 2, height * 2);
    if (!scaled) {
        return fail(scaled.error());
    }
    auto turned = letterpad::imaging::makeRotatedBuffer(**scaled, 1);
    if (!turned) {
        return fail(turned.error());
    }
    auto converted = letterpad::imaging::cgImageFromPixelBuffer(**turned);
    if (!converted) {
        return fail(converted.error());
    }
    const letterpad::CGImageRef& picture = *converted;

    // Detections of two classes in the turned picture; overlapping ones of
    // the same class are suppressed.
    const std::vector<letterpad::imaging::BoundingBox> boxes = {
        {0, 0.90f, {10, 10, 60, 60}}, {0, 0.80f, {15, 12, 60, 58}}, {0, 0.70f, {70, 100, 40, 50}},
        {1, 0.95f, {12, 14, 56, 56}}, {1, 0.60f, {20, 20, 50, 50}}, {1, 0.20f, {80, 20, 30, 30}},
    };
    const auto kept =
        letterpad::imaging::suppressOverlapsPerClass(2, boxes, /*scoreThreshold=*/0.3f,
                                                     /*iouThreshold=*/0.5f,
                                                     /*maxPerClass=*/5, /*maxTotal=*/10);
    if (!kept) {
        return fail(kept.error());
    }

    auto context = letterpad::CGContext::createBitmap(
        nullptr, picture->width(), picture->height(), 8, 0,
        letterpad::CGColorSpace::createDeviceRGB(), letterpad::kCGImageAlphaPremultipliedLast);
    if (!context) {
        return fail(context.error());
    }
    const letterpad::CGRect whole{0, 0, static_cast<double>(picture->width()),
                                  static_cast<double>(picture->height())};
    letterpad::CGContextDrawImage(**context, whole, *picture);
    const letterpad::CGColor colours[] = {letterpad::CGColor::makeRGB(1, 0.2, 0.2),
                                          letterpad::CGColor::makeRGB(0.2, 0.4, 1)};
    for (const std::int64_t i : *kept) {
        const auto& box = boxes[static_cast<std::size_t>(i)];
        std::printf("kept box %lld: class %lld, score %.2f\n", static_cast<long long>(i),
                    static_cast<long long>(box.classIndex), static_cast<double>(box.score));
        outline(**context, box.rect, colours[box.classIndex % 2]);
    }

    letterpad::CGImageRef result = (*context)->makeImage();
    if (!result) {
        return fail("out of memory");
    }
    if (auto written = letterpad::writePngFile(*result, argv[2]); !written) {
        return fail(written.error());
    }
    std::printf("wrote %s: %zu x %zu\n", argv[2], result->width(), result->height());
    return 0;
}
