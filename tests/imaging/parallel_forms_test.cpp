// The parallel forms give the bytes, sizes and lines of the single-thread
// forms. Pools allow parts of any size, so that these small images are split.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <letterpad/base/testing/debug_capture.h>
#include <letterpad/graphics/cg_color_space.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/imaging/image_conversion.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>

#include "support/library_error.h"

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;
using platform::CVPixelBuffer;
using platform::CVPixelBufferRef;
using platform::testing::DebugCapture;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Different pool sizes split the same rows into different parts; each size must reproduce the
// single-thread bytes.
constexpr std::size_t kThreads[] = {2, 3, 8};

// Fills every byte of plane 0 from a seeded Mersenne Twister, so the same size, format and seed
// always give the same buffer. The cast keeps the low 8 bits of each 32-bit draw.
CVPixelBufferRef noise(std::int64_t w, std::int64_t h, platform::OSType format,
                       std::uint32_t seed) {
    // value() throws if creation fails, which ends the test.
    auto b = CVPixelBuffer::create(w, h, format).value();
    std::mt19937 rng(seed);
    for (std::size_t y = 0; y < b->height(); ++y) {
        for (std::size_t i = 0; i < b->bytesPerRow(); ++i) {
            // Row padding is filled too, so any difference in how padding is treated shows up when
            // contents are compared.
            b->rowOfPlaneUnchecked(0, y)[i] = static_cast<std::uint8_t>(rng());
        }
    }
    return b;
}

// Every byte of the buffer, row padding included.
Bytes contents(const CVPixelBuffer& b) {
    // Collects padding bytes as well, so a parallel form must leave the destination's padding
    // exactly as the single-thread form does.
    Bytes out;
    for (std::size_t y = 0; y < b.height(); ++y) {
        const std::uint8_t* row = b.rowOfPlaneUnchecked(0, y);
        out.insert(out.end(), row, row + b.bytesPerRow());
    }
    return out;
}

Bytes contents(const CVPixelBufferRef& b) {
    // Overload for references, so callers can pass the buffer handle directly.
    return contents(*b);
}

// Pairs a label for failure messages with a pixel format code; the tests run over all four 32-bit
// channel orders.
struct Format {
    const char* name;
    platform::OSType code;
};
const Format kFormats[] = {{"BGRA", platform::kCVPixelFormatType_32BGRA},
                           {"ARGB", platform::kCVPixelFormatType_32ARGB},
                           {"RGBA", platform::kCVPixelFormatType_32RGBA},
                           {"ABGR", platform::kCVPixelFormatType_32ABGR}};

TEST(ParallelForms, ScalingGivesTheSingleThreadBytesInEveryFormat) {
    struct Case {
        const char* name;
        std::int64_t sw, sh, cx, cy, cw, ch, dw, dh;
    };
    // Fields are the source size, the crop rectangle (cx, cy, cw, ch) and the destination size.
    // Odd sizes give parts of unequal row counts, and CropOddRegion starts reading at (7, 13).
    const Case cases[] = {
        {"DownOdd", 203, 117, 0, 0, 203, 117, 61, 37},
        {"UpOdd", 13, 11, 0, 0, 13, 11, 97, 83},
        {"CropOddRegion", 150, 99, 7, 13, 101, 77, 45, 59},
        {"PowerOfTwoWide", 256, 48, 0, 0, 256, 48, 128, 24},
    };
    for (const Format& f : kFormats) {
        for (const Case& c : cases) {
            auto src = noise(c.sw, c.sh, f.code, 5);
            // Both destinations start as the same seed-6 noise, so bytes that neither form writes
            // still compare equal only if both forms leave them alike.
            auto single = noise(c.dw, c.dh, f.code, 6);
            ASSERT_THAT(imaging::scaleRegionInto(*src, *single, c.cx, c.cy, c.cw, c.ch, c.dw, c.dh),
                        Succeeds());
            for (std::size_t threads : kThreads) {
                platform::ThreadPool pool(threads, 1);
                auto parallel = noise(c.dw, c.dh, f.code, 6);
                // Records printed lines; a success must print none.
                DebugCapture capture;
                ASSERT_THAT(imaging::scaleRegionInto(*src, *parallel, c.cx, c.cy, c.cw, c.ch, c.dw,
                                                     c.dh, pool),
                            Succeeds());
                EXPECT_EQ(capture.lines(), Lines{});
                EXPECT_TRUE(contents(*parallel) == contents(*single))
                    << f.name << " " << c.name << " on " << threads;
                // Both buffers must end unlocked, so the parallel form releases every lock it
                // takes.
                EXPECT_EQ(parallel->lockCount(), 0);
                EXPECT_EQ(src->lockCount(), 0);
            }
            // Only cases whose crop starts at the origin also run through scaleInto and
            // makeScaledBuffer. Here those crops cover the whole source, which is what the
            // whole-source forms scale.
            if (c.cx == 0 && c.cy == 0) {
                platform::ThreadPool pool(3, 1);
                auto into = noise(c.dw, c.dh, f.code, 6);
                ASSERT_THAT(imaging::scaleInto(*src, *into, c.dw, c.dh, pool), Succeeds());
                EXPECT_TRUE(contents(*into) == contents(*single)) << f.name << " " << c.name;
                auto made = imaging::makeScaledBuffer(*src, c.dw, c.dh, pool);
                auto madeSingle = imaging::makeScaledBuffer(*src, c.dw, c.dh);
                ASSERT_TRUE(made && madeSingle);
                // The made buffer keeps the source's pixel format.
                EXPECT_EQ((*made)->pixelFormatType(), f.code);
                EXPECT_TRUE(contents(*made) == contents(*madeSingle)) << f.name << " " << c.name;
            }
        }
    }
}

TEST(ParallelForms, RotationGivesTheSingleThreadBytesForEveryTurn) {
    struct Case {
        const char* name;
        std::int64_t w, h;
    };
    const Case cases[] = {{"Odd", 37, 23}, {"Tall", 9, 131}, {"Wide", 131, 9}, {"Blocks", 64, 48}};
    for (const Format& f : kFormats) {
        for (const Case& c : cases) {
            auto src = noise(c.w, c.h, f.code, 7);
            // Runs quarter turns 0 through 3.
            for (std::uint8_t turns = 0; turns < 4; ++turns) {
                // The single-thread result is made once per turn and compared with every thread
                // count.
                auto single = imaging::makeRotatedBuffer(*src, turns);
                for (std::size_t threads : kThreads) {
                    platform::ThreadPool pool(threads, 1);
                    auto parallel = imaging::makeRotatedBuffer(*src, turns, pool);
                    ASSERT_TRUE(single && parallel);
                    EXPECT_EQ((*parallel)->width(), (*single)->width());
                    EXPECT_EQ((*parallel)->height(), (*single)->height());
                    EXPECT_TRUE(contents(*parallel) == contents(*single))
                        << f.name << " " << c.name << " turns " << int(turns) << " on " << threads;
                }
                // Into a destination of another size: centred, the rest zero.
                platform::ThreadPool pool(3, 1);
                // a and b come from the same seed and are 3 wider and 5 taller than the source.
                // Comparing their whole contents also covers the border around the centred image.
                auto a = noise(c.w + 3, c.h + 5, f.code, 8);
                auto b = noise(c.w + 3, c.h + 5, f.code, 8);
                ASSERT_THAT(imaging::rotateInto(*src, *a, turns), Succeeds());
                ASSERT_THAT(imaging::rotateInto(*src, *b, turns, pool), Succeeds());
                EXPECT_TRUE(contents(*a) == contents(*b)) << f.name << " " << c.name;
            }
        }
    }
}

TEST(ParallelForms, RefusalsWriteAndReturnTheSingleThreadLines) {
    // One pool serves every case, so a refusal must not leave the pool or the buffers in a state
    // that affects the next case.
    platform::ThreadPool pool(4, 1);
    auto src = noise(16, 8, platform::kCVPixelFormatType_32BGRA, 1);
    auto dst = noise(8, 4, platform::kCVPixelFormatType_32BGRA, 2);
    // One byte per pixel, so rotateInto refuses it as a destination.
    auto grey = CVPixelBuffer::create(8, 4, platform::kCVPixelFormatType_OneComponent8).value();
    // Snapshot used to prove that refusals leave the destination's bytes untouched.
    const Bytes before = contents(*dst);
    struct Case {
        const char* name;
        std::function<std::expected<void, platform::Error>()> call;
        Lines lines;
    };
    const Case cases[] = {
        {"CropOutside",
         [&] { return imaging::scaleRegionInto(*src, *dst, 10, 0, 8, 8, 8, 4, pool); },
         {"Error: crop rectangle outside the source pixel buffer"}},
        {"ScaleTooLarge",
         [&] { return imaging::scaleInto(*src, *dst, 9, 4, pool); },
         {"Error: scale size does not fit the destination pixel buffer"}},
        {"ZeroSize", [&] { return imaging::scaleInto(*src, *dst, 0, 4, pool); }, {"Error: -21773"}},
        {"NotFourBytes",
         [&] { return imaging::rotateInto(*src, *grey, 1, pool); },
         {"Error: pixel buffer is not 32 bits a pixel"}},
        {"TurnsAboveThree",
         [&] { return imaging::rotateInto(*src, *dst, 4, pool); },
         {"Error: -21773"}},
    };
    for (const Case& c : cases) {
        DebugCapture capture;
        // CropOutside fails because 10 + 8 = 18 exceeds the source width of 16; ScaleTooLarge
        // fails because 9 exceeds the destination width of 8.
        const auto result = c.call();
        EXPECT_EQ(capture.lines(), c.lines) << c.name;
        ASSERT_FALSE(result.has_value()) << c.name;
        // rfind with position 0 is a prefix test. Lines beginning "Error: -" carry only a numeric
        // code, so the error's message is compared only for the other lines.
        if (c.lines[0].rfind("Error: -", 0) != 0) {
            EXPECT_EQ(result.error().message(), c.lines[0]) << c.name;
        }
        EXPECT_TRUE(contents(*dst) == before) << c.name;
        EXPECT_EQ(src->lockCount(), 0) << c.name;
        EXPECT_EQ(dst->lockCount(), 0) << c.name;
    }
}

// An RGBA image of noise with a given alpha, as bytes are turned into images.
platform::CGImageRef noiseImage(std::int64_t w, std::int64_t h, bool opaque) {
    // Packed rows of w*h*4 bytes, the layout passed to imageFromRgbaBytes.
    Bytes px(static_cast<std::size_t>(w * h * 4));
    // The fixed seed gives the same pixels on every call with the same size and alpha choice.
    std::mt19937 rng(9);
    for (std::size_t i = 0; i < px.size(); ++i) {
        px[i] = static_cast<std::uint8_t>(rng());
    }
    // i visits the alpha byte of each pixel, at offsets 3, 7, 11 and so on.
    for (std::size_t i = 3; i < px.size(); i += 4) {
        if (opaque) {
            px[i] = 255;
        } else {
            // Premultiplied: no colour above its alpha.
            for (std::size_t c = i - 3; c < i; ++c) {
                // Clamps each colour channel to its alpha; colour 200 under alpha 90 becomes 90.
                px[c] = std::min(px[c], px[i]);
            }
        }
    }
    return imaging::imageFromRgbaBytes(px, w, h).value();
}

TEST(ParallelForms, ConversionsGiveTheSingleThreadPixels) {
    struct Case {
        const char* name;
        std::int64_t w, h;
        bool opaque;
        std::int64_t dw, dh;  // 0: the image's own size
    };
    const Case cases[] = {
        {"OpaqueOwnSize", 101, 67, true, 0, 0},
        {"TranslucentOwnSize", 57, 93, false, 0, 0},
        {"Resampled", 101, 67, true, 45, 131},
        {"ResampledTranslucent", 57, 93, false, 150, 20},
    };
    for (const Case& c : cases) {
        const auto image = noiseImage(c.w, c.h, c.opaque);
        ASSERT_TRUE(image);
        // Wraps the same bitmap with right orientation, so the UIImage overloads also go through
        // the orientation handling.
        const platform::UIImage ui(image, 1.0, platform::UIImageOrientation::right);
        for (std::size_t threads : kThreads) {
            platform::ThreadPool pool(threads, 1);
            const std::string at = std::string(c.name) + " on " + std::to_string(threads);
            // dw of 0 selects the overloads that keep the image's own size.
            if (c.dw == 0) {
                // Compares the whole expected values, so an error in one form and a success in the
                // other also fails.
                EXPECT_TRUE(imaging::rgbaPixelBytes(*image, pool) ==
                            imaging::rgbaPixelBytes(*image))
                    << at;
                EXPECT_TRUE(imaging::rgbaPixelBytes(ui, pool) == imaging::rgbaPixelBytes(ui)) << at;
                EXPECT_TRUE(contents(*imaging::makeArgbPixelBuffer(*image, pool)) ==
                            contents(*imaging::makeArgbPixelBuffer(*image)))
                    << at;
                EXPECT_TRUE(contents(*imaging::makeGrayPixelBuffer(*image, pool)) ==
                            contents(*imaging::makeGrayPixelBuffer(*image)))
                    << at;
                EXPECT_TRUE(contents(*imaging::makeArgbPixelBuffer(ui, pool)) ==
                            contents(*imaging::makeArgbPixelBuffer(ui)))
                    << at;
                EXPECT_TRUE(contents(*imaging::makeGrayPixelBuffer(ui, pool)) ==
                            contents(*imaging::makeGrayPixelBuffer(ui)))
                    << at;
            } else {
                EXPECT_TRUE(contents(*imaging::makeArgbPixelBuffer(*image, c.dw, c.dh, pool)) ==
                            contents(*imaging::makeArgbPixelBuffer(*image, c.dw, c.dh)))
                    << at;
                EXPECT_TRUE(contents(*imaging::makeGrayPixelBuffer(*image, c.dw, c.dh, pool)) ==
                            contents(*imaging::makeGrayPixelBuffer(*image, c.dw, c.dh)))
                    << at;
                EXPECT_TRUE(contents(*imaging::makeArgbPixelBuffer(ui, c.dw, c.dh, pool)) ==
                            contents(*imaging::makeArgbPixelBuffer(ui, c.dw, c.dh)))
                    << at;
                EXPECT_TRUE(contents(*imaging::makeGrayPixelBuffer(ui, c.dw, c.dh, pool)) ==
                            contents(*imaging::makeGrayPixelBuffer(ui, c.dw, c.dh)))
                    << at;
            }
        }
    }
    // An empty UIImage has no bitmap; the pooled rgbaPixelBytes must refuse it with the
    // unsupported code.
    platform::ThreadPool pool(3, 1);
    EXPECT_THAT(imaging::rgbaPixelBytes(platform::UIImage(), pool),
                FailsWith(platform::kLibraryErrorUnsupported));
}

}  // namespace
