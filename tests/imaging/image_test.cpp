// The value handles as a user holds them: Image (alpha, EXIF orientation,
// tensors) and Tensor, and one error kind per failure whichever call meets it.

#include <letterpad/letterpad.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <letterpad/base/testing/debug_capture.h>

namespace {

using letterpad::ErrorKind;
using letterpad::Image;
using Bytes = std::vector<std::uint8_t>;

// Wraps straight 8-bit RGBA bytes, width x 4 bytes per row, as an Image. The tests below show
// Image then holds them premultiplied. The ** and value() presume creation succeeds.
Image rgbaImage(std::size_t width, std::size_t height, const Bytes& straightRgba) {
    auto cg = letterpad::CGImage::create(width, height, 8, 32, width * 4,
                                         letterpad::CGColorSpace::createDeviceRGB(),
                                         letterpad::kCGImageAlphaLast, straightRgba);
    return Image::fromCGImage(**cg).value();
}

// Copies the four bytes of pixel (x, y) out of row y; assumes four bytes per pixel and x inside
// the row.
Bytes pixelAt(const Image& image, std::size_t x, std::size_t y) {
    const auto row = image.row(y);
    return Bytes(row.begin() + static_cast<std::ptrdiff_t>(x * 4),
                 row.begin() + static_cast<std::ptrdiff_t>(x * 4 + 4));
}

TEST(Image, TransparentPixelsKeepTheirAlphaThroughPngAndFlatteningPutsThemOverABackground) {
    // Opaque green, half-transparent red, fully transparent blue.
    const Image image = rgbaImage(3, 1, {0, 200, 0, 255, 255, 0, 0, 128, 0, 0, 255, 0});
    EXPECT_TRUE(image.hasAlpha());
    // 255 x 128 / 255 = 128, so red and alpha both read 128 once premultiplied.
    EXPECT_EQ(pixelAt(image, 1, 0), (Bytes{128, 0, 0, 128}));  // premultiplied
    const std::string path = ::testing::TempDir() + "letterpad_image_alpha.png";
    ASSERT_TRUE(image.savePng(path).has_value());
    // The file is read back as straight RGBA, so saving undoes the premultiplication.
    const auto straight = letterpad::loadImageFile(path).value();
    std::remove(path.c_str());
    // The half-transparent red returns to 255, 0, 0. The fully transparent blue comes back as all
    // zeros, because with alpha 0 premultiplied storage keeps no colour.
    EXPECT_EQ(Bytes(straight->data().begin(), straight->data().end()),
              (Bytes{0, 200, 0, 255, 255, 0, 0, 128, 0, 0, 0, 0}));
    const Image onWhite = image.flattened({255, 255, 255});
    EXPECT_FALSE(onWhite.hasAlpha());
    EXPECT_EQ(pixelAt(onWhite, 0, 0), (Bytes{0, 200, 0, 255}));
    // Half red over white: red 128 + 255 x (1 - 128/255) = 255, while green and blue get 0 + 127 =
    // 127.
    EXPECT_EQ(pixelAt(onWhite, 1, 0), (Bytes{255, 127, 127, 255}));
    // A fully transparent pixel leaves only the background.
    EXPECT_EQ(pixelAt(onWhite, 2, 0), (Bytes{255, 255, 255, 255}));
    // Scaling and turning keep it.
    const Image turned = image.resized(6).value().rotated(letterpad::Turn::halfTurn).value();
    EXPECT_TRUE(turned.hasAlpha());
    EXPECT_EQ(pixelAt(turned, 0, 0)[3], 0);
}

// EXIF data (a TIFF header and one IFD) that give orientation `o`.
Bytes tiffWithOrientation(std::uint8_t o, bool littleEndian) {
    // Both branches hold the same fields; the big-endian one stores each multi-byte value with its
    // bytes in the opposite order, so both byte orders get read.
    if (littleEndian) {
        return {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                0,   1,   0,    0, 0, o, 0, 0, 0, 0, 0,    0,    0};
    }
    return {'M', 'M', 0, 0x2A, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0,
            3,   0,   0, 0,    1, 0, o, 0, 0, 0, 0,    0,    0};
}

// The standard CRC-32 that PNG chunks carry, computed bit by bit. 0u - (crc & 1) is all ones when
// the low bit is set and zero otherwise, so the polynomial is XORed in only on a set bit. The
// start at all ones and the final inversion belong to the same standard.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Where a file carries its EXIF orientation.
enum class Carrier { jpegApp1, pngBeforeData, pngAfterDataWithJpegPrefix };

// The picture as a file of the carrier's kind, with orientation `o` in its EXIF.
Bytes fileWithOrientation(const Image& picture, std::uint8_t o, Carrier carrier) {
    if (carrier == Carrier::jpegApp1) {
        Bytes jpeg = letterpad::encodeJpeg(picture.cgImage(), 100).value();
        // The segment length 0x0022 = 34 counts its own two bytes, the six-byte Exif header and
        // the 26 TIFF bytes appended next.
        Bytes app1 = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0};
        const Bytes tiff = tiffWithOrientation(o, false);
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        // Inserted at offset 2, straight after the two-byte start-of-image marker, so the segment
        // comes before the rest of the JPEG.
        jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
        return jpeg;
    }
    Bytes png = letterpad::encodePng(picture.cgImage()).value();
    // Only the after-data carrier adds the JPEG-style Exif header, and it also takes little-endian
    // TIFF, so the two PNG carriers differ in both respects.
    Bytes data = carrier == Carrier::pngBeforeData ? Bytes{} : Bytes{'E', 'x', 'i', 'f', 0, 0};
    const Bytes tiff = tiffWithOrientation(o, carrier != Carrier::pngBeforeData);
    data.insert(data.end(), tiff.begin(), tiff.end());
    // A PNG chunk starts with a big-endian length that counts only the data, not the type or CRC.
    const auto n = static_cast<std::uint32_t>(data.size());
    Bytes chunk = {std::uint8_t(n >> 24),
                   std::uint8_t(n >> 16),
                   std::uint8_t(n >> 8),
                   std::uint8_t(n),
                   'e',
                   'X',
                   'I',
                   'f'};
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and data, skipping the four length bytes.
    const std::uint32_t crc = crc32(chunk.data() + 4, chunk.size() - 4);
    chunk.insert(chunk.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16),
                               std::uint8_t(crc >> 8), std::uint8_t(crc)});
    // After the signature and IHDR, or just before IEND.
    const auto at = carrier == Carrier::pngBeforeData ? png.begin() + 33 : png.end() - 12;
    png.insert(at, chunk.begin(), chunk.end());
    return png;
}

// Pixels from elsewhere come in straight and are held premultiplied; a byte
// count that is not the size's is refused.
TEST(Image, FromRgbaPremultipliesAndChecksTheSize) {
    // The second pixel is half transparent: 200, 100 and 50 times 128/255 give about 100.4, 50.2
    // and 25.1, held as 100, 50, 25.
    const Bytes rgba = {255, 0, 0, 255, 200, 100, 50, 128};
    const Image image = Image::fromRgba(rgba, 2, 1).value();
    EXPECT_EQ(image.width(), 2u);
    EXPECT_TRUE(image.hasAlpha());
    EXPECT_EQ(pixelAt(image, 0, 0), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Bytes{100, 50, 25, 128}));
    for (const auto& [w, h] :
         {std::pair<std::size_t, std::size_t>{1, 1}, {2, 2}, {0, 0}, {SIZE_MAX / 2, 2}}) {
        const auto refused = Image::fromRgba(rgba, w, h);
        ASSERT_FALSE(refused.has_value()) << w << " x " << h;
        EXPECT_EQ(refused.error().kind(), ErrorKind::invalidArgument);
    }
}

// The parallel forms give the single-thread bytes, and the same errors.
TEST(Image, ResizesAndTurnsOverAPoolToTheSameBytes) {
    Bytes px(640 * 480 * 4);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>(i * 7 + i / 2560);
    const Image image = rgbaImage(640, 480, px);
    letterpad::ThreadPool pool(4);
    // Equal only if both sizes match and every row's bytes are identical, so any difference from
    // the parallel forms fails.
    const auto same = [](const Image& a, const Image& b) {
        if (a.width() != b.width() || a.height() != b.height())
            return false;
        for (std::size_t y = 0; y < a.height(); ++y)
            if (!std::ranges::equal(a.row(y), b.row(y)))
                return false;
        return true;
    };
    // An upscale and a downscale that changes the aspect ratio must both match the single-thread
    // bytes exactly.
    EXPECT_TRUE(same(image.resized(1920, 0, pool).value(), image.resized(1920).value()));
    EXPECT_TRUE(same(image.resized(100, 333, pool).value(), image.resized(100, 333).value()));
    for (const auto turn : {letterpad::Turn::clockwise, letterpad::Turn::halfTurn,
                            letterpad::Turn::counterClockwise}) {
        EXPECT_TRUE(same(image.rotated(turn, pool).value(), image.rotated(turn).value()));
    }
    // The pool form gives a zero width the same error kind as the single-thread form.
    EXPECT_EQ(image.resized(0, 4, pool).error().kind(), ErrorKind::invalidArgument);
    // 0.5 of 640 x 480 is exactly 320 x 240.
    EXPECT_TRUE(same(image.scaled(0.5, pool).value(), image.resized(320, 240).value()));
    const Image third = image.scaled(1.0 / 3).value();
    // 640 / 3 is about 213.3, which becomes 213, and 480 / 3 is exactly 160.
    EXPECT_EQ(third.width(), 213u);
    EXPECT_EQ(third.height(), 160u);
    // A tiny positive factor still yields at least one pixel rather than an empty image.
    EXPECT_EQ(image.scaled(1e-9).value().width(), 1u);
    for (const double factor : {0.0, -1.0, std::nan(""), 1.0 / 0.0}) {
        EXPECT_EQ(image.scaled(factor).error().kind(), ErrorKind::invalidArgument) << factor;
    }
    // A huge but valid factor is a memory failure, not an argument error.
    EXPECT_EQ(image.scaled(1e30).error().kind(), ErrorKind::outOfMemory);
}

TEST(Image, ReadsTheExifOrientationAndStandsThePictureUprightOnRequest) {
    // 16 x 8 blocks: the top-left block white, everything else black, so the
    // white block's corner after turning tells the orientation apart.
    Bytes px(32 * 16 * 4, 0);
    for (std::size_t y = 0; y < 16; ++y)
        for (std::size_t x = 0; x < 32; ++x) {
            // The white block fills the top-left quarter, where x is below 16 and y below 8.
            const bool white = x < 16 && y < 8;
            for (std::size_t c = 0; c < 3; ++c)
                px[(y * 32 + x) * 4 + c] = white ? 255 : 0;
            px[(y * 32 + x) * 4 + 3] = 255;
        }
    const Image picture = rgbaImage(32, 16, px);
    // Orientations 5 to 8 swap the sides, so those pictures stand upright at 16 x 32; whiteX and
    // whiteY lie in the white block after the picture is stood up.
    struct Case {
        std::uint8_t orientation;
        std::size_t width, height;
        std::size_t whiteX, whiteY;  // a pixel inside the white block, upright
    } cases[] = {
        {1, 32, 16, 2, 2}, {2, 32, 16, 29, 2}, {3, 32, 16, 29, 13}, {4, 32, 16, 2, 13},
        {5, 16, 32, 2, 2}, {6, 16, 32, 13, 2}, {7, 16, 32, 13, 29}, {8, 16, 32, 2, 29},
    };
    for (const Carrier carrier :
         {Carrier::jpegApp1, Carrier::pngBeforeData, Carrier::pngAfterDataWithJpegPrefix}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "carrier " << int(carrier) << ", orientation " << int(c.orientation));
            const Bytes file = fileWithOrientation(picture, c.orientation, carrier);
            // exifOrientation works on the raw file bytes, the same for every carrier.
            EXPECT_EQ(letterpad::exifOrientation(file), c.orientation);
            // Without the upright option the pixels stay as stored, 32 wide, and only the
            // orientation is reported.
            const Image asStored = Image::decode(file).value();
            EXPECT_EQ(asStored.orientation(), c.orientation);
            EXPECT_EQ(asStored.width(), 32u);
            const Image upright = Image::decode(file, {.upright = true}).value();
            EXPECT_EQ(upright.orientation(), 1);
            EXPECT_EQ(upright.width(), c.width);
            EXPECT_EQ(upright.height(), c.height);
            EXPECT_GT(pixelAt(upright, c.whiteX, c.whiteY)[0], 200);
            // The point mirrored through the centre lies in the opposite corner, which must be
            // black; for orientation 1 that is (29, 13).
            EXPECT_LT(pixelAt(upright, c.width - 1 - c.whiteX, c.height - 1 - c.whiteY)[0], 50);
        }
    }
    // Cut short, the chunk and the segment give no orientation rather than a
    // read past the end.
    for (const Carrier carrier : {Carrier::jpegApp1, Carrier::pngBeforeData}) {
        const Bytes file = fileWithOrientation(picture, 6, carrier);
        // Every prefix up to 80 bytes must give 1, the no-orientation value, or the full 6, rather
        // than a value taken from beyond the cut.
        for (std::size_t size = 0; size < 80; ++size) {
            const int orientation = letterpad::exifOrientation(
                Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size)));
            EXPECT_TRUE(orientation == 1 || orientation == 6) << size;
        }
    }
    // A JPEG start, an APP1 marker and a single length byte, so even the segment length is cut
    // short.
    EXPECT_EQ(letterpad::exifOrientation(Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00}), 1);
}

TEST(Image, ToTensorLaysOutChannelsAsAsked) {
    // Two pixels: (255, 0, 51) and (0, 102, 255).
    const Image image = rgbaImage(2, 1, {255, 0, 51, 255, 0, 102, 255, 255});
    using Options = letterpad::TensorOptions;
    // Divided by 255 the pixels are (1, 0, 0.2) and (0, 0.4, 1). Planar puts all red, then green,
    // then blue in a 1 x 3 x 1 x 2 shape. Interleaved BGR keeps each pixel's values together, blue
    // first. A mean and std of 0.5 give 2v - 1. Grey weights R, G, B by 0.299, 0.587, 0.114.
    struct Case {
        const char* name;
        Options options;
        std::vector<std::int64_t> shape;
        std::vector<double> values;
    } cases[] = {
        {"PlanarRgb", {}, {1, 3, 1, 2}, {1, 0, 0, 0.4, 0.2, 1}},
        {"InterleavedBgr",
         {.layout = Options::Layout::interleaved, .channels = Options::Channels::bgr},
         {1, 1, 2, 3},
         {0.2, 0, 1, 1, 0.4, 0}},
        {"MeanAndStd",
         {.mean = {0.5f, 0.5f, 0.5f},
          .std = {0.5f, 0.5f, 0.5f},
          .type = letterpad::ElementType::float64},
         {1, 3, 1, 2},
         {1, -1, -1, -0.2, -0.6, 1}},
        {"Grey",
         {.channels = Options::Channels::grey},
         {1, 1, 1, 2},
         {0.299 + 0.114 * 0.2, 0.587 * 0.4 + 0.114}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tensor = image.toTensor(c.options).value();
        EXPECT_EQ(tensor.shape(), c.shape);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            // Elements are read as double only for float64 tensors, and as float otherwise.
            const double v = c.options.type == letterpad::ElementType::float64
                                 ? tensor.values<const double>()[i]
                                 : tensor.values<const float>()[i];
            EXPECT_NEAR(v, c.values[i], 1e-6) << i;
        }
    }
}

TEST(Tensor, PermutesAndTakesTheSigmoidOfFloatsAndDoubles) {
    const std::vector<float> f = {1, 2, 3, 4, 5, 6};
    // The {1, 0} permutation transposes 2 x 3 into 3 x 2, so each output row takes one input
    // column.
    const auto t = letterpad::Tensor::copyOf(f, {2, 3}).value().permuted({1, 0}).value();
    EXPECT_EQ(t.shape(), (std::vector<std::int64_t>{3, 2}));
    const auto tv = t.values<const float>();
    EXPECT_EQ(std::vector<float>(tv.begin(), tv.end()), (std::vector<float>{1, 4, 2, 5, 3, 6}));
    const std::vector<double> d = {0, 0};
    const auto s = letterpad::Tensor::copyOf(d, {2}).value().sigmoid().value();
    // The sigmoid of 0 is exactly 0.5.
    EXPECT_EQ(s.values<const double>()[1], 0.5);
    // Asking a double tensor for floats gives an empty span, not reinterpreted bytes.
    EXPECT_TRUE(s.values<const float>().empty());
}

// A tensor over a strided array shows its elements only once they are
// copied into row-major order: its storage order is another order, and a
// broadcast array's storage holds fewer elements than the tensor.
TEST(Tensor, ValuesOfAStridedArrayAreEmptyUntilCopied) {
    std::vector<float> storage = {1, 2, 3, 4, 5, 6};
    // Stride 0 on the first axis makes each of the 4 rows read the same 6 stored floats, so 24
    // elements rest on 6 stored ones.
    const auto broadcast = letterpad::Tensor(letterpad::MLMultiArray::createWithDataPointer(
                                                 storage.data(), sizeof(float) * 6, {4, 6},
                                                 letterpad::MLMultiArrayDataTypeFloat32, {0, 1})
                                                 .value());
    EXPECT_TRUE(broadcast.values<const float>().empty());
    // Even the identity permutation produces a row-major copy, whose values can then be read.
    const auto copy = broadcast.permuted({0, 1}).value();
    const auto copied = copy.values<const float>();
    ASSERT_EQ(copied.size(), 24u);
    // Element 23 is row 3, column 5, which reads stored value 6 like the last element of every
    // row.
    EXPECT_EQ(copied[23], 6.0f);
    // Strides {1, 3} put element (i, j) at storage[i + 3j], a column-major 3 x 2 view of the same
    // six floats.
    const auto transposed = letterpad::Tensor(letterpad::MLMultiArray::createWithDataPointer(
                                                  storage.data(), sizeof(float) * 6, {3, 2},
                                                  letterpad::MLMultiArrayDataTypeFloat32, {1, 3})
                                                  .value());
    EXPECT_TRUE(transposed.values<const float>().empty());
    const auto rowMajor = transposed.permuted({0, 1}).value();
    const auto rows = rowMajor.values<const float>();
    EXPECT_EQ(std::vector<float>(rows.begin(), rows.end()), (std::vector<float>{1, 4, 2, 5, 3, 6}));
}

// What writeRaw writes, readRaw reads back, element for element, and a file
// of any other size is refused rather than read short or cut.
TEST(Tensor, ReadsBackWhatItWroteRawAndRefusesAFileOfAnotherSize) {
    const std::string path = ::testing::TempDir() + "letterpad_tensor.raw";
    const std::vector<double> d = {1.5, -2, 3e300, 0, 7, 8};
    // Transposing first makes the bytes written follow the 2 x 3 result's logical row-major order,
    // {1.5, 3e300, 7} then {-2, 0, 8}, not the source's storage order.
    const auto written = letterpad::Tensor::copyOf(d, {3, 2}).value().permuted({1, 0}).value();
    ASSERT_TRUE(written.writeRaw(path).has_value());
    const auto back =
        letterpad::Tensor::readRaw(path, {2, 3}, letterpad::ElementType::float64).value();
    EXPECT_EQ(back.shape(), (std::vector<std::int64_t>{2, 3}));
    const auto v = back.values<const double>();
    EXPECT_EQ(std::vector<double>(v.begin(), v.end()),
              (std::vector<double>{1.5, 3e300, 7, -2, 0, 8}));
    // 2 x 4 wants 8 doubles and {5} wants five, where the file holds six.
    for (const auto& shape : {std::vector<std::int64_t>{2, 4}, std::vector<std::int64_t>{5}}) {
        const auto wrong = letterpad::Tensor::readRaw(path, shape, letterpad::ElementType::float64);
        ASSERT_FALSE(wrong.has_value());
        EXPECT_EQ(wrong.error().kind(), ErrorKind::invalidArgument) << wrong.error().message();
    }
    std::remove(path.c_str());
}

// One failure, one kind, whichever call meets it; messages are sentences
// without status numbers.
TEST(ErrorKinds, TheSameFailureHasTheSameKindFromEveryEntryPoint) {
    const Image image = rgbaImage(8, 8, Bytes(8 * 8 * 4, 255));
    auto buffer =
        letterpad::multiarray::makePixelBuffer(8, 8, letterpad::kCVPixelFormatType_32BGRA);
    auto other = letterpad::multiarray::makePixelBuffer(8, 8, letterpad::kCVPixelFormatType_32BGRA);
    // Class 5 falls outside the two classes passed to suppressOverlapsPerClass below.
    const std::vector<letterpad::imaging::BoundingBox> outOfRange = {{5, 0.9f, {{0, 0}, {1, 1}}}};
    Bytes truncated = letterpad::encodeJpeg(image.cgImage(), 90).value();
    // Half the JPEG's bytes, so decoding must fail rather than yield part of an image.
    truncated.resize(truncated.size() / 2);
    struct Row {
        const char* name;
        ErrorKind expected, got;
        std::string message;
    };
    std::vector<Row> rows;
    // An ASSERT inside the lambda returns only from the lambda, so a call that unexpectedly
    // succeeds is reported and left out of rows while the other calls still run.
    const auto add = [&](const char* name, ErrorKind kind, const auto& result) {
        ASSERT_FALSE(result.has_value()) << name;
        rows.push_back({name, kind, result.error().kind(), result.error().message()});
    };
    add("Image::resized to 0", ErrorKind::invalidArgument, image.resized(0, 4));
    EXPECT_EQ(image.resized(0, 4).error().message(),
              "An image of 0 x 4 has no pixels; both sides must be at least 1.");
    add("makeScaledBuffer to 0", ErrorKind::invalidArgument,
        letterpad::imaging::makeScaledBuffer(**buffer, 0, 4));
    add("scaleInto 0", ErrorKind::invalidArgument,
        letterpad::imaging::scaleInto(**buffer, **other, 0, 4));
    add("Image::cropped 0 x 0", ErrorKind::invalidArgument, image.cropped(0, 0, 0, 0));
    add("makeScaledRegionBuffer crop 0 x 0", ErrorKind::invalidArgument,
        letterpad::imaging::makeScaledRegionBuffer(**buffer, 0, 0, 0, 0, 4, 4));
    add("makeRotatedBuffer 4 turns", ErrorKind::invalidArgument,
        letterpad::imaging::makeRotatedBuffer(**buffer, 4));
    add("rotateInto 4 turns", ErrorKind::invalidArgument,
        letterpad::imaging::rotateInto(**buffer, **other, 4));
    // 100000 x 100000 BGRA pixels need 4 x 10^10 bytes, which is reported as out of memory rather
    // than as a bad argument.
    add("makePixelBuffer 100000 x 100000", ErrorKind::outOfMemory,
        letterpad::multiarray::makePixelBuffer(100000, 100000,
                                               letterpad::kCVPixelFormatType_32BGRA));
    add("Image::resized to 100000 x 100000", ErrorKind::outOfMemory, image.resized(100000, 100000));
    const letterpad::UIImage picture =
        letterpad::imaging::imageFromRgbaBytes(Bytes(8 * 8 * 4, 255), 8, 8, 1.0,
                                               letterpad::UIImageOrientation::up)
            .value();
    add("resizedImage to 0", ErrorKind::invalidArgument,
        letterpad::imaging::resizedImage(picture, {0, 4}, 1));
    add("resizedImage to 100000 x 100000", ErrorKind::outOfMemory,
        letterpad::imaging::resizedImage(picture, {100000, 100000}, 1));
    add("Image::load of a missing file", ErrorKind::io, Image::load("/nonexistent/x.jpg"));
    add("Image::decode of a truncated JPEG", ErrorKind::decodeFailure, Image::decode(truncated));
    add("Image::save as .gif", ErrorKind::unsupported, image.save("/tmp/x.gif"));
    add("Tensor::copyOf too few values", ErrorKind::invalidArgument,
        letterpad::Tensor::copyOf(std::vector<float>{1, 2}, {3}));
    add("suppressOverlapsPerClass class 5 of 2", ErrorKind::invalidArgument,
        letterpad::imaging::suppressOverlapsPerClass(2, outOfRange, 0, 0.5f, 10, 10));
    // A deviation of 0 in the green channel would leave the normalisation nothing to divide by.
    add("Image::toTensor with a deviation of 0", ErrorKind::invalidArgument,
        image.toTensor({.std = {0.2f, 0, 0.2f}}));
    add("Tensor::zeros with a negative extent", ErrorKind::invalidArgument,
        letterpad::Tensor::zeros({-1, 3}));
    // 2^30 x 2^30 = 2^60 elements.
    add("Tensor::zeros of 2^60 elements", ErrorKind::outOfMemory,
        letterpad::Tensor::zeros({std::int64_t{1} << 30, std::int64_t{1} << 30}));
    add("MLMultiArray::create of an unknown type", ErrorKind::unsupported,
        letterpad::MLMultiArray::create({2}, letterpad::MLMultiArrayDataType{7}));
    add("Tensor::readRaw of a missing file", ErrorKind::io,
        letterpad::Tensor::readRaw("/nonexistent/x.f32", {2}));
    // A directory is an I/O failure like a missing file, not an argument error.
    add("Tensor::readRaw of a directory", ErrorKind::io, letterpad::Tensor::readRaw("/", {2}));
    // Kinds and messages are checked only after every call has been made, so one wrong kind does
    // not hide the rest.
    for (const Row& row : rows) {
        EXPECT_EQ(row.got, row.expected) << row.name << ": " << row.message;
        EXPECT_EQ(row.message.find("-6"), std::string::npos) << row.name << ": " << row.message;
        EXPECT_EQ(row.message.find("-21"), std::string::npos) << row.name << ": " << row.message;
    }
}

TEST(Diagnostics, NothingIsWrittenWithoutASinkAndNullptrIsSilence) {
    // setDebugSink returns the sink it replaces, which is put back at the end so later tests keep
    // their diagnostics.
    auto previous = letterpad::setDebugSink(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // A 0 x 4 buffer fails, a failure that writes an error line once a sink is set, as the capture
    // below shows.
    auto buffer =
        letterpad::multiarray::makePixelBuffer(0, 4, letterpad::kCVPixelFormatType_32BGRA);
    EXPECT_FALSE(buffer.has_value());
    // Even an explicit debug line goes nowhere without a sink.
    letterpad::debugLine("a line nobody asked for");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    {
        // DebugCapture collects lines for this scope only, and the same failure now yields exactly
        // one line.
        letterpad::testing::DebugCapture capture;
        EXPECT_FALSE(
            letterpad::multiarray::makePixelBuffer(0, 4, letterpad::kCVPixelFormatType_32BGRA));
        EXPECT_EQ(capture.lines(),
                  std::vector<std::string>{"Error: could not create pixel buffer -6661"});
    }
    letterpad::setDebugSink(std::move(previous));
}

}  // namespace
