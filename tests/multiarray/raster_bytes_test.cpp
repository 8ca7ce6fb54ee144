/*
 * Checks rasterBytes, which turns a multiarray of two or more axes into a width, a height, a
 * channel count and bytes scaled from min..max onto 0..255. Three channels are written as four
 * bytes per pixel, with alpha 255. The tests trace the scaling on small arrays and check the
 * choice of channel and axes. They also check the error code and the single debug line of each
 * refusal, reading through strides, and that the entry point without an explicit type matches the
 * typed template form.
 */
#include <letterpad/multiarray/raster_bytes.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <letterpad/base/testing/debug_capture.h>
#include "support/library_error.h"
#include "test_arrays.h"

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using letterpad_testing::FailsWithMessage;
using platform::MLMultiArrayDataTypeDouble;
using platform::MLMultiArrayDataTypeFloat32;
using platform::MLMultiArrayDataTypeInt32;
using platform::testing::DebugCapture;
using testing::makeArray;
using Lines = std::vector<std::string>;

TEST(RasterBytes, TwoAxisDoublesBecomeOneGreyChannel) {
    // Over 0..1 each value v gives 255 * v truncated. 0.5 gives 127.5, which truncates to 127, and
    // 1.0 gives 255. -3 and 7 saturate to 0 and 255. Width 2 comes from the last axis.
    auto array = makeArray<double>({2, 2}, MLMultiArrayDataTypeDouble, {0.5, 1.0, -3.0, 7.0});
    auto raster = rasterBytes(*array, 0.0, 1.0);
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->width, 2);
    EXPECT_EQ(raster->height, 2);
    EXPECT_EQ(raster->channels, 1);
    EXPECT_EQ(raster->bytes, (std::vector<std::uint8_t>{127, 255, 0, 255}));
}

TEST(RasterBytes, ThreeChannelsFillRgbaWithOpaqueAlpha) {
    // (3, 1, 2): red 0 and 1, green 0.5 and 0.25, blue 1 and 0.
    auto array =
        makeArray<float>({3, 1, 2}, MLMultiArrayDataTypeFloat32, {0, 1, 0.5f, 0.25f, 1, 0});
    auto raster = rasterBytes(*array, 0.0f, 1.0f);
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->channels, 3);
    // Pixels take red, green and blue from the three planes, then alpha 255. Pixel one is (0, 0.5,
    // 1), giving 0, 127, 255. Pixel two is (1, 0.25, 0), giving 255, 63 (from 63.75), 0.
    EXPECT_EQ(raster->bytes, (std::vector<std::uint8_t>{0, 127, 255, 255, 255, 63, 0, 255}));
    // Channel 1 alone gives one grey byte per pixel from the green plane, with no alpha.
    auto plane = rasterBytes(*array, 0.0f, 1.0f, 1);
    ASSERT_TRUE(plane.has_value());
    EXPECT_EQ(plane->channels, 1);
    EXPECT_EQ(plane->bytes, (std::vector<std::uint8_t>{127, 63}));
}

TEST(RasterBytes, IntegersScaleWithTruncation) {
    auto array = makeArray<std::int32_t>({1, 3}, MLMultiArrayDataTypeInt32, {5, 11, -1});
    auto raster = rasterBytes(*array, std::int32_t{0}, std::int32_t{10});
    ASSERT_TRUE(raster.has_value());
    // Over 0..10, the value 5 gives 255 * 5 / 10 = 127.5, which truncates to 127. 11 saturates to
    // 255, and -1 saturates to 0.
    EXPECT_EQ(raster->bytes, (std::vector<std::uint8_t>{127, 255, 0}));
}

TEST(RasterBytes, CasesLeftOpenHaveDefinedBytes) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    auto floats = makeArray<float>({1, 5}, MLMultiArrayDataTypeFloat32, {nan, 2, 3, 4, -inf});
    // max == min == 3: above gives 255, equal gives 0 (0/0), below gives 0.
    auto same = rasterBytes(*floats, 3.0f, 3.0f);
    ASSERT_TRUE(same.has_value());
    // NaN and -infinity both give 0, alongside 2 (below) and 3 (equal); only 4 gives 255.
    EXPECT_EQ(same->bytes, (std::vector<std::uint8_t>{0, 0, 0, 255, 0}));
    auto ints =
        makeArray<std::int32_t>({1, 3}, MLMultiArrayDataTypeInt32, {INT32_MAX, INT32_MIN, 7});
    // Differences and products beyond 32 bits are scaled exactly.
    auto wide = rasterBytes(*ints, INT32_MIN, INT32_MAX);
    ASSERT_TRUE(wide.has_value());
    // The two extremes land on the bounds, giving 255 and 0. For 7, (7 - INT32_MIN) * 255 / (2^32
    // - 1) is just over 127.5, which truncates to 127.
    EXPECT_EQ(wide->bytes, (std::vector<std::uint8_t>{255, 0, 127}));
    auto flat = rasterBytes(*ints, std::int32_t{7}, std::int32_t{7});
    ASSERT_TRUE(flat.has_value());
    // With both bounds at 7, INT32_MAX lies above and gives 255, INT32_MIN gives 0, and 7 itself
    // gives 0, as in the float case.
    EXPECT_EQ(flat->bytes, (std::vector<std::uint8_t>{255, 0, 0}));
}

// Without axes, the first three axes are channel, height and width, so (1, 3, 4, 5) gives 1
// channel, height 3 and width 4. With two axes, any channel is ignored and the result is grey.
TEST(RasterBytes, AxesAndChannelChoices) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> shape;
        std::optional<std::int64_t> channel;
        std::optional<RasterAxes> axes;
        std::int64_t width, height, channels;
    };
    const Case cases[] = {
        {"(1, 3, H, W) without axes takes axis 0 as channels", {1, 3, 4, 5}, {}, {}, 4, 3, 1},
        {"(1, 3, H, W) with axes (1, 2, 3)", {1, 3, 4, 5}, {}, RasterAxes{1, 2, 3}, 5, 4, 3},
        {"channel -1 means all channels", {3, 4, 5}, -1, {}, 5, 4, 3},
        {"channel ignored with two axes", {4, 5}, 9, {}, 5, 4, 1},
        {"four channels", {4, 2, 2}, {}, {}, 2, 2, 4},
        {"width before height", {2, 3, 1}, {}, RasterAxes{2, 1, 0}, 2, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto array = platform::MLMultiArray::create(c.shape, MLMultiArrayDataTypeFloat32).value();
        // A successful conversion writes no debug line.
        DebugCapture capture;
        auto raster = rasterBytes(*array, 0.0f, 1.0f, c.channel, c.axes);
        ASSERT_TRUE(raster.has_value());
        EXPECT_EQ(raster->width, c.width);
        EXPECT_EQ(raster->height, c.height);
        EXPECT_EQ(raster->channels, c.channels);
        EXPECT_TRUE(capture.lines().empty());
    }
}

// Each refusal has a fixed message, which is both the error's message and the one debug line
// written.
TEST(RasterBytes, EveryFailureWritesItsLine) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> shape;
        platform::MLMultiArrayDataType type;
        std::optional<std::int64_t> channel;
        std::optional<RasterAxes> axes;
        const char* line;
    };
    const Case cases[] = {
        {"one axis",
         {10},
         MLMultiArrayDataTypeFloat32,
         {},
         {},
         "Cannot convert MLMultiArray of shape [10] to image"},
        {"axis out of range",
         {3, 4, 5},
         MLMultiArrayDataTypeFloat32,
         {},
         RasterAxes{0, 1, 3},
         "Invalid axes (0, 1, 3) for shape [3, 4, 5]"},
        {"negative axis",
         {3, 4, 5},
         MLMultiArrayDataTypeFloat32,
         {},
         RasterAxes{-1, 1, 2},
         "Invalid axes (-1, 1, 2) for shape [3, 4, 5]"},
        {"repeated axis",
         {3, 4, 5},
         MLMultiArrayDataTypeFloat32,
         {},
         RasterAxes{0, 0, 1},
         "Invalid axes (0, 0, 1) for shape [3, 4, 5]"},
        {"two channels",
         {2, 4, 5},
         MLMultiArrayDataTypeFloat32,
         {},
         {},
         "Expected channel dimension to have 1, 3, or 4 channels, got 2"},
        {"channel 3 of 3",
         {3, 4, 5},
         MLMultiArrayDataTypeFloat32,
         3,
         {},
         "Channel must be -1, or between 0 and 2"},
        {"channel -2",
         {3, 4, 5},
         MLMultiArrayDataTypeFloat32,
         -2,
         {},
         "Channel must be -1, or between 0 and 2"},
        {"16-bit floats",
         {3, 4, 5},
         platform::MLMultiArrayDataTypeFloat16,
         {},
         {},
         "Unsupported data type 65552"},
        {"raster too large",
         {1, INT64_C(1) << 31, INT64_C(1) << 31},
         MLMultiArrayDataTypeFloat32,
         {},
         {},
         "Cannot convert MLMultiArray of shape [1, 2147483648, 2147483648] to image"},
    };
    float storage[4] = {};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Zero strides let huge shapes sit over a few elements.
        auto array = platform::MLMultiArray::createWithDataPointer(
                         storage, sizeof storage, c.shape, c.type,
                         std::vector<std::int64_t>(c.shape.size(), 0))
                         .value();
        const std::string line = c.line;
        // The code follows from the message. Bad axes and bad channels are invalid arguments. The
        // 2^31 by 2^31 raster is out of memory; it is the only three-axis case whose second axis
        // exceeds 1000. Everything else is unsupported.
        const long code = line.starts_with("Invalid axes") || line.starts_with("Channel must")
                              ? platform::kLibraryErrorInvalidArgument
                          : c.shape.size() == 3 && c.shape[1] > 1000
                              ? platform::kLibraryErrorOutOfMemory
                              : platform::kLibraryErrorUnsupported;
        DebugCapture capture;
        EXPECT_THAT(rasterBytes(*array, 0.0f, 1.0f, c.channel, c.axes),
                    FailsWithMessage(code, line));
        EXPECT_EQ(capture.lines(), Lines{c.line});
    }
}

// The array's own element type decides how it is read, not the type in which
// a call spells min and max.
TEST(RasterBytes, ReadsTheArrayByItsOwnElementType) {
    auto floats = makeArray<float>({1, 3}, MLMultiArrayDataTypeFloat32, {0.5f, 1.0f, -1.0f});
    auto doubles = makeArray<double>({1, 3}, MLMultiArrayDataTypeDouble, {0.5, 1.0, -1.0});
    auto ints = makeArray<std::int32_t>({1, 3}, MLMultiArrayDataTypeInt32, {5, 10, -1});
    const std::vector<std::uint8_t> expected = {127, 255, 0};
    DebugCapture capture;
    // Each call spells its bounds in a type other than the array's, such as double bounds for a
    // float array or int bounds for a float array. Each still gives the same three bytes.
    EXPECT_EQ(rasterBytes(*floats, 0.0, 1.0).value().bytes, expected);
    EXPECT_EQ(rasterBytes(*doubles, 0.0f, 1.0f).value().bytes, expected);
    EXPECT_EQ(rasterBytes(*ints, 0.0, 10.0).value().bytes, expected);
    EXPECT_EQ(rasterBytes(*floats, std::int32_t{0}, std::int32_t{1}).value().bytes, expected);
    // Bounds of the integer form are truncated toward zero, as renderImage does.
    EXPECT_EQ(rasterBytes(*ints, 0.9, 10.7).value().bytes, expected);
    EXPECT_EQ(capture.lines(), Lines{});
}

// Naming the element type selects the typed template. It refuses an array of another type instead
// of dispatching, and the code in the message is that of the array's own type.
TEST(RasterBytes, TheTemplateFormReadsOnlyItsOwnType) {
    auto doubles = makeArray<double>({1, 2}, MLMultiArrayDataTypeDouble, {0.5, 1.0});
    DebugCapture capture;
    EXPECT_THAT(
        rasterBytes<float>(*doubles, 0.0f, 1.0f),
        FailsWithMessage(platform::kLibraryErrorUnsupported, "Unsupported data type 65600"));
    EXPECT_EQ(capture.lines(), Lines{"Unsupported data type 65600"});
}

TEST(RasterBytes, StridesAreHonoured) {
    // A (2, 2) view with a height stride of 4 over a 2 x 4 block: every other
    // row of a 4-wide storage... here every other column too.
    std::vector<double> storage = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};
    // Strides (4, 2) over eight doubles reach storage 0, 2, 4 and 6. These hold 0, 0.2, 0.4 and
    // 0.6, which scale to 0, 51, 102 and 153.
    auto view = platform::MLMultiArray::createWithDataPointer(
                    storage.data(), storage.size() * sizeof(double), {2, 2},
                    MLMultiArrayDataTypeDouble, {4, 2})
                    .value();
    auto raster = rasterBytes(*view, 0.0, 1.0);
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->bytes, (std::vector<std::uint8_t>{0, 51, 102, 153}));
}

// The vectorised forms must give exactly what the element-by-element
// definition gives, for every element type and layout.
TEST(RasterBytes, TypedFormsMatchTheGenericDefinition) {
    // Normal noise around 0.5 with spread 0.6 puts many values outside the bounds on both sides,
    // so saturation is covered together with in-range scaling. Seed 7 keeps runs repeatable.
    std::mt19937 random(7);
    std::normal_distribution<double> value(0.5, 0.6);
    // {13, 7} is the two-axis case; channel 0 is ignored for it.
    const std::vector<std::int64_t> shapes[] = {{3, 17, 33}, {4, 5, 9}, {1, 8, 8}, {13, 7}};
    for (const auto& shape : shapes) {
        std::int64_t count = 1;
        for (auto e : shape)
            count *= e;
        std::vector<double> d(static_cast<std::size_t>(count));
        for (auto& v : d)
            v = value(random);
        // One NaN per array. The integer copy maps it to 0, because converting NaN to an integer
        // is not defined.
        d[3] = std::nan("");
        std::vector<float> f(d.begin(), d.end());
        std::vector<std::int32_t> i(d.size());
        for (std::size_t k = 0; k < d.size(); ++k)
            i[k] = std::isnan(d[k]) ? 0 : static_cast<std::int32_t>(d[k] * 1000);
        auto ad = makeArray(shape, MLMultiArrayDataTypeDouble, d);
        auto af = makeArray(shape, MLMultiArrayDataTypeFloat32, f);
        auto ai = makeArray(shape, MLMultiArrayDataTypeInt32, i);
        // Both all channels and channel 0 alone are compared for each element type.
        for (const std::optional<std::int64_t> channel :
             {std::optional<std::int64_t>{}, std::optional<std::int64_t>{0}}) {
            EXPECT_EQ(rasterBytes(*ad, 0.0, 1.0, channel)->bytes,
                      rasterBytes<double>(*ad, 0.0, 1.0, channel)->bytes);
            EXPECT_EQ(rasterBytes(*af, 0.1f, 0.9f, channel)->bytes,
                      rasterBytes<float>(*af, 0.1f, 0.9f, channel)->bytes);
            EXPECT_EQ(rasterBytes(*ai, -100, 900, channel)->bytes,
                      rasterBytes<std::int32_t>(*ai, -100, 900, channel)->bytes);
        }
    }
}

}  // namespace
}  // namespace letterpad::multiarray
