/*
 * Tests the image decoder and the file URL helper. It builds small PNG and JPEG files in memory
 * with libpng and libjpeg, then checks the colour model, alpha layout and bits per pixel that
 * decodeImage reports. It also checks that truncated or junk bytes give an error value rather than
 * an image, and which URL forms filePathFromURL turns into paths.
 */
#include "platform/graphics/image_io.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <vector>

namespace platform {
namespace {

// Uses the libpng simplified API twice. The first call, with a null buffer, only reports the
// needed size; the second writes into a buffer of that size, and the resize trims it to the bytes
// actually written. The zero row stride means rows are tightly packed.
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

// Encodes a uniform grey JPEG into a buffer allocated by jpeg_mem_dest, writing the same row until
// every scanline is done. The bytes are copied out before the compressor is destroyed and the
// buffer freed. With the standard error manager, a libjpeg error ends the process rather than
// returning.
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
    // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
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

TEST(DecodeImage, LayoutsFollowTheFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> file;
        CGColorSpaceModel model;
        CGImageAlphaInfo alpha;
        std::size_t bitsPerPixel;
    };
    // RGB without alpha is expected to widen to 32 bits with the last byte skipped, while grey
    // stays at 8 bits with no alpha. The grey PNG is two pixels wide, with values 0 and 255.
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
    // The decoded RGBA bytes match the file's pixels exactly, so alpha is last and the colour
    // values are not premultiplied.
    auto rgba = decodeImage(encodePng(PNG_FORMAT_RGBA, 1, 1, {1, 2, 3, 4})).value();
    EXPECT_EQ(std::vector<std::uint8_t>(rgba->data().begin(), rgba->data().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(DecodeImage, DamagedInputIsAnErrorValue) {
    auto png = encodePng(PNG_FORMAT_RGB, 4, 4, std::vector<std::uint8_t>(48, 9));
    auto jpeg = encodeGreyJpeg(16, 16, 100);
    // Cases are empty input, three bytes of no known format, a PNG cut to its first 20 bytes, a
    // PNG missing its last 30 bytes, and a JPEG cut after 40 bytes.
    const std::vector<std::uint8_t> cases[] = {
        {},
        {1, 2, 3},
        std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
        std::vector<std::uint8_t>(png.begin(), png.end() - 30),
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40),
    };
    for (const auto& bytes : cases) {
        auto image = decodeImage(bytes);
        EXPECT_FALSE(image.has_value());
    }
    // A file that cannot be read still yields an error in the image IO domain.
    EXPECT_EQ(loadImageFile("/nonexistent/letterpad.png").error().domain, kImageIOErrorDomain);
}

// Plain paths and file URLs with an empty or localhost host give a path with percent escapes
// decoded; other schemes or hosts give an empty string.
TEST(FilePathFromURL, DecodesFileUrlsOnly) {
    EXPECT_EQ(filePathFromURL("file:///tmp/a%20b.png"), "/tmp/a b.png");
    EXPECT_EQ(filePathFromURL("file://localhost/x.jpg"), "/x.jpg");
    EXPECT_EQ(filePathFromURL("/plain/path.png"), "/plain/path.png");
    EXPECT_EQ(filePathFromURL("https://host/x.png"), "");
    EXPECT_EQ(filePathFromURL("file://otherhost/x.png"), "");
}

}  // namespace
}  // namespace platform
