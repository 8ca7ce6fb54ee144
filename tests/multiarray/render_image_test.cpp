/*
 * Checks the image forms, which use the same scaling as the raster bytes. renderImage and
 * renderUIImage give a monochrome image without alpha for one channel, and RGB with
 * premultiplied-last alpha for three channels. renderPlanarImage and renderPlanarUIImage read
 * float planes and round instead of truncating. Each test reads back the layout or pixel bytes.
 * Each refusal is checked for its error code, message and single debug line.
 */
#include <letterpad/multiarray/render_image.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include <letterpad/base/testing/debug_capture.h>
#include "support/library_error.h"
#include "test_arrays.h"

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;

using platform::testing::DebugCapture;
using testing::makeArray;
using Bytes = std::vector<std::uint8_t>;

// Copies the image's pixel data into a vector so it can be compared with expected bytes.
Bytes pixels(const platform::CGImageRef& image) {
    return Bytes(image->data().begin(), image->data().end());
}

TEST(RenderImage, OneChannelIsGreyWithoutAlpha) {
    auto array =
        makeArray<double>({2, 2}, platform::MLMultiArrayDataTypeDouble, {0.5, 1.0, -3.0, 7.0});
    auto imageResult = renderImage(*array, 0, 1);
    ASSERT_THAT(imageResult, Succeeds());
    const auto& image = *imageResult;
    EXPECT_EQ(image->width(), 2u);
    // Width 2 at one byte per pixel gives 2 bytes per row, with no padding.
    EXPECT_EQ(image->bytesPerRow(), 2u);
    EXPECT_EQ(image->colorSpace()->model(), platform::kCGColorSpaceModelMonochrome);
    EXPECT_EQ(image->alphaInfo(), platform::kCGImageAlphaNone);
    EXPECT_EQ(pixels(image), (Bytes{127, 255, 0, 255}));
}

TEST(RenderImage, ThreeChannelsAreRgbaPremultipliedLast) {
    auto array =
        makeArray<float>({3, 1, 1}, platform::MLMultiArrayDataTypeFloat32, {1.0f, 0.0f, 0.5f});
    auto image = renderUIImage(*array, 0, 1);
    ASSERT_THAT(image, Succeeds());
    const auto& cg = image->cgImage();
    EXPECT_EQ(cg->colorSpace()->model(), platform::kCGColorSpaceModelRGB);
    EXPECT_EQ(cg->alphaInfo(), platform::kCGImageAlphaPremultipliedLast);
    EXPECT_EQ(cg->bytesPerRow(), 4u);
    // The single pixel is red 1 giving 255, green 0 giving 0, blue 0.5 giving 127.5 truncated to
    // 127, then alpha 255.
    EXPECT_EQ(pixels(cg), (Bytes{255, 0, 127, 255}));
}

TEST(RenderImage, DispatchesOnTheDataType) {
    struct Case {
        const char* name;
        platform::MLMultiArrayDataType type;
        double min, max;
        const char* line;
    };
    // Bounds are always doubles here. For integer arrays they are converted, and even infinite or
    // NaN bounds still give an image with no debug line. Only the 16-bit float type is refused.
    const Case cases[] = {
        {"16-bit floats", platform::MLMultiArrayDataTypeFloat16, 0, 1,
         "Unsupported data type 65552"},
        {"integers with a huge range", platform::MLMultiArrayDataTypeInt32, -1e300, INFINITY,
         nullptr},
        {"integers with NaN bounds", platform::MLMultiArrayDataTypeInt32, NAN, NAN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto array = platform::MLMultiArray::create({4, 4}, c.type).value();
        DebugCapture capture;
        auto image = renderImage(*array, c.min, c.max);
        if (c.line != nullptr) {
            EXPECT_THAT(image, FailsWithMessage(platform::kLibraryErrorUnsupported, c.line));
            EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
        } else {
            EXPECT_THAT(image, Succeeds());
            EXPECT_TRUE(capture.lines().empty());
        }
    }
}

TEST(RenderImage, IntegerBoundsAreTruncated) {
    auto array = makeArray<std::int32_t>({1, 2}, platform::MLMultiArrayDataTypeInt32, {5, 10});
    // The bounds truncate to 0 and 10, so 5 gives 127 and 10 gives 255.
    auto imageResult = renderImage(*array, 0.9, 10.7);
    ASSERT_THAT(imageResult, Succeeds());
    const auto& image = *imageResult;
    EXPECT_EQ(pixels(image), (Bytes{127, 255}));
}

TEST(RenderPlanarImage, PlanesBecomeRgbWithOpaqueAlphaRounded) {
    // Plane values 0.5 -> 127.5 rounds to 128 (ties to even), 1/255 steps stay.
    auto array = makeArray<float>({3, 1, 2}, platform::MLMultiArrayDataTypeFloat32,
                                  {0.5f, 1.0f, 0.0f, NAN, -1.0f, 2.0f});
    auto imageResult = renderPlanarImage(*array, 0, 1);
    ASSERT_THAT(imageResult, Succeeds());
    const auto& image = *imageResult;
    EXPECT_EQ(image->alphaInfo(), platform::kCGImageAlphaPremultipliedLast);
    // Pixel one reads (0.5, 0, -1), giving 128, 0, 0. Pixel two reads (1, NaN, 2), giving 255, 0,
    // 255. NaN and values below range give 0, and alpha is 255.
    EXPECT_EQ(pixels(image), (Bytes{128, 0, 0, 255, 255, 0, 255, 255}));
}

TEST(RenderPlanarImage, StridedPlanesAreRead) {
    // Columns two apart: the odd elements are padding.
    std::vector<float> storage = {0, 9, 1, 9, 0, 9, 0, 9, 1, 9, 1, 9};
    // Strides (4, 4, 2) start the planes at storage 0, 4 and 8, reading (0, 1), (0, 0) and (1, 1).
    // That yields pixels 0, 0, 255 and 255, 0, 255.
    auto view = platform::MLMultiArray::createWithDataPointer(
                    storage.data(), storage.size() * sizeof(float), {3, 1, 2},
                    platform::MLMultiArrayDataTypeFloat32, {4, 4, 2})
                    .value();
    auto image = renderPlanarUIImage(*view, 0, 1);
    ASSERT_THAT(image, Succeeds());
    EXPECT_EQ(pixels(image->cgImage()), (Bytes{0, 0, 255, 255, 255, 0, 255, 255}));
}

TEST(RenderPlanarImage, RefusesLayoutsItCannotRead) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> shape;
        platform::MLMultiArrayDataType type;
        const char* line;
    };
    // Doubles are refused for planar input, although renderImage accepts them. Arrays of two axes
    // and of two planes are refused too, all with the unsupported code.
    const Case cases[] = {
        {"doubles", {3, 2, 2}, platform::MLMultiArrayDataTypeDouble, "Unsupported data type 65600"},
        {"two axes",
         {3, 2},
         platform::MLMultiArrayDataTypeFloat32,
         "Cannot convert MLMultiArray of shape [3, 2] to image"},
        {"two planes",
         {2, 2, 2},
         platform::MLMultiArrayDataTypeFloat32,
         "Cannot convert MLMultiArray of shape [2, 2, 2] to image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto array = platform::MLMultiArray::create(c.shape, c.type).value();
        DebugCapture capture;
        EXPECT_THAT(renderPlanarImage(*array, 0, 1),
                    FailsWithMessage(platform::kLibraryErrorUnsupported, c.line));
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.line});
    }
}

}  // namespace
}  // namespace letterpad::multiarray
