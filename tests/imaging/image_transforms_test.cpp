/*
 * Exercises image rotation and resizing on small synthetic bitmaps whose red top row marks which
 * way is up after a transform. whiteWithRedTop builds each source and pixelAt reads single RGBA
 * pixels back through rgbaPixelBytes. The tests check output point sizes, scale and pixel
 * dimensions, where the red row lands after a turn or an oriented draw, and the black band left
 * when a turned image keeps its original size. They also check the error kind returned for each
 * input that would leave no bitmap.
 */
#include <letterpad/imaging/image_transforms.h>

#include <gtest/gtest.h>

#include <cmath>
#include <expected>
#include <limits>
#include <vector>

#include <letterpad/imaging/image_conversion.h>

namespace imaging = letterpad::imaging;

namespace {

using namespace letterpad;
using Bytes = std::vector<std::uint8_t>;

// An opaque white image of w x h pixels with a red top row.
UIImage whiteWithRedTop(std::size_t w, std::size_t h) {
    // Every byte starts at 255, so each pixel is opaque white. The loop then zeroes green and blue
    // only within the first w*4 bytes (row 0), leaving red 255 and alpha 255 there.
    Bytes px(w * h * 4, 255);
    for (std::size_t x = 0; x < w; ++x)
        px[x * 4 + 1] = px[x * 4 + 2] = 0;
    // Built at scale 1 with up orientation, so the point size equals the pixel size w x h.
    return *imaging::imageFromRgbaBytes(px, std::int64_t(w), std::int64_t(h), 1.0,
                                        UIImageOrientation::up);
}

// Decodes the whole bitmap on every call and slices out the four RGBA bytes of pixel (x, y).
Bytes pixelAt(const UIImage& image, std::size_t x, std::size_t y) {
    const Bytes all = imaging::rgbaPixelBytes(*image.cgImage()).value();
    // The offset uses the bitmap's pixel width, not the point size, so x and y are pixel
    // coordinates. For example, width 10 and pixel (9, 10) start at byte (10*10 + 9)*4 = 436.
    const std::size_t i = (y * image.cgImage()->width() + x) * 4;
    return {all.begin() + long(i), all.begin() + long(i) + 4};
}

TEST(RotatedImage, CanvasSizes) {
    struct Case {
        const char* name;
        CGSize size;
        double degrees;
        bool keepSize;
        CGSize canvas;
    } cases[] = {
        {"QuarterTurnSwaps", {100, 50}, 90, false, {50, 100}},
        {"QuarterTurnKeepingSize", {100, 50}, 90, true, {100, 50}},
        {"EighthTurnGrows", {100, 100}, 45, false, {141, 141}},
        {"NoTurnFloorsPoints", {10.6, 20.2}, 0, false, {10, 20}},
    };
    // Canvas sizes are floored to whole points: 100 x 100 turned 45 degrees spans 100·√2 ≈ 141.4
    // and becomes 141, and 10.6 x 20.2 with no turn becomes 10 x 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Scale 5 makes fractional point sizes exact in pixels.
        const UIImage source = [&] {
            // Adding 0.5 rounds to the nearest pixel: 10.6 points at scale 5 gives 53 pixels and
            // 20.2 gives 101, which divide back to the exact point sizes.
            const auto w = std::size_t(c.size.width * 5 + 0.5),
                       h = std::size_t(c.size.height * 5 + 0.5);
            // Rewraps the same bitmap at scale 5, so its point size is its pixel size divided by
            // 5.
            return UIImage(whiteWithRedTop(w, h).cgImage(), 5.0);
        }();
        const UIImage out = imaging::rotatedImage(source, c.degrees, c.keepSize).value();
        // size() is compared in points, not pixels.
        EXPECT_EQ(out.size(), c.canvas);
    }
}

TEST(RotatedImage, PositiveAnglesTurnClockwiseOnBlack) {
    // 20 pixels wide and 10 tall, with the red marker in row 0.
    const UIImage source = whiteWithRedTop(20, 10);
    // Without keepSize a quarter turn gives a 10 x 20 canvas, so x = 9 is its last column.
    const UIImage cw = imaging::rotatedImage(source, 90, false).value();
    // The red top row ends up as the right-hand column.
    EXPECT_EQ(pixelAt(cw, 9, 10), (Bytes{255, 0, 0, 255}));
    // Column 0 holds what was the bottom row of the source, which is white.
    EXPECT_EQ(pixelAt(cw, 0, 10), (Bytes{255, 255, 255, 255}));
    // A negative angle turns the other way, putting the red row in column 0.
    const UIImage ccw = imaging::rotatedImage(source, -90, false).value();
    EXPECT_EQ(pixelAt(ccw, 0, 10), (Bytes{255, 0, 0, 255}));
    // With keepSize the canvas stays 20 x 10 while the turned image is only 10 wide. Columns 0 and
    // 19 lie outside it and stay opaque black; x = 10 falls inside it.
    const UIImage kept = imaging::rotatedImage(source, 90, true).value();
    EXPECT_EQ(pixelAt(kept, 0, 5), (Bytes{0, 0, 0, 255}));  // black band at the left
    EXPECT_EQ(pixelAt(kept, 19, 5), (Bytes{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(kept, 10, 5), (Bytes{255, 255, 255, 255}));
}

TEST(ResizedImage, PointsAndPixelsFollowTheScale) {
    // The 30 x 10 source is stretched to 50 x 50 points without keeping its aspect ratio.
    const UIImage out = imaging::resizedImage(whiteWithRedTop(30, 10), {50, 50}, 2.0).value();
    EXPECT_EQ(out.size(), (CGSize{50, 50}));
    EXPECT_EQ(out.scale(), 2.0);
    ASSERT_TRUE(out.cgImage());
    // 50 points at scale 2 give 100 pixels on each side.
    EXPECT_EQ(out.cgImage()->width(), 100u);
    EXPECT_EQ(out.cgImage()->height(), 100u);
    // Stretched over the whole canvas, upright: red at the top, white below.
    EXPECT_EQ(pixelAt(out, 50, 0), (Bytes{255, 0, 0, 255}));
    // The single red source row covers only the top rows of the stretch, so the last row, 99, is
    // white.
    EXPECT_EQ(pixelAt(out, 50, 99), (Bytes{255, 255, 255, 255}));
}

TEST(ResizedImage, DrawInRectHonoursOrientation) {
    // Stored red top row, shown turned a quarter clockwise: red on the right.
    const UIImage right(whiteWithRedTop(8, 4).cgImage(), 1.0, UIImageOrientation::right);
    // right.size() is the displayed 4 x 8, so the output is drawn upright into a 4 x 8 bitmap.
    const UIImage out = imaging::resizedImage(right, right.size(), 1.0).value();
    EXPECT_EQ(out.size(), (CGSize{4, 8}));
    // x = 3 is the last column of the 4-wide output.
    EXPECT_EQ(pixelAt(out, 3, 4), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(out, 0, 4), (Bytes{255, 255, 255, 255}));
}

// Where the renderer would give an image without a bitmap, both say why
// instead; a canvas of a fraction of a point still has its one pixel.
TEST(ResizedAndRotatedImage, RefuseWhatWouldHaveNoBitmap) {
    // NaN and infinity probe the finiteness checks on sizes, scales and angles.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const UIImage image = whiteWithRedTop(4, 4);
    // One pixel at scale 2 is 0.5 x 0.5 points.
    const UIImage halfPoint(whiteWithRedTop(1, 1).cgImage(), 2.0);  // 0.5 x 0.5 points
    struct Case {
        const char* name;
        std::expected<UIImage, Error> result;
        ErrorKind kind;
    } cases[] = {
        {"resize no bitmap", imaging::resizedImage(UIImage(), {4, 4}, 1),
         ErrorKind::invalidArgument},
        {"resize to 0 wide", imaging::resizedImage(image, {0, 4}, 1), ErrorKind::invalidArgument},
        {"resize to negative", imaging::resizedImage(image, {4, -3}, 1),
         ErrorKind::invalidArgument},
        {"resize to NaN", imaging::resizedImage(image, {nan, 4}, 1), ErrorKind::invalidArgument},
        {"resize to infinity", imaging::resizedImage(image, {inf, 4}, 1),
         ErrorKind::invalidArgument},
        {"scale 0", imaging::resizedImage(image, {4, 4}, 0), ErrorKind::invalidArgument},
        {"scale NaN", imaging::resizedImage(image, {4, 4}, nan), ErrorKind::invalidArgument},
        {"resize past 2^32 pixels", imaging::resizedImage(image, {100000, 100000}, 1),
         ErrorKind::outOfMemory},
        {"turn no bitmap", imaging::rotatedImage(UIImage(), 90, false), ErrorKind::invalidArgument},
        {"turn by NaN", imaging::rotatedImage(image, nan, false), ErrorKind::invalidArgument},
        {"turn by infinity", imaging::rotatedImage(image, inf, true), ErrorKind::invalidArgument},
        {"turn half a point", imaging::rotatedImage(halfPoint, 0, false),
         ErrorKind::invalidArgument},
    };
    // Every call in the array runs when the array is built; the loop only checks the results. For
    // example, 100000 x 100000 at scale 1 is 10^10 pixels, past 2^32 ≈ 4.29·10^9, and is reported
    // as out of memory. The half-point image with no turn floors to a 0 x 0 canvas and is refused.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT ends the whole test on a success, so error() is never read from a value.
        ASSERT_FALSE(c.result.has_value());
        EXPECT_EQ(c.result.error().kind(), c.kind) << c.result.error().message();
    }
    // 0.3 points at scale 2 is 0.6 pixels, yet it still gets one pixel a side instead of being
    // refused like the zero and negative sizes.
    const auto tiny = imaging::resizedImage(image, {0.3, 0.3}, 2.0);
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->cgImage()->width(), 1u);
    EXPECT_EQ(tiny->cgImage()->height(), 1u);
}

}  // namespace
