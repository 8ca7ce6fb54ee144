/*
 * Draws images and fills rectangles straight into a CGContext's pixel memory in software.
 * drawImageMapped joins the caller's image-to-user transform, the context's CTM and a flip to
 * top-down rows into one device-from-image matrix. drawPixels then either copies rows when that
 * matrix is a whole-pixel translation, with an AVX2 shortcut for opaque 4-byte pixels, or maps
 * each device pixel centre back into the image and samples it bilinearly. Every pixel passes
 * through Premultiplied floats: readPixel converts from the source layout, and writePixel blends
 * and stores in the target layout. Image rows can be split into bands for an optional Executor,
 * while CGContextFillRect loops over its pixels directly.
 */
#include <letterpad/drawing/cg_drawing.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <letterpad/graphics/cpu_dispatch.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Decides at compile time whether the AVX2 row copy is built; other targets use only the scalar
// loop.
#define LETTERPAD_DRAWING_X86 1
#else
#define LETTERPAD_DRAWING_X86 0
#endif

namespace letterpad::inline v1 {

namespace {

// Weights that turn a colour into one grey value for grey target layouts.
constexpr float kLumaR = 0.299f;
constexpr float kLumaG = 0.587f;
constexpr float kLumaB = 0.114f;

// A premultiplied colour, components 0 ... 255.
struct Premultiplied {
    float r, g, b, a;
};

// A negative red index marks an alpha-only layout, read as black with that alpha; a layout without
// alpha is read as opaque. Straight alpha is premultiplied here, e.g. red 200 at alpha 128 gives
// 200 * 128 / 255 ≈ 100.4.
Premultiplied readPixel(const CGPixelSource& s, const std::uint8_t* p) {
    const CGPixelLayout& l = s.layout;
    if (l.red < 0) {  // alpha only
        return {0, 0, 0, static_cast<float>(p[l.alpha])};
    }
    Premultiplied c{static_cast<float>(p[l.red]), static_cast<float>(p[l.green]),
                    static_cast<float>(p[l.blue]), 255.0f};
    if (l.alpha >= 0) {
        c.a = p[l.alpha];
        if (!l.premultiplied) {
            const float k = c.a / 255.0f;
            c.r *= k, c.g *= k, c.b *= k;
        }
    }
    return c;
}

// Rounds to nearest by adding 0.5, then clamps: 100.4 gives 100, 254.7 gives 255 and any negative
// value gives 0.
std::uint8_t toByte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f));
}

// For a colour layout with no alpha, returns the index of a byte that red, green and blue leave
// unused, such as the padding byte of a 4-byte pixel; writePixel sets that byte to 255. Returns -1
// when the layout has alpha, is alpha-only or has no spare byte.
int skippedByte(const CGPixelLayout& l) {
    if (l.alpha >= 0 || l.red < 0) {
        return -1;
    }
    for (int i = 0; i < l.bytesPerPixel; ++i) {
        if (i != l.red && i != l.green && i != l.blue) {
            return i;
        }
    }
    return -1;
}

// Every mode other than copy is source-over: result = source + destination * (1 - source alpha). A
// destination without alpha counts as opaque, and one without colour counts as black. E.g. (100,
// 0, 0, 128) over white gives keep ≈ 0.498, so red is 100 + 127 = 227, green and blue are 127 and
// alpha is 255. A grey target keeps only the luma of the result, in its red byte.
void writePixel(const CGPixelLayout& l, int skip, std::uint8_t* p, Premultiplied c,
                CGBlendMode mode) {
    const bool destHasColor = l.red >= 0;
    if (mode != kCGBlendModeCopy) {
        // Source-over, in premultiplied form.
        const float keep = 1.0f - c.a / 255.0f;
        Premultiplied d{0, 0, 0, 255.0f};
        if (destHasColor) {
            d.r = p[l.red], d.g = p[l.green], d.b = p[l.blue];
        }
        if (l.alpha >= 0) {
            d.a = p[l.alpha];
        }
        if (l.gray) {
            // The destination's grey stands for all three components.
            c.r = c.g = c.b = kLumaR * c.r + kLumaG * c.g + kLumaB * c.b;
        }
        c = {c.r + d.r * keep, c.g + d.g * keep, c.b + d.b * keep, c.a + d.a * keep};
    } else if (l.gray) {
        c.r = c.g = c.b = kLumaR * c.r + kLumaG * c.g + kLumaB * c.b;
    }
    if (l.alpha >= 0) {
        p[l.alpha] = toByte(c.a);
    }
    if (destHasColor) {
        p[l.red] = toByte(c.r);
        if (!l.gray) {
            p[l.green] = toByte(c.g);
            p[l.blue] = toByte(c.b);
        }
    }
    if (skip >= 0) {
        p[skip] = 255;
    }
}

#if LETTERPAD_DRAWING_X86
// The layouts the AVX2 path handles: four bytes per pixel with separate red, green and blue.
bool isFourByteColor(const CGPixelLayout& l) {
    return l.bytesPerPixel == 4 && !l.gray && l.red >= 0;
}

// Reorders 4-byte colour pixels for a row whose source pixels are opaque, 8 at
// a time; returns how many leading pixels it handled (stops at the first group
// with a pixel that is not opaque, which the caller then blends).
__attribute__((target("avx2"))) std::size_t shuffleOpaqueAvx2(const std::uint8_t* src,
                                                              std::uint8_t* dst, std::size_t count,
                                                              const std::uint8_t order[4],
                                                              const std::uint8_t fill[4],
                                                              int sourceAlpha) {
    alignas(32) std::uint8_t mask[32];
    alignas(32) std::uint8_t constant[32];
    alignas(32) std::uint8_t alphaMask[32] = {};
    // _mm256_shuffle_epi8 picks bytes only within each 16-byte lane, so each index counts from the
    // first of the lane's four pixels: (pixel % 4) * 4 + source byte. An index of 0x80 zeroes the
    // byte, and the OR with constant then fills it, e.g. with 255 for a target alpha or padding
    // byte. For a BGRA source going into RGBA, order is {2, 1, 0, 0xFF}, so the first byte of
    // pixel 5 takes index 1 * 4 + 2 = 6.
    for (int i = 0; i < 32; ++i) {
        const int pixel = i / 4;
        const int byte = i % 4;
        mask[i] =
            order[byte] == 0xFF ? 0x80 : static_cast<std::uint8_t>((pixel % 4) * 4 + order[byte]);
        constant[i] = fill[byte];
        if (sourceAlpha >= 0 && byte == sourceAlpha) {
            alphaMask[i] = 0xFF;
        }
    }
    const __m256i m = _mm256_load_si256(reinterpret_cast<const __m256i*>(mask));
    const __m256i k = _mm256_load_si256(reinterpret_cast<const __m256i*>(constant));
    const __m256i am = _mm256_load_si256(reinterpret_cast<const __m256i*>(alphaMask));
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x * 4));
        // testc is true only when every bit of the alpha mask is also set in v, that is, when all
        // eight source alphas are 255.
        if (sourceAlpha >= 0 &&
            !_mm256_testc_si256(_mm256_and_si256(v, am), am)) {  // some alpha below 255
            break;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x * 4),
                            _mm256_or_si256(_mm256_shuffle_epi8(v, m), k));
    }
    return x;
}
#endif

// Whole-pixel translation: one source row to one target row, no resampling.
void copyRow(const CGPixelTarget& t, const CGPixelSource& s, const std::uint8_t* src,
             std::uint8_t* dst, std::size_t count, CGFloat alpha, CGBlendMode mode) {
    // Used only for whole-pixel translations, so source and target pixels pair one to one. The
    // returned count from the shortcut is where the scalar loop resumes.
    const int skip = skippedByte(t.layout);
    std::size_t x = 0;
#if LETTERPAD_DRAWING_X86
    // The shortcut needs AVX2, a global alpha of exactly 1 and 4-byte colour on both sides. Under
    // source-over it shuffles only opaque source pixels, which come out the same whatever the
    // blend mode.
    if (cpu::kernelsUse(cpu::Extension::avx2) && alpha == 1.0 && isFourByteColor(t.layout) &&
        isFourByteColor(s.layout) &&
        (s.layout.alpha < 0 || s.layout.premultiplied || mode == kCGBlendModeCopy)) {
        // Opaque pixels come out the same whatever the blend mode.
        std::uint8_t order[4];
        std::uint8_t fill[4] = {0, 0, 0, 0};
        order[t.layout.red] = static_cast<std::uint8_t>(s.layout.red);
        order[t.layout.green] = static_cast<std::uint8_t>(s.layout.green);
        order[t.layout.blue] = static_cast<std::uint8_t>(s.layout.blue);
        if (t.layout.alpha >= 0) {
            order[t.layout.alpha] = 0xFF;
            fill[t.layout.alpha] = 255;
        } else if (skip >= 0) {
            order[skip] = 0xFF;
            fill[skip] = 255;
        }
        // Copy carries the source alpha byte across instead of filling the alpha with 255.
        if (t.layout.alpha >= 0 && s.layout.alpha >= 0 && mode == kCGBlendModeCopy) {
            order[t.layout.alpha] = static_cast<std::uint8_t>(s.layout.alpha);
            fill[t.layout.alpha] = 0;
        }
        // Copy takes every pixel, so the opacity check is switched off; when blending, the source
        // alpha byte is what gets tested.
        const int checkAlpha = mode == kCGBlendModeCopy ? -1 : s.layout.alpha;
        // With copy and a source alpha, the source alpha is carried over; the
        // colour of a premultiplied source needs no change.
        if (!(mode == kCGBlendModeCopy && s.layout.alpha >= 0 && !s.layout.premultiplied)) {
            x = shuffleOpaqueAvx2(src, dst, count, order, fill, checkAlpha);
        }
    }
#endif
    const auto sp = static_cast<std::size_t>(s.layout.bytesPerPixel);
    const auto tp = static_cast<std::size_t>(t.layout.bytesPerPixel);
    const auto a = static_cast<float>(alpha);
    // Scalar tail, starting from 0 or from wherever the shortcut stopped. The global alpha scales
    // all four premultiplied components alike.
    for (; x < count; ++x) {
        Premultiplied c = readPixel(s, src + x * sp);
        c = {c.r * a, c.g * a, c.b * a, c.a * a};
        writePixel(t.layout, skip, dst + x * tp, c, mode);
    }
}

// Moves the sample point onto pixel centres and clamps it, so points near an edge repeat the edge
// pixel. E.g. u = 3.75 gives fx = 3.25, x0 = 3, x1 = 4 and a weight of 0.25 toward x1. Mixing
// premultiplied values keeps the colour of transparent neighbours from bleeding in. Width and
// height must both be at least 1.
Premultiplied sampleBilinear(const CGPixelSource& s, double u, double v) {
    // (u, v) in pixel units with pixel centres at half-integers.
    const double fx = std::clamp(u - 0.5, 0.0, static_cast<double>(s.width - 1));
    const double fy = std::clamp(v - 0.5, 0.0, static_cast<double>(s.height - 1));
    const auto x0 = static_cast<std::size_t>(fx);
    const auto y0 = static_cast<std::size_t>(fy);
    const std::size_t x1 = std::min(x0 + 1, s.width - 1);
    const std::size_t y1 = std::min(y0 + 1, s.height - 1);
    const auto wx = static_cast<float>(fx - static_cast<double>(x0));
    const auto wy = static_cast<float>(fy - static_cast<double>(y0));
    const auto bpp = static_cast<std::size_t>(s.layout.bytesPerPixel);
    const std::uint8_t* r0 = s.data + y0 * s.bytesPerRow;
    const std::uint8_t* r1 = s.data + y1 * s.bytesPerRow;
    const Premultiplied p00 = readPixel(s, r0 + x0 * bpp);
    const Premultiplied p01 = readPixel(s, r0 + x1 * bpp);
    const Premultiplied p10 = readPixel(s, r1 + x0 * bpp);
    const Premultiplied p11 = readPixel(s, r1 + x1 * bpp);
    auto mix = [&](float a, float b, float c, float d) {
        return (a * (1 - wx) + b * wx) * (1 - wy) + (c * (1 - wx) + d * wx) * wy;
    };
    return {mix(p00.r, p01.r, p10.r, p11.r), mix(p00.g, p01.g, p10.g, p11.g),
            mix(p00.b, p01.b, p10.b, p11.b), mix(p00.a, p01.a, p10.a, p11.a)};
}

// NaN and infinities fail isfinite, so a broken translation never takes the row-copy path.
bool isWhole(double v) {
    return std::isfinite(v) && v == std::floor(v);
}

// Returns without drawing when either buffer is null or empty, or when the matrix is singular or
// not finite, because its inverse is needed below.
void drawPixels(const CGPixelTarget& target, const CGPixelSource& source,
                const CGAffineTransform& deviceFromImage, CGFloat alpha, CGBlendMode mode,
                Executor* executor) {
    if (target.data == nullptr || source.data == nullptr || source.width == 0 ||
        source.height == 0 || target.width == 0 || target.height == 0) {
        return;
    }
    const CGAffineTransform& m = deviceFromImage;
    const double det = m.a * m.d - m.b * m.c;
    if (!(det != 0) || !std::isfinite(det)) {
        return;
    }
    const CGRect imageRect{{0, 0},
                           {static_cast<double>(source.width), static_cast<double>(source.height)}};
    const CGRect bounds = m.apply(imageRect);
    const double tw = static_cast<double>(target.width);
    const double th = static_cast<double>(target.height);
    // Device pixels whose centres may fall inside the image.
    const double x0 = std::clamp(std::floor(bounds.minX()), 0.0, tw);
    const double x1 = std::clamp(std::ceil(bounds.maxX()), 0.0, tw);
    const double y0 = std::clamp(std::floor(bounds.minY()), 0.0, th);
    const double y1 = std::clamp(std::ceil(bounds.maxY()), 0.0, th);
    // A box that lies wholly off the target, or has a NaN bound, leaves nothing to draw.
    if (!(x1 > x0) || !(y1 > y0)) {
        return;
    }
    const auto px0 = static_cast<std::size_t>(x0);
    const auto px1 = static_cast<std::size_t>(x1);
    const auto py0 = static_cast<std::size_t>(y0);
    const auto py1 = static_cast<std::size_t>(y1);
    const auto tpp = static_cast<std::size_t>(target.layout.bytesPerPixel);

    // Every device row is drawn from the source alone, so bands of rows may
    // run anywhere and give the same bytes.
    const std::size_t work =
        (px1 - px0) * (py1 - py0) * (tpp + static_cast<std::size_t>(source.layout.bytesPerPixel));
    // With unit scale and whole tx and ty, each target row is a straight run of source pixels.
    // E.g. tx = -10 makes x0 = 0 and sx = 10, which skips the image's first ten columns. The box
    // is the image moved by whole pixels and clamped to the target, so sx and sy stay inside the
    // source.
    if (m.a == 1 && m.d == 1 && m.b == 0 && m.c == 0 && isWhole(m.tx) && isWhole(m.ty)) {
        detail::forEachRowBand(
            executor, py1 - py0, work, 1, [&](std::size_t first, std::size_t end) {
                for (std::size_t y = py0 + first; y < py0 + end; ++y) {
                    const auto sy = static_cast<std::size_t>(static_cast<double>(y) - m.ty);
                    const auto sx = static_cast<std::size_t>(x0 - m.tx);
                    copyRow(target, source,
                            source.data + sy * source.bytesPerRow +
                                sx * static_cast<std::size_t>(source.layout.bytesPerPixel),
                            target.data + y * target.bytesPerRow + px0 * tpp, px1 - px0, alpha,
                            mode);
                }
            });
        return;
    }

    const CGAffineTransform inv = m.inverted();
    const int skip = skippedByte(target.layout);
    const auto a = static_cast<float>(alpha);
    const double sw = static_cast<double>(source.width);
    const double sh = static_cast<double>(source.height);
    // Resampling reads four pixels and does some arithmetic for each one.
    detail::forEachRowBand(
        executor, py1 - py0, work * 4, 1, [&](std::size_t first, std::size_t end) {
            for (std::size_t y = py0 + first; y < py0 + end; ++y) {
                std::uint8_t* row = target.data + y * target.bytesPerRow;
                for (std::size_t x = px0; x < px1; ++x) {
                    const CGPoint p = inv.apply(
                        CGPoint{static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5});
                    // The test is half-open: a centre that lands exactly on the image's right or
                    // bottom edge is left untouched, as is any centre outside the image.
                    if (!(p.x >= 0 && p.x < sw && p.y >= 0 && p.y < sh)) {
                        continue;
                    }
                    Premultiplied c = sampleBilinear(source, p.x, p.y);
                    c = {c.r * a, c.g * a, c.b * a, c.a * a};
                    writePixel(target.layout, skip, row + x * tpp, c, mode);
                }
            }
        });
}

// concatenating applies the left matrix first: image to user, then the CTM to device, then toRows.
// E.g. with a height of 100, device y 0 at the bottom becomes row 100 and y 100 becomes row 0. An
// image with no pixel layout is not drawn.
void drawImageMapped(CGContext& context, const CGImage& image,
                     const CGAffineTransform& userFromImage, Executor* executor) {
    const auto source = CGPixelSourceOf(image);
    if (!source) {
        return;
    }
    // User space is y-up from the bottom-left; device rows count from the top.
    const CGAffineTransform toRows{1, 0, 0, -1, 0, static_cast<double>(context.height())};
    const CGAffineTransform m = userFromImage.concatenating(context.getCTM()).concatenating(toRows);
    drawPixels(CGPixelTargetOf(context), *source, m, context.gstate().alpha,
               context.gstate().blendMode, executor);
}

// Places the image in rect with its first row at the top: image (0, 0) goes to (minX, maxY) and
// (width, height) goes to (maxX, minY). E.g. rect (10, 20, 200, 100) with a 100 x 50 image gives
// scales 2 and -2, so image (0, 50) lands on (10, 20).
CGAffineTransform userFromImageIn(const CGRect& rect, const CGImage& image) {
    const CGRect r = rect.standardized();
    return {r.width() / static_cast<double>(image.width()),    0,        0,
            -r.height() / static_cast<double>(image.height()), r.minX(), r.maxY()};
}

}  // namespace

// Draws without an executor; the overload below passes its executor on for row bands.
void CGDrawPixels(const CGPixelTarget& target, const CGPixelSource& source,
                  const CGAffineTransform& deviceFromImage, CGFloat alpha, CGBlendMode mode) {
    drawPixels(target, source, deviceFromImage, alpha, mode, nullptr);
}

void CGDrawPixels(const CGPixelTarget& target, const CGPixelSource& source,
                  const CGAffineTransform& deviceFromImage, CGFloat alpha, CGBlendMode mode,
                  Executor& executor) {
    drawPixels(target, source, deviceFromImage, alpha, mode, &executor);
}

CGPixelTarget CGPixelTargetOf(const CGContext& context) {
    return {context.data(), context.width(), context.height(), context.bytesPerRow(),
            context.pixelLayout()};
}

std::optional<CGPixelSource> CGPixelSourceOf(const CGImage& image) {
    const auto layout = image.pixelLayout();
    if (!layout) {
        return std::nullopt;
    }
    return CGPixelSource{image.data().data(), image.width(), image.height(), image.bytesPerRow(),
                         *layout};
}

void CGContextDrawImageMapped(CGContext& context, const CGImage& image,
                              const CGAffineTransform& userFromImage) {
    drawImageMapped(context, image, userFromImage, nullptr);
}

void CGContextDrawImageMapped(CGContext& context, const CGImage& image,
                              const CGAffineTransform& userFromImage, Executor& executor) {
    drawImageMapped(context, image, userFromImage, &executor);
}

void CGContextDrawImage(CGContext& context, const CGRect& rect, const CGImage& image) {
    drawImageMapped(context, image, userFromImageIn(rect, image), nullptr);
}

void CGContextDrawImage(CGContext& context, const CGRect& rect, const CGImage& image,
                        Executor& executor) {
    drawImageMapped(context, image, userFromImageIn(rect, image), &executor);
}

// Fills rect, given in user space, with the fill colour under the CTM. The colour components, and
// the product of colour alpha and global alpha, are each clamped to 0...1 and then premultiplied,
// so red 1 at alpha 0.5 gives (127.5, 0, 0, 127.5). A device pixel is painted when its centre maps
// back inside rect, half-open at maxX and maxY.
void CGContextFillRect(CGContext& context, const CGRect& rect) {
    const CGPixelTarget target = CGPixelTargetOf(context);
    const CGAffineTransform toRows{1, 0, 0, -1, 0, static_cast<double>(context.height())};
    const CGAffineTransform m = context.getCTM().concatenating(toRows);
    const double det = m.a * m.d - m.b * m.c;
    if (!(det != 0) || !std::isfinite(det) || target.data == nullptr) {
        return;
    }
    const CGRect r = rect.standardized();
    const CGRect bounds = m.apply(r);
    const double x0 = std::clamp(std::floor(bounds.minX()), 0.0, static_cast<double>(target.width));
    const double x1 = std::clamp(std::ceil(bounds.maxX()), 0.0, static_cast<double>(target.width));
    const double y0 =
        std::clamp(std::floor(bounds.minY()), 0.0, static_cast<double>(target.height));
    const double y1 = std::clamp(std::ceil(bounds.maxY()), 0.0, static_cast<double>(target.height));
    const CGColor& color = context.gstate().fillColor;
    const auto alpha =
        static_cast<float>(std::clamp(color.alpha * context.gstate().alpha, 0.0, 1.0));
    const Premultiplied c{static_cast<float>(std::clamp(color.red, 0.0, 1.0)) * 255.0f * alpha,
                          static_cast<float>(std::clamp(color.green, 0.0, 1.0)) * 255.0f * alpha,
                          static_cast<float>(std::clamp(color.blue, 0.0, 1.0)) * 255.0f * alpha,
                          255.0f * alpha};
    const CGAffineTransform inv = m.inverted();
    const int skip = skippedByte(target.layout);
    const auto tpp = static_cast<std::size_t>(target.layout.bytesPerPixel);
    for (auto y = static_cast<std::size_t>(y0); y < static_cast<std::size_t>(y1); ++y) {
        for (auto x = static_cast<std::size_t>(x0); x < static_cast<std::size_t>(x1); ++x) {
            const CGPoint p =
                inv.apply(CGPoint{static_cast<double>(x) + 0.5, static_cast<double>(y) + 0.5});
            if (p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY()) {
                writePixel(target.layout, skip, target.data + y * target.bytesPerRow + x * tpp, c,
                           context.gstate().blendMode);
            }
        }
    }
}

// These forward to the context itself; the drawing code above takes its transform from getCTM()
// and its fill colour, alpha and blend mode from gstate().
void CGContextSetFillColorWithColor(CGContext& context, const CGColor& color) {
    context.setFillColor(color);
}
void CGContextTranslateCTM(CGContext& context, CGFloat tx, CGFloat ty) {
    context.translateCTM(tx, ty);
}
void CGContextScaleCTM(CGContext& context, CGFloat sx, CGFloat sy) {
    context.scaleCTM(sx, sy);
}
void CGContextRotateCTM(CGContext& context, CGFloat angle) {
    context.rotateCTM(angle);
}

CGImageRef CGBitmapContextCreateImage(const CGContext& context) {
    return context.makeImage();
}

}  // namespace letterpad::inline v1
