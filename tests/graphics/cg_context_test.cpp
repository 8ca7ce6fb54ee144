/*
 * Tests the Core Graphics–style drawing layer. CGPixelLayoutFor turns a colour space, component
 * depth, pixel size and bitmap info into byte offsets per channel. CGContext::createBitmap accepts
 * only some of those combinations, and makeImage snapshots the context's pixels into a CGImage.
 * The CTM is composed by translate, scale and rotate calls and saved and restored as a stack.
 * UIImage gives a CGImage a size in points from its scale and orientation.
 */
#include <letterpad/graphics/cg_context.h>

#include <gtest/gtest.h>

#include <numbers>

#include <letterpad/graphics/ui_image.h>

namespace letterpad {
namespace {

// The expected layouts read as bytes per pixel, the byte offset of red, green, blue and alpha (-1
// when absent), whether the pixel is grey, and whether alpha is premultiplied.
TEST(CGPixelLayoutFor, PlacesSamplesByAlphaAndByteOrder) {
    const auto rgb = CGColorSpace::createDeviceRGB();
    const auto gray = CGColorSpace::createDeviceGray();
    struct Case {
        const char* name;
        const CGColorSpace* space;
        std::size_t bitsPerPixel;
        CGBitmapInfo info;
        CGPixelLayout layout;
    };
    // With 32Little byte order the 32-bit ARGB word is stored reversed, so premultiplied-first
    // becomes B, G, R, A in memory.
    const Case cases[] = {
        {"RGBA premultiplied",
         rgb.get(),
         32,
         kCGImageAlphaPremultipliedLast,
         {4, 0, 1, 2, 3, false, true}},
        {"XRGB", rgb.get(), 32, kCGImageAlphaNoneSkipFirst, {4, 1, 2, 3, -1, false, false}},
        {"BGRA little",
         rgb.get(),
         32,
         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
         {4, 2, 1, 0, 3, false, true}},
        {"RGB packed", rgb.get(), 24, kCGImageAlphaNone, {3, 0, 1, 2, -1, false, false}},
        {"grey", gray.get(), 8, kCGImageAlphaNone, {1, 0, 0, 0, -1, true, false}},
        {"alpha only", nullptr, 8, kCGImageAlphaOnly, {1, -1, -1, -1, 0, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGPixelLayoutFor(c.space, 8, c.bitsPerPixel, c.info), c.layout);
    }
    // For 16-bit components with straight alpha no layout is given at all.
    EXPECT_EQ(CGPixelLayoutFor(rgb.get(), 16, 64, kCGImageAlphaLast), std::nullopt);
}

TEST(CGContext, RefusesCombinationsThePlatformRefuses) {
    struct Case {
        const char* name;
        CGColorSpaceRef space;
        std::size_t bitsPerComponent;
        std::size_t bytesPerRow;
        CGBitmapInfo info;
    };
    // A bytesPerRow of 0 lets the context pick one. The last case gives 7 bytes for two 4-byte
    // pixels.
    const Case cases[] = {
        {"straight alpha", CGColorSpace::createDeviceRGB(), 8, 0, kCGImageAlphaLast},
        {"packed RGB", CGColorSpace::createDeviceRGB(), 8, 0, kCGImageAlphaNone},
        {"grey with alpha", CGColorSpace::createDeviceGray(), 8, 0, kCGImageAlphaPremultipliedLast},
        {"16 bits", CGColorSpace::createDeviceRGB(), 16, 0, kCGImageAlphaPremultipliedLast},
        {"rows too short", CGColorSpace::createDeviceRGB(), 8, 7, kCGImageAlphaPremultipliedLast},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no data pointer the context must provide its own memory, as the later test shows by
        // drawing into one made this way.
        EXPECT_FALSE(CGContext::createBitmap(nullptr, 2, 2, c.bitsPerComponent, c.bytesPerRow,
                                             c.space, c.info)
                         .has_value());
    }
}

TEST(CGContext, SnapshotOwnsItsPixels) {
    // Three rows of 12 bytes for 2 pixels of 4 bytes each, so every row ends in 4 bytes of
    // padding.
    std::vector<std::uint8_t> memory(3 * 12, 0);
    auto context =
        CGContext::createBitmap(memory.data(), 2, 3, 8, 12, CGColorSpace::createDeviceRGB(),
                                kCGImageAlphaPremultipliedLast);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ((*context)->data(), memory.data());
    // Byte 12 is the first byte of row 1. It is changed before the snapshot and again after it.
    memory[12] = 9;
    auto image = (*context)->makeImage();
    ASSERT_NE(image, nullptr);
    memory[12] = 1;
    EXPECT_EQ(image->width(), 2u);
    // The snapshot packs its rows to 8 bytes, drops the padding, and keeps the value 9 from the
    // moment it was taken.
    EXPECT_EQ(image->bytesPerRow(), 8u);
    EXPECT_EQ(image->bitsPerPixel(), 32u);
    EXPECT_EQ(image->row(1)[0], 9);
    EXPECT_EQ(image->alphaInfo(), kCGImageAlphaPremultipliedLast);
}

TEST(CGContext, TransformsComposeAndRestore) {
    auto context = *CGContext::createBitmap(nullptr, 4, 4, 8, 0, CGColorSpace::createDeviceGray(),
                                            kCGImageAlphaNone);
    context->saveGState();
    context->translateCTM(0, 4);
    context->scaleCTM(1, -1);
    // The flip maps user (1, 1) to (1, 3).
    EXPECT_EQ(context->getCTM().apply(CGPoint{1, 1}), (CGPoint{1, 3}));
    // rotateCTM applies in user space before the flip: (1, 0) turns to (0, 1), the scale maps it
    // to (0, -1), and the translation gives (0, 3).
    context->rotateCTM(std::numbers::pi / 2);
    const auto p = context->getCTM().apply(CGPoint{1, 0});
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 3, 1e-12);
    context->restoreGState();
    EXPECT_TRUE(context->getCTM().isIdentity());
    // A restore with no saved state left keeps the identity matrix.
    context->restoreGState();
    EXPECT_TRUE(context->getCTM().isIdentity());
}

// The expected sizes are pixels divided by scale: 201 x 100 at scale 2 gives 100.5 x 50 points. A
// left orientation swaps width and height, and scale 0 is taken as 1.
TEST(UIImage, SizeIsInPointsAndFollowsOrientation) {
    auto image = *CGImage::create(201, 100, 8, 8, 201, CGColorSpace::createDeviceGray(),
                                  kCGImageAlphaNone, std::vector<std::uint8_t>(201 * 100));
    EXPECT_EQ(UIImage(image, 2).size(), (CGSize{100.5, 50}));
    EXPECT_EQ(UIImage(image, 1, UIImageOrientation::leftMirrored).size(), (CGSize{100, 201}));
    EXPECT_EQ(UIImage(image, 0).scale(), 1.0);
    // A default UIImage has no CGImage and a zero size.
    EXPECT_EQ(UIImage().cgImage(), nullptr);
    EXPECT_EQ(UIImage().size(), (CGSize{0, 0}));
}

}  // namespace
}  // namespace letterpad
