// Reads a PNG, scales it up twice over and turns it a quarter turn, keeps
// the best of a few overlapping detection boxes class by class, outlines the
// kept boxes and writes the result as a PNG.
//
//   letterpad-example input.png output.png

#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include <letterpad/imaging/bounding_box.h>
#include <letterpad/imaging/image_conversion.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>
#include <letterpad/platform/drawing/cg_drawing.h>
#include <letterpad/platform/graphics/cg_context.h>
#include <letterpad/platform/graphics/image_io.h>

namespace {

// Outlines `box` (top-left origin, as detectors give them) in the context's
// y-up user space.
void outline(platform::CGContext& context, const platform::CGRect& box, platform::CGColor color) {
    constexpr double kLine = 2;
    const double height = static_cast<double>(context.height());
    const double x = box.minX();
    const double y = height - box.maxY();
    platform::CGContextSetFillColorWithColor(context, color);
    platform::CGContextFillRect(context, {x, y, box.width(), kLine});
    platform::CGContextFillRect(context, {x, y + box.height() - kLine, box.width(), kLine});
    platform::CGContextFillRect(context, {x, y, kLine, box.height()});
    platform::CGContextFillRect(context, {x + box.width() - kLine, y, kLine, box.height()});
}

int fail(const char* what) {
    std::fprintf(stderr, "letterpad-example: %s\n", what);
    return 1;
}

int fail(const platform::Error& error) {
    return fail(error.description().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return fail("usage: letterpad-example input.png output.png");
    }
    auto input = platform::loadImageFile(argv[1]);
    if (!input) {
        return fail(input.error());
    }

    // Into a pixel buffer, Lanczos-scaled to twice the size, turned a quarter
    // counter-clockwise. Each step returns its result or the reason it failed.
    auto buffer = imaging::makeArgbPixelBuffer(**input);
    if (!buffer) {
        return fail(buffer.error());
    }
    const auto width = static_cast<std::int64_t>((*buffer)->width());
    const auto height = static_cast<std::int64_t>((*buffer)->height());
    auto scaled = imaging::makeScaledBuffer(**buffer, width * 2, height * 2);
    if (!scaled) {
        return fail(scaled.error());
    }
    auto turned = imaging::makeRotatedBuffer(**scaled, 1);
    if (!turned) {
        return fail(turned.error());
    }
    auto converted = imaging::cgImageFromPixelBuffer(**turned);
    if (!converted) {
        return fail(converted.error());
    }
    const platform::CGImageRef& picture = *converted;

    // Detections of two classes in the turned picture; overlapping ones of
    // the same class are suppressed.
    const std::vector<imaging::BoundingBox> boxes = {
        {0, 0.90f, {10, 10, 60, 60}}, {0, 0.80f, {15, 12, 60, 58}}, {0, 0.70f, {70, 100, 40, 50}},
        {1, 0.95f, {12, 14, 56, 56}}, {1, 0.60f, {20, 20, 50, 50}}, {1, 0.20f, {80, 20, 30, 30}},
    };
    const auto kept = imaging::suppressOverlapsPerClass(2, boxes, /*scoreThreshold=*/0.3f,
                                                        /*iouThreshold=*/0.5f,
                                                        /*maxPerClass=*/5, /*maxTotal=*/10);
    if (!kept) {
        return fail(kept.error());
    }

    auto context = platform::CGContext::createBitmap(
        nullptr, picture->width(), picture->height(), 8, 0,
        platform::CGColorSpace::createDeviceRGB(), platform::kCGImageAlphaPremultipliedLast);
    if (!context) {
        return fail(context.error());
    }
    const platform::CGRect whole{0, 0, static_cast<double>(picture->width()),
                                 static_cast<double>(picture->height())};
    platform::CGContextDrawImage(**context, whole, *picture);
    const platform::CGColor colours[] = {platform::CGColor::makeRGB(1, 0.2, 0.2),
                                         platform::CGColor::makeRGB(0.2, 0.4, 1)};
    for (const std::int64_t i : *kept) {
        const auto& box = boxes[static_cast<std::size_t>(i)];
        std::printf("kept box %lld: class %lld, score %.2f\n", static_cast<long long>(i),
                    static_cast<long long>(box.classIndex), static_cast<double>(box.score));
        outline(**context, box.rect, colours[box.classIndex % 2]);
    }

    platform::CGImageRef result = (*context)->makeImage();
    if (!result) {
        return fail("out of memory");
    }
    if (auto written = platform::writePngFile(*result, argv[2]); !written) {
        return fail(written.error());
    }
    std::printf("wrote %s: %zu x %zu\n", argv[2], result->width(), result->height());
    return 0;
}
