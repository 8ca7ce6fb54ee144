/*
 * Checks the image codecs: decodeImage on PNG and JPEG bytes, encodePng and encodeJpeg, the file
 * writers with loadImageFile, and filePathFromURL. Files for decoding are made with libpng's
 * simplified writer and libjpeg's compressor directly, so the decoder is tested on files it did
 * not write itself. Encoders are tested by round trip: a CGImage built with makeImage or gradient
 * is encoded, decoded again and compared. The comparison is exact for PNG and within a stated
 * tolerance for lossy JPEG. Failures are checked by their ErrorKind, or, for encoders and writers,
 * against the exact libraryError value with its message.
 */
#include <letterpad/graphics/image_io.h>

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace letterpad {
namespace {

// Encodes in two passes. A first call with no buffer only reports the size needed; the second
// writes into a vector of that size, which is then trimmed to the bytes written. A row stride of 0
// lets libpng take rows as tightly packed for the width and format, so pixels must hold width ×
// height × channels bytes.
std::vector<std::uint8_t> encodePng(std::uint32_t format, std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<std::uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// Writes a width × height JPEG in which every sample is v, as one grey channel, into memory that
// jpeg_mem_dest allocates. The bytes are copied out, and the buffer is freed with free only after
// the compressor is destroyed.
std::vector<std::uint8_t> encodeGreyJpeg(std::uint32_t width, std::uint32_t height,
                                         std::uint8_t v) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // jpeg_set_defaults reads in_color_space, so it must come after that field is set.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // All rows are equal, so one row is written again for every scanline.
    std::vector<std::uint8_t> row(width, v);
    while (info.next_scanline < height) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// An 8 x 8 JPEG of one CMYK (or YCCK) colour, stored as `cmyk` says, with
// or without Adobe's marker (whose files store each ink inverted).
std::vector<std::uint8_t> encodeCmykJpeg(std::array<std::uint8_t, 4> cmyk, J_COLOR_SPACE stored,
                                         bool adobe) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = 8;
    info.image_height = 8;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    // The input stays CMYK; this call chooses what the file stores, CMYK or YCCK. It must follow
    // jpeg_set_defaults, which sets the stored colour space itself.
    jpeg_set_colorspace(&info, stored);
    // Quality 100 keeps the flat colour within the tolerance of 3 that the test allows.
    jpeg_set_quality(&info, 100, TRUE);
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row;
    // Eight pixels of the same four samples make one 32-byte row.
    for (int x = 0; x < 8; ++x)
        row.insert(row.end(), cmyk.begin(), cmyk.end());
    while (info.next_scanline < 8) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&info, &p, 1);
    }
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// Print work's CMYK JPEGs read as the colour their inks make, whether the
// file stores the inks inverted (Adobe's, as image editors write them) or
// not, and through YCCK too.
TEST(DecodeImage, CmykJpegsReadAsTheirColour) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 4> stored;
        J_COLOR_SPACE space;
        bool adobe;
    } cases[] = {
        {"Adobe CMYK", {200, 100, 50, 255}, JCS_CMYK, true},  // no black, inks inverted
        {"Adobe YCCK", {200, 100, 50, 255}, JCS_YCCK, true},
        {"plain CMYK", {55, 155, 205, 0}, JCS_CMYK, false},  // the inks themselves
        {"Adobe CMYK with black", {200, 100, 50, 128}, JCS_CMYK, true},
    };
    // Adobe files store inverted inks, so stored (200, 100, 50, 255) means inks (55, 155, 205, 0),
    // which the plain CMYK case stores directly; all read as RGB (200, 100, 50). A stored black of
    // 128 is ink 127, which scales each sample by 128 / 255: 200 × 128 / 255 ≈ 100.
    const std::array<std::array<int, 3>, 4> expected = {
        {{200, 100, 50}, {200, 100, 50}, {200, 100, 50}, {100, 50, 25}}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        auto image = decodeImage(encodeCmykJpeg(c.stored, c.space, c.adobe));
        ASSERT_TRUE(image.has_value()) << image.error().localizedDescription;
        EXPECT_EQ((*image)->colorSpace()->model(), kCGColorSpaceModelRGB);
        // This is pixel 3 of row 3: at four bytes per pixel it starts at byte 12. Only its three
        // colour samples are compared.
        const auto px = (*image)->row(3).subspan(12, 4);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(int(px[k]), expected[i][k], 3) << "sample " << k;
        }
    }
}

TEST(DecodeImage, LayoutsFollowTheFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        CGColorSpaceModel model;
        CGImageAlphaInfo alpha;
        std::size_t bitsPerPixel;
    };
    // Grey PNG stays one 8-bit channel. RGB without alpha is widened to 32 bits with a skipped
    // last byte, so colour images share a four-byte layout. Grey JPEG stays grey.
    const Case cases[] = {
        {"grey PNG", encodePng(PNG_FORMAT_GRAY, 2, 1, {0, 255}), kCGColorSpaceModelMonochrome,
         kCGImageAlphaNone, 8},
        {"RGBA PNG", encodePng(PNG_FORMAT_RGBA, 1, 1, {1, 2, 3, 4}), kCGColorSpaceModelRGB,
         kCGImageAlphaLast, 32},
        {"RGB PNG", encodePng(PNG_FORMAT_RGB, 1, 1, {1, 2, 3}), kCGColorSpaceModelRGB,
         kCGImageAlphaNoneSkipLast, 32},
        {"grey JPEG", encodeGreyJpeg(8, 8, 200), kCGColorSpaceModelMonochrome, kCGImageAlphaNone,
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decodeImage(c.file);
        ASSERT_TRUE(image.has_value()) << image.error().localizedDescription;
        EXPECT_EQ((*image)->colorSpace()->model(), c.model);
        EXPECT_EQ((*image)->alphaInfo(), c.alpha);
        EXPECT_EQ((*image)->bitsPerPixel(), c.bitsPerPixel);
    }
    // RGBA bytes come back exactly as written, so a decoded PNG keeps straight alpha rather than
    // premultiplying.
    auto rgba = decodeImage(encodePng(PNG_FORMAT_RGBA, 1, 1, {1, 2, 3, 4})).value();
    EXPECT_EQ(std::vector<std::uint8_t>(rgba->data().begin(), rgba->data().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Damaged data is a failure of its kind, never a picture: a JPEG cut short
// in its scan (which libjpeg would finish in grey) or with bytes overwritten.
TEST(DecodeImage, DamagedInputIsAnErrorOfItsKind) {
    // A 4 × 4 RGB PNG needs 48 bytes. The 64 × 64 JPEG is large enough that cutting it in half
    // lands inside its scan data.
    auto png = encodePng(PNG_FORMAT_RGB, 4, 4, std::vector<std::uint8_t>(48, 9));
    auto jpeg = encodeGreyJpeg(64, 64, 100);
    // Bytes after the scan that are no marker: libjpeg skips them with a
    // warning about corrupt data.
    std::vector<std::uint8_t> strayBytes = jpeg;
    // end() - 2 puts the bytes before the file's final two-byte marker, the one the
    // JpegWithoutItsEnd case removes.
    strayBytes.insert(strayBytes.end() - 2, {0x12, 0x34, 0x56});
    // Bytes that are neither PNG nor JPEG, including no bytes at all, are unsupported. A
    // recognised file that is cut short or damaged anywhere is a decodeFailure.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ErrorKind kind;
    } cases[] = {
        {"Empty", {}, ErrorKind::unsupported},
        {"NeitherFormat", {1, 2, 3}, ErrorKind::unsupported},
        {"PngHeaderOnly", std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
         ErrorKind::decodeFailure},
        {"PngCutShort", std::vector<std::uint8_t>(png.begin(), png.end() - 30),
         ErrorKind::decodeFailure},
        {"JpegHeaderCutShort", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40),
         ErrorKind::decodeFailure},
        {"JpegCutInItsScan",
         std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
         ErrorKind::decodeFailure},
        {"JpegWithoutItsEnd", std::vector<std::uint8_t>(jpeg.begin(), jpeg.end() - 2),
         ErrorKind::decodeFailure},
        {"JpegWithStrayBytes", strayBytes, ErrorKind::decodeFailure},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = decodeImage(c.bytes);
        ASSERT_FALSE(image.has_value());
        EXPECT_EQ(image.error().kind(), c.kind) << image.error().message();
        EXPECT_EQ(image.error().message().find("-"), std::string::npos) << image.error().message();
    }
    // The untouched JPEG decodes, so each failure above comes from its damage alone.
    EXPECT_TRUE(decodeImage(jpeg).has_value());
    // A path that cannot be read is an io error, kept apart from the decoding kinds.
    EXPECT_EQ(loadImageFile("/nonexistent/letterpad.png").error().kind(), ErrorKind::io);
}

// Builds a CGImage with 8 bits per component and unwraps it with value(), so every case using it
// assumes a layout that create accepts.
CGImageRef makeImage(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                     std::size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo info,
                     std::vector<std::uint8_t> bytes) {
    return CGImage::create(width, height, 8, bitsPerPixel, bytesPerRow, std::move(space), info,
                           std::move(bytes))
        .value();
}

TEST(EncodePng, EveryEightBitLayoutReadsBackStraight) {
    const auto grey = CGColorSpace::createDeviceGray();
    const auto rgb = CGColorSpace::createDeviceRGB();
    struct Case {
        const char* name;
        CGImageRef image;
        std::vector<std::uint8_t> decoded;  // as decodeImage gives it back
    };
    // The expected bytes show decodeImage's form of each layout. Row padding (the 99s) is gone,
    // grey with alpha and alpha-only become RGBA, and missing alpha reads 255. A skipped first
    // byte is dropped. BGRA premultiplied (0, 25, 50, 128) comes back as straight RGBA (100, 50,
    // 0, 128), since 50 × 255 / 128 ≈ 100 and 25 × 255 / 128 ≈ 50. A fully transparent pixel stays
    // zero.
    const Case cases[] = {
        {"grey, padded rows",
         makeImage(2, 2, 8, 3, grey, kCGImageAlphaNone, {1, 2, 99, 3, 4, 99}),
         {1, 2, 3, 4}},
        {"grey with alpha",
         makeImage(2, 1, 16, 4, grey, kCGImageAlphaLast, {10, 128, 20, 255}),
         {10, 10, 10, 128, 20, 20, 20, 255}},
        {"alpha only",
         makeImage(2, 1, 8, 2, nullptr, kCGImageAlphaOnly, {0, 77}),
         {0, 0, 0, 0, 0, 0, 0, 77}},
        {"RGB, 3 bytes",
         makeImage(2, 1, 24, 6, rgb, kCGImageAlphaNone, {1, 2, 3, 4, 5, 6}),
         {1, 2, 3, 255, 4, 5, 6, 255}},
        {"RGBA straight",
         makeImage(1, 1, 32, 4, rgb, kCGImageAlphaLast, {1, 2, 3, 4}),
         {1, 2, 3, 4}},
        {"xRGB",
         makeImage(1, 1, 32, 4, rgb, kCGImageAlphaNoneSkipFirst, {9, 1, 2, 3}),
         {1, 2, 3, 255}},
        {"BGRA premultiplied",
         makeImage(2, 1, 32, 8, rgb, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
                   {0, 25, 50, 128, 0, 0, 0, 0}),
         {100, 50, 0, 128, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto file = encodePng(*c.image);
        ASSERT_TRUE(file.has_value()) << file.error().localizedDescription;
        auto back = decodeImage(*file);
        ASSERT_TRUE(back.has_value()) << back.error().localizedDescription;
        EXPECT_EQ((*back)->width(), c.image->width());
        EXPECT_EQ((*back)->height(), c.image->height());
        EXPECT_EQ(std::vector<std::uint8_t>((*back)->data().begin(), (*back)->data().end()),
                  c.decoded);
    }
}

TEST(EncodePng, ImagesWithoutEightBitSamplesAreRefused) {
    // A single grey pixel with a 16-bit component is refused as unsupported, with its exact
    // message.
    auto deep = CGImage::create(1, 1, 16, 16, 2, CGColorSpace::createDeviceGray(),
                                kCGImageAlphaNone, {0, 0})
                    .value();
    EXPECT_EQ(encodePng(*deep).error(),
              libraryError(kLibraryErrorUnsupported, "PNG needs an image with 8-bit samples"));
}

TEST(WritePngFile, WritesAFileThatLoadsBack) {
    auto image = makeImage(2, 1, 32, 8, CGColorSpace::createDeviceRGB(), kCGImageAlphaLast,
                           {1, 2, 3, 4, 5, 6, 7, 8});
    const std::string path = ::testing::TempDir() + "letterpad_write_png_test.png";
    ASSERT_TRUE(writePngFile(*image, path).has_value());
    auto back = loadImageFile(path);
    // The file is removed before the load result is asserted on, so a failed load still leaves
    // nothing behind.
    std::remove(path.c_str());
    ASSERT_TRUE(back.has_value()) << back.error().localizedDescription;
    EXPECT_EQ(std::vector<std::uint8_t>((*back)->data().begin(), (*back)->data().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(WritePngFile, AnUnwritablePathIsAnErrorValue) {
    auto image = makeImage(1, 1, 8, 1, CGColorSpace::createDeviceGray(), kCGImageAlphaNone, {7});
    // The writer reports an io error whose message names the path.
    EXPECT_EQ(writePngFile(*image, "/nonexistent/letterpad/out.png").error(),
              libraryError(kLibraryErrorIO, "cannot write /nonexistent/letterpad/out.png"));
}

// The largest difference between two equally long byte lists.
int largestDifference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    int worst = 0;
    // Compares up to the shorter length; bytes beyond it are ignored.
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        worst = std::max(worst, std::abs(int{a[i]} - int{b[i]}));
    }
    return worst;
}

// A smooth RGBX picture, which JPEG keeps close at high quality.
CGImageRef gradient(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> px(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = &px[(y * width + x) * 4];
            // x × 255 / (width − 1) ramps red from 0 at the left to 255 at the right; for example,
            // x = 47 of 48 gives 255. Width and height must be at least 2.
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = 128;
            // The fourth byte is the one kCGImageAlphaNoneSkipLast says to skip.
            p[3] = 255;
        }
    }
    return makeImage(width, height, 32, width * 4, CGColorSpace::createDeviceRGB(),
                     kCGImageAlphaNoneSkipLast, std::move(px));
}

TEST(EncodeJpeg, ColourAndGreyReadBackCloseAtHighQuality) {
    const auto colour = gradient(48, 32);
    auto file = encodeJpeg(*colour, 95);
    ASSERT_TRUE(file.has_value()) << file.error().localizedDescription;
    ASSERT_GE(file->size(), 3u);
    // A JPEG file starts with FF D8, the start-of-image marker, followed by the FF that opens the
    // next marker.
    EXPECT_EQ((std::vector<std::uint8_t>{(*file)[0], (*file)[1], (*file)[2]}),
              (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF}));
    auto back = decodeImage(*file).value();
    EXPECT_EQ(back->width(), 48u);
    EXPECT_EQ(back->height(), 32u);
    EXPECT_EQ(back->colorSpace()->model(), kCGColorSpaceModelRGB);
    // Quality 95 keeps every byte within 8 of the gradient. That includes the skipped fourth byte,
    // so it must come back near 255.
    EXPECT_LE(largestDifference(back->data(), colour->data()), 8);

    std::vector<std::uint8_t> ramp(64 * 8);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        // Each row ramps 0, 4, …, 252 across its 64 pixels.
        ramp[i] = static_cast<std::uint8_t>((i % 64) * 4);
    }
    const auto grey =
        makeImage(64, 8, 8, 64, CGColorSpace::createDeviceGray(), kCGImageAlphaNone, ramp);
    // Uses encodeJpeg's default quality. A grey image stays one channel through the file.
    auto greyBack = decodeImage(encodeJpeg(*grey).value()).value();
    EXPECT_EQ(greyBack->colorSpace()->model(), kCGColorSpaceModelMonochrome);
    EXPECT_LE(largestDifference(greyBack->data(), ramp), 6);
}

TEST(EncodeJpeg, QualityTradesSizeForFidelity) {
    const auto image = gradient(96, 64);
    const auto low = encodeJpeg(*image, 10).value();
    const auto high = encodeJpeg(*image, 100).value();
    // Quality 10 gives the smaller file, and quality 100 the smaller largest error.
    EXPECT_LT(low.size(), high.size());
    const auto lowBack = decodeImage(low).value();
    const auto highBack = decodeImage(high).value();
    EXPECT_LT(largestDifference(highBack->data(), image->data()),
              largestDifference(lowBack->data(), image->data()));
    // A quality outside 1 to 100, including 0, is refused with a message that names the value.
    for (const int quality : {0, 101, -5}) {
        EXPECT_EQ(
            encodeJpeg(*image, quality).error(),
            libraryError(kLibraryErrorInvalidArgument,
                         "JPEG quality must be between 1 and 100, not " + std::to_string(quality)));
    }
}

TEST(EncodeJpeg, AlphaIsDroppedAfterUnpremultiplying) {
    // One BGRA premultiplied pixel block: straight colour (100, 50, 0) at alpha 128.
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 64; ++i) {
        px.insert(px.end(), {0, 25, 50, 128});
    }
    const auto image =
        makeImage(8, 8, 32, 32, CGColorSpace::createDeviceRGB(),
                  kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little, std::move(px));
    const auto back = decodeImage(encodeJpeg(*image, 100).value()).value();
    const std::uint8_t* p = back->data().data();
    EXPECT_NEAR(p[0], 100, 3);
    EXPECT_NEAR(p[1], 50, 3);
    EXPECT_NEAR(p[2], 0, 3);
    // Alpha is gone: the decoded image is RGB with a skipped last byte. Its colour is the
    // unpremultiplied one, since stored green 25 gives 25 × 255 / 128 ≈ 50.
    EXPECT_EQ(back->alphaInfo(), kCGImageAlphaNoneSkipLast);
}

TEST(EncodeJpeg, ImagesWithoutEightBitSamplesAreRefused) {
    auto deep = CGImage::create(1, 1, 16, 16, 2, CGColorSpace::createDeviceGray(),
                                kCGImageAlphaNone, {0, 0})
                    .value();
    // As with PNG, 16-bit samples are refused.
    EXPECT_EQ(encodeJpeg(*deep).error(),
              libraryError(kLibraryErrorUnsupported, "JPEG needs an image with 8-bit samples"));
}

TEST(WriteJpegFile, WritesAFileThatLoadsBackAndReportsUnwritablePaths) {
    const auto image = gradient(16, 16);
    const std::string path = ::testing::TempDir() + "letterpad_write_jpeg_test.jpg";
    ASSERT_TRUE(writeJpegFile(*image, path, 90).has_value());
    auto back = loadImageFile(path);
    std::remove(path.c_str());
    ASSERT_TRUE(back.has_value()) << back.error().localizedDescription;
    EXPECT_EQ((*back)->width(), 16u);
    // Quality 90 keeps the 16 × 16 gradient within 12 of the original.
    EXPECT_LE(largestDifference((*back)->data(), image->data()), 12);
    EXPECT_EQ(writeJpegFile(*image, "/nonexistent/letterpad/out.jpg").error(),
              libraryError(kLibraryErrorIO, "cannot write /nonexistent/letterpad/out.jpg"));
}

// Only file URLs with no host or with localhost become paths, with %20 decoded to a space. A bare
// path passes through unchanged. Other schemes and other hosts give an empty string.
TEST(FilePathFromURL, DecodesFileUrlsOnly) {
    EXPECT_EQ(filePathFromURL("file:///tmp/a%20b.png"), "/tmp/a b.png");
    EXPECT_EQ(filePathFromURL("file://localhost/x.jpg"), "/x.jpg");
    EXPECT_EQ(filePathFromURL("/plain/path.png"), "/plain/path.png");
    EXPECT_EQ(filePathFromURL("https://host/x.png"), "");
    EXPECT_EQ(filePathFromURL("file://otherhost/x.png"), "");
}

}  // namespace
}  // namespace letterpad
