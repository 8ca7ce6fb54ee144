/*
 * Checks the conversions between images and pixel buffers. It builds ARGB and grey buffers from
 * CGImage and UIImage values, at their own size or a given one, and reads an image back as RGBA
 * bytes. It also wraps caller bytes as an image and turns a pixel buffer back into an image, with
 * or without a CIContext. Fixtures come from redOverBlue, whose halves differ, so orientation and
 * channel order can be read from single pixels through at. Every failure is checked through the
 * error kind the result carries.
 */
#include <letterpad/imaging/image_conversion.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include <letterpad/graphics/cg_color_space.h>

#include "support/library_error.h"

namespace imaging = letterpad::imaging;

namespace {

using namespace letterpad;
using letterpad_testing::FailsWith;
using letterpad_testing::Succeeds;
using Bytes = std::vector<std::uint8_t>;

// An opaque RGBA image whose top half is red and bottom half blue.
CGImageRef redOverBlue(std::size_t w, std::size_t h) {
    // Four bytes per pixel in R, G, B, A order. The vector starts zeroed, so green stays 0 and
    // only red, blue and alpha are written.
    Bytes px(w * h * 4);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // Integer halving puts the extra row of an odd height in the bottom half: for h = 101,
            // rows 0 to 49 are red and rows 50 to 100 blue.
            const bool top = y < h / 2;
            px[(y * w + x) * 4 + 0] = top ? 255 : 0;
            px[(y * w + x) * 4 + 2] = top ? 0 : 255;
            px[(y * w + x) * 4 + 3] = 255;
        }
    // value() presumes success; px holds exactly w x h x 4 bytes, the count the RGBA builder is
    // shown below to require.
    return imaging::imageFromRgbaBytes(px, std::int64_t(w), std::int64_t(h)).value();
}

// Points at pixel (x, y) of plane 0 with bpp bytes per pixel, stepping rows by the buffer's own
// row start. Nothing checks bounds, so callers keep x and y inside the buffer.
const std::uint8_t* at(const CVPixelBuffer& b, std::size_t x, std::size_t y, std::size_t bpp) {
    return b.rowOfPlaneUnchecked(0, y) + x * bpp;
}

TEST(MakeArgbPixelBuffer, SizesFromTheImage) {
    const CGImageRef cg = redOverBlue(201, 101);
    const UIImage scaled(cg, 2.0);  // 100.5 x 50.5 points
    // Each case pairs an already computed result with the size and pixel format it must have; all
    // results are built when the array is initialised, before any check runs.
    struct Case {
        const char* name;
        imaging::PixelBufferResult result;
        std::size_t width, height;
        OSType format;
    } cases[] = {
        {"UIImageTruncatedPoints", imaging::makeArgbPixelBuffer(scaled), 100, 50, 32},
        {"UIImageGivenSize", imaging::makeArgbPixelBuffer(scaled, 224, 224), 224, 224, 32},
        {"CGImagePixels", imaging::makeArgbPixelBuffer(*cg), 201, 101, 32},
        {"GrayUIImage", imaging::makeGrayPixelBuffer(scaled), 100, 50, 1278226488},
        {"GrayCGImageGivenSize", imaging::makeGrayPixelBuffer(*cg, 64, 32), 64, 32, 1278226488},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A failed result ends the whole test here, since the buffer below would otherwise be
        // dereferenced.
        ASSERT_THAT(c.result, Succeeds());
        const CVPixelBufferRef& buffer = *c.result;
        EXPECT_EQ(buffer->width(), c.width);
        EXPECT_EQ(buffer->height(), c.height);
        EXPECT_EQ(buffer->pixelFormatType(), c.format);
        // A lock count of 0 shows the converter unlocked the buffer after filling it.
        EXPECT_EQ(buffer->lockCount(), 0);
        const auto& attrs = *buffer->creationAttributes();
        // Exactly two creation attributes: the two compatibility keys checked next and nothing
        // else.
        EXPECT_EQ(attrs.size(), 2u);
        EXPECT_TRUE(attrs.contains(kCVPixelBufferCGImageCompatibilityKey));
        EXPECT_TRUE(attrs.contains(kCVPixelBufferCGBitmapContextCompatibilityKey));
    }
}

TEST(MakeArgbPixelBuffer, UIImageAndCGImageBothComeOutUpright) {
    const CGImageRef cg = redOverBlue(8, 8);
    // The UIImage path draws the 8 x 8 image into a 16 x 16 buffer and the CGImage path at its own
    // size; both must put the red half at the top.
    for (const CVPixelBufferRef& b : {imaging::makeArgbPixelBuffer(UIImage(cg), 16, 16).value(),
                                      imaging::makeArgbPixelBuffer(*cg).value()}) {
        const std::uint8_t* top = at(*b, 0, 0, 4);
        // The last row is found through each buffer's height, so one check fits both sizes.
        const std::uint8_t* bottom = at(*b, 0, b->height() - 1, 4);
        EXPECT_EQ((Bytes{top, top + 4}), (Bytes{255, 255, 0, 0}));  // skipped byte, then R G B
        EXPECT_EQ((Bytes{bottom, bottom + 4}), (Bytes{255, 0, 0, 255}));
    }
}

TEST(MakeGrayPixelBuffer, UsesRec601Luma) {
    // With four rows, rows 0 and 1 are red and rows 2 and 3 blue, so row 0 gives red's luma and
    // row 3 blue's; grey buffers hold one byte per pixel.
    const CGImageRef cg = redOverBlue(4, 4);
    auto b = imaging::makeGrayPixelBuffer(*cg);
    ASSERT_THAT(b, Succeeds());
    EXPECT_EQ(*at(**b, 0, 0, 1), 76);  // 0.299 x 255
    EXPECT_EQ(*at(**b, 0, 3, 1), 29);  // 0.114 x 255
}

TEST(MakeArgbPixelBuffer, ImageWithoutBitmapOrFailingCreationIsAnError) {
    // A default UIImage carries no bitmap to draw, and a negative width makes creation fail; both
    // report creation failure rather than an empty buffer.
    EXPECT_THAT(imaging::makeArgbPixelBuffer(UIImage()), FailsWith(kLibraryErrorCreationFailed));
    EXPECT_THAT(imaging::makeGrayPixelBuffer(*redOverBlue(2, 2), -1, 4),
                FailsWith(kLibraryErrorCreationFailed));
}

TEST(RgbaPixelBytes, NamedCases) {
    // Four opaque red pixels in straight RGBA, the exact bytes rgbaPixelBytes must return.
    const Bytes red2x2 = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const CGImageRef red = imaging::imageFromRgbaBytes(red2x2, 2, 2).value();
    // Built with no colour space, so its bytes have no RGB meaning to read.
    const CGImageRef noSpace =
        CGImage::create(2, 1, 8, 32, 8, nullptr, kCGImageAlphaPremultipliedLast, Bytes(8, 9))
            .value();
    // Rows stored 12 bytes long: only 8 bytes a row reach the array.
    const CGImageRef padded = CGImage::create(2, 2, 8, 32, 12, CGColorSpace::createDeviceRGB(),
                                              kCGImageAlphaPremultipliedLast, Bytes(24, 255))
                                  .value();
    EXPECT_EQ(imaging::rgbaPixelBytes(*red), red2x2);
    EXPECT_EQ(imaging::rgbaPixelBytes(UIImage(red)), red2x2);
    // Two 12-byte rows store 24 bytes, but only the 2 x 4 pixel bytes of each row are copied, 16
    // in all.
    EXPECT_EQ(imaging::rgbaPixelBytes(*padded), Bytes(16, 255));
    // Failures are errors, never zero bytes that read as a transparent black image.
    EXPECT_THAT(imaging::rgbaPixelBytes(UIImage()), FailsWith(kLibraryErrorUnsupported));
    EXPECT_THAT(imaging::rgbaPixelBytes(*noSpace), FailsWith(kLibraryErrorUnsupported));
    const CGImageRef grey = imaging::imageFromGrayBytes(Bytes(4, 9), 2, 2).value();
    // A grey image is refused rather than expanded to RGBA.
    EXPECT_THAT(imaging::rgbaPixelBytes(*grey), FailsWith(kLibraryErrorUnsupported));
}

TEST(ImageFromBytes, ReadsRowsOfTheGivenWidth) {
    const Bytes grey = {1, 2, 3, 4, 5, 6};
    const CGImageRef g = imaging::imageFromGrayBytes(grey, 3, 2).value();
    // Grey rows are packed: three pixels make a three-byte row.
    EXPECT_EQ(g->bytesPerRow(), 3u);
    EXPECT_EQ((Bytes{g->data().begin(), g->data().end()}), grey);
    // Exactly 3 x 2 x 4 = 24 bytes for a 3 x 2 RGBA image.
    Bytes rgba(24, 7);
    const auto ui = imaging::imageFromRgbaBytes(rgba, 3, 2, 2.0, UIImageOrientation::left);
    ASSERT_THAT(ui, Succeeds());
    EXPECT_EQ(ui->scale(), 2.0);
    EXPECT_EQ(ui->imageOrientation(), UIImageOrientation::left);
    // 3 pixels x 4 bytes = 12 bytes per row, with no padding.
    EXPECT_EQ(ui->cgImage()->bytesPerRow(), 12u);
    rgba[0] = 99;  // the image kept its own copy
    EXPECT_EQ(ui->cgImage()->data()[0], 7);
}

TEST(ImageFromBytes, ShortArraysAndBadSizesAreRefused) {
    const Bytes five(5, 1);
    // A 3 x 2 grey image needs 6 bytes and gets 5; the RGBA case below needs 24 and gets 23.
    EXPECT_THAT(imaging::imageFromGrayBytes(five, 3, 2), FailsWith(kLibraryErrorInvalidArgument));
    EXPECT_THAT(imaging::imageFromRgbaBytes(Bytes(23, 1), 3, 2),
                FailsWith(kLibraryErrorInvalidArgument));
    EXPECT_THAT(imaging::imageFromRgbaBytes(five, 0, 2), FailsWith(kLibraryErrorInvalidArgument));
    // The byte count w x h x 4 overflows 64 bits and must be refused rather than wrapped round to
    // a small size.
    EXPECT_THAT(imaging::imageFromRgbaBytes(five, INT64_MAX, INT64_MAX),
                FailsWith(kLibraryErrorInvalidArgument));
    EXPECT_THAT(imaging::imageFromGrayBytes(five, -1, 2, 1.0, UIImageOrientation::up),
                FailsWith(kLibraryErrorInvalidArgument));
}

TEST(ImageFromPixelBuffer, BothConvertersGiveTheBuffersPixels) {
    const CGImageRef cg = redOverBlue(6, 4);
    const CVPixelBufferRef argb = imaging::makeArgbPixelBuffer(*cg).value();
    const CIContext context;
    // The first conversion works without Core Image and the second through the given context; each
    // must reproduce the source's RGBA bytes exactly.
    for (const CGImageRef& image : {imaging::imageFromPixelBuffer(*argb).value(),
                                    imaging::imageFromPixelBuffer(*argb, context).value()}) {
        EXPECT_EQ(imaging::rgbaPixelBytes(*image).value(), imaging::rgbaPixelBytes(*cg).value());
    }
    const auto ui = imaging::imageFromPixelBuffer<UIImage>(*argb);
    ASSERT_THAT(ui, Succeeds());
    // A UIImage made from a buffer has scale 1, so its size in points equals the buffer's 6 x 4
    // pixels.
    EXPECT_EQ(ui->scale(), 1.0);
    EXPECT_EQ(ui->size(), (CGSize{6, 4}));
    EXPECT_THAT(imaging::imageFromPixelBuffer<UIImage>(*argb, context), Succeeds());
    // No conversion above leaves the source buffer locked.
    EXPECT_EQ(argb->lockCount(), 0);
}

TEST(ImageFromPixelBuffer, UnreadableFormatIsUnsupported) {
    // A two-plane YCbCr buffer, a format neither converter reads.
    auto planar =
        CVPixelBuffer::create(4, 4, kCVPixelFormatType_420YpCbCr8BiPlanarFullRange).value();
    EXPECT_THAT(imaging::imageFromPixelBuffer(*planar), FailsWith(kLibraryErrorUnsupported));
    EXPECT_THAT(imaging::imageFromPixelBuffer<UIImage>(*planar, CIContext{}),
                FailsWith(kLibraryErrorUnsupported));
}

}  // namespace
