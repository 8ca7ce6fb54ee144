#include <letterpad/imaging/image_conversion.h>

#include <cmath>
#include <string>
#include <variant>

#include <letterpad/platform/drawing/cg_drawing.h>
#include <letterpad/platform/drawing/ui_graphics.h>
#include <letterpad/platform/graphics/cg_context.h>

namespace imaging {

using namespace platform;

namespace {

using Source = std::variant<const UIImage*, const CGImage*>;

CVPixelBufferRef drawIntoNewPixelBuffer(Source source, std::int64_t width, std::int64_t height,
                                        OSType format, const CGColorSpaceRef& space,
                                        CGBitmapInfo info, Executor* executor) {
    AttributeDictionary attributes{
        {std::string(kCVPixelBufferCGImageCompatibilityKey), true},
        {std::string(kCVPixelBufferCGBitmapContextCompatibilityKey), true},
    };
    auto created = CVPixelBuffer::create(width, height, format, std::move(attributes));
    if (!created || !*created) {
        return nullptr;
    }
    CVPixelBufferRef buffer = *created;
    if (buffer->lockBaseAddress(0) != kCVReturnSuccess) {
        return nullptr;
    }
    auto context = CGContext::createBitmap(buffer->baseAddress(), buffer->width(), buffer->height(),
                                           8, buffer->bytesPerRow(), space, info);
    if (!context) {
        buffer->unlockBaseAddress(0);
        return nullptr;
    }
    const CGRect rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
    if (const UIImage* const* ui = std::get_if<const UIImage*>(&source)) {
        UIGraphicsPushContext(*context);
        (*context)->translateCTM(0, static_cast<double>(height));
        (*context)->scaleCTM(1, -1);
        if (executor != nullptr) {
            drawInRect(**ui, rect, *executor);
        } else {
            drawInRect(**ui, rect);
        }
        UIGraphicsPopContext();
    } else if (executor != nullptr) {
        CGContextDrawImage(**context, rect, *std::get<const CGImage*>(source), *executor);
    } else {
        CGContextDrawImage(**context, rect, *std::get<const CGImage*>(source));
    }
    context->reset();
    buffer->unlockBaseAddress(0);
    return buffer;
}

std::int64_t truncated(double points) {
    // Sizes beyond any buffer are left for creation to refuse.
    if (!(points < 9.0e18)) {
        return INT64_MAX;
    }
    return static_cast<std::int64_t>(std::trunc(points));
}

CVPixelBufferRef argb(Source s, std::int64_t w, std::int64_t h, Executor* executor = nullptr) {
    return drawIntoNewPixelBuffer(s, w, h, kCVPixelFormatType_32ARGB,
                                  CGColorSpace::createDeviceRGB(), kCGImageAlphaNoneSkipFirst,
                                  executor);
}

CVPixelBufferRef gray(Source s, std::int64_t w, std::int64_t h, Executor* executor = nullptr) {
    return drawIntoNewPixelBuffer(s, w, h, kCVPixelFormatType_OneComponent8,
                                  CGColorSpace::createDeviceGray(), kCGImageAlphaNone, executor);
}

std::vector<std::uint8_t> rgbaBytes(const CGImage& image, Executor* executor) {
    const std::size_t width = image.width();
    const std::size_t height = image.height();
    std::vector<std::uint8_t> bytes(width * height * 4);
    if (!image.colorSpace()) {
        return bytes;
    }
    auto context = CGContext::createBitmap(bytes.data(), width, height, 8, width * 4,
                                           image.colorSpace(), kCGImageAlphaPremultipliedLast);
    if (context) {
        const CGRect rect{{0, 0}, {static_cast<double>(width), static_cast<double>(height)}};
        if (executor != nullptr) {
            CGContextDrawImage(**context, rect, image, *executor);
        } else {
            CGContextDrawImage(**context, rect, image);
        }
    }
    return bytes;
}

CGImageRef imageFromBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                          std::int64_t height, std::size_t bytesPerPixel) {
    std::size_t rowBytes = 0;
    std::size_t needed = 0;
    if (width <= 0 || height <= 0 ||
        __builtin_mul_overflow(static_cast<std::size_t>(width), bytesPerPixel, &rowBytes) ||
        __builtin_mul_overflow(rowBytes, static_cast<std::size_t>(height), &needed) ||
        bytes.size() < needed) {
        return nullptr;
    }
    const bool rgba = bytesPerPixel == 4;
    // The context only reads the caller's bytes: it is snapshotted, never drawn into.
    auto context = CGContext::createBitmap(
        const_cast<std::uint8_t*>(bytes.data()), static_cast<std::size_t>(width),
        static_cast<std::size_t>(height), 8, rowBytes,
        rgba ? CGColorSpace::createDeviceRGB() : CGColorSpace::createDeviceGray(),
        rgba ? kCGImageAlphaPremultipliedLast : kCGImageAlphaNone);
    if (!context) {
        return nullptr;
    }
    return CGBitmapContextCreateImage(**context);
}

std::optional<UIImage> wrap(CGImageRef image, double scale, UIImageOrientation orientation) {
    if (!image) {
        return std::nullopt;
    }
    return UIImage(std::move(image), scale, orientation);
}

}  // namespace

CVPixelBufferRef makeArgbPixelBuffer(const UIImage& image) {
    const CGSize size = image.size();
    return argb(&image, truncated(size.width), truncated(size.height));
}
CVPixelBufferRef makeArgbPixelBuffer(const UIImage& image, std::int64_t width,
                                     std::int64_t height) {
    return argb(&image, width, height);
}
CVPixelBufferRef makeArgbPixelBuffer(const CGImage& image) {
    return argb(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()));
}
CVPixelBufferRef makeArgbPixelBuffer(const CGImage& image, std::int64_t width,
                                     std::int64_t height) {
    return argb(&image, width, height);
}
CVPixelBufferRef makeGrayPixelBuffer(const UIImage& image) {
    const CGSize size = image.size();
    return gray(&image, truncated(size.width), truncated(size.height));
}
CVPixelBufferRef makeGrayPixelBuffer(const UIImage& image, std::int64_t width,
                                     std::int64_t height) {
    return gray(&image, width, height);
}
CVPixelBufferRef makeGrayPixelBuffer(const CGImage& image) {
    return gray(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()));
}
CVPixelBufferRef makeGrayPixelBuffer(const CGImage& image, std::int64_t width,
                                     std::int64_t height) {
    return gray(&image, width, height);
}

std::optional<std::vector<std::uint8_t>> rgbaPixelBytes(const UIImage& image) {
    if (!image.cgImage()) {
        return std::nullopt;
    }
    return rgbaPixelBytes(*image.cgImage());
}

std::vector<std::uint8_t> rgbaPixelBytes(const CGImage& image) {
    return rgbaBytes(image, nullptr);
}

std::optional<UIImage> imageFromRgbaBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                          std::int64_t height, double scale,
                                          UIImageOrientation orientation) {
    return wrap(imageFromBytes(bytes, width, height, 4), scale, orientation);
}
CGImageRef imageFromRgbaBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                              std::int64_t height) {
    return imageFromBytes(bytes, width, height, 4);
}
std::optional<UIImage> imageFromGrayBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                                          std::int64_t height, double scale,
                                          UIImageOrientation orientation) {
    return wrap(imageFromBytes(bytes, width, height, 1), scale, orientation);
}
CGImageRef imageFromGrayBytes(std::span<const std::uint8_t> bytes, std::int64_t width,
                              std::int64_t height) {
    return imageFromBytes(bytes, width, height, 1);
}

CGImageRef cgImageFromPixelBuffer(CVPixelBuffer& buffer) {
    CGImageRef image;
    if (VTCreateCGImageFromCVPixelBuffer(buffer, nullptr, &image) != 0) {
        return nullptr;
    }
    return image;
}

CGImageRef cgImageFromPixelBuffer(CVPixelBuffer& buffer, const CIContext& context) {
    const CIImage image(buffer);
    return context.createCGImage(
        image, CGRect{{0, 0},
                      {static_cast<double>(buffer.width()), static_cast<double>(buffer.height())}});
}

CVPixelBufferRef makeArgbPixelBuffer(const UIImage& image, Executor& executor) {
    const CGSize size = image.size();
    return argb(&image, truncated(size.width), truncated(size.height), &executor);
}
CVPixelBufferRef makeArgbPixelBuffer(const UIImage& image, std::int64_t width, std::int64_t height,
                                     Executor& executor) {
    return argb(&image, width, height, &executor);
}
CVPixelBufferRef makeArgbPixelBuffer(const CGImage& image, Executor& executor) {
    return argb(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()), &executor);
}
CVPixelBufferRef makeArgbPixelBuffer(const CGImage& image, std::int64_t width, std::int64_t height,
                                     Executor& executor) {
    return argb(&image, width, height, &executor);
}
CVPixelBufferRef makeGrayPixelBuffer(const UIImage& image, Executor& executor) {
    const CGSize size = image.size();
    return gray(&image, truncated(size.width), truncated(size.height), &executor);
}
CVPixelBufferRef makeGrayPixelBuffer(const UIImage& image, std::int64_t width, std::int64_t height,
                                     Executor& executor) {
    return gray(&image, width, height, &executor);
}
CVPixelBufferRef makeGrayPixelBuffer(const CGImage& image, Executor& executor) {
    return gray(&image, static_cast<std::int64_t>(image.width()),
                static_cast<std::int64_t>(image.height()), &executor);
}
CVPixelBufferRef makeGrayPixelBuffer(const CGImage& image, std::int64_t width, std::int64_t height,
                                     Executor& executor) {
    return gray(&image, width, height, &executor);
}

std::optional<std::vector<std::uint8_t>> rgbaPixelBytes(const UIImage& image, Executor& executor) {
    if (!image.cgImage()) {
        return std::nullopt;
    }
    return rgbaBytes(*image.cgImage(), &executor);
}

std::vector<std::uint8_t> rgbaPixelBytes(const CGImage& image, Executor& executor) {
    return rgbaBytes(image, &executor);
}

}  // namespace imaging
