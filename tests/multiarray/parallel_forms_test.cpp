// The parallel forms of the array-to-image paths give the bytes and lines of
// the single-thread forms. Pools allow parts of any size, so that these small
// arrays are split.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <letterpad/base/testing/debug_capture.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/multiarray/raster_bytes.h>
#include <letterpad/multiarray/render_image.h>

namespace platform = letterpad;
namespace multiarray = letterpad::multiarray;

namespace {

using platform::MLMultiArray;
using platform::MLMultiArrayRef;
using platform::testing::DebugCapture;
using Lines = std::vector<std::string>;

// Each case runs under each of these pool sizes, and the bytes must not depend on how many threads
// share the work.
constexpr std::size_t kThreads[] = {2, 3, 8};

// Compares element by element; spans of different lengths compare unequal.
bool sameBytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    return std::ranges::equal(a, b);
}

// Fills a new array with noise from a fixed seed, so every run sees the same values. Floating
// values span -0.3..1.3, which crosses the usual 0..1 bounds on both sides and exercises
// saturation. Integer arrays get that range scaled by 1000 and then truncated. In floating arrays,
// elements 1 and 2 are overwritten with NaN and infinity, so those paths are covered too.
template <class T>
MLMultiArrayRef noiseArray(std::vector<std::int64_t> shape, platform::MLMultiArrayDataType type) {
    auto array = MLMultiArray::create(std::move(shape), type).value();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> value(-0.3, 1.3);
    T* p = static_cast<T*>(array->dataPointer());
    for (std::int64_t i = 0; i < array->count(); ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            p[i] = static_cast<T>(value(rng));
        } else {
            p[i] = static_cast<T>(value(rng) * 1000);
        }
    }
    if constexpr (std::is_floating_point_v<T>) {
        p[1] = std::numeric_limits<T>::quiet_NaN();
        p[2] = std::numeric_limits<T>::infinity();
    }
    return array;
}

// A view of every other column of `array` (shape (..., W) of a storage twice
// as wide), so that the column stride is 2; `array` keeps the storage.
MLMultiArrayRef everyOtherColumn(const MLMultiArrayRef& array) {
    auto shape = array->shape();
    auto strides = array->strides();
    // The last dimension is halved and its stride set to 2, so the view reads columns 0, 2, 4 and
    // so on of the same bytes; a storage width of 46 gives a view width of 23.
    shape.back() /= 2;
    strides.back() = 2;
    // The byte length is the whole storage of the source: 8 bytes per element for doubles and 4
    // for the other types used here.
    const std::size_t bytes = static_cast<std::size_t>(array->count()) *
                              (array->dataType() == platform::MLMultiArrayDataTypeDouble ? 8 : 4);
    return MLMultiArray::createWithDataPointer(array->dataPointer(), bytes, shape,
                                               array->dataType(), strides)
        .value();
}

// One layout to check: the array shape, an optional single channel, optional axes given as
// channel, height and width, and whether to read through the every-other-column view.
struct Case {
    const char* name;
    std::vector<std::int64_t> shape;
    std::optional<std::int64_t> channel;
    std::optional<multiarray::RasterAxes> axes;
    bool strided;
};

// Row counts such as 37, 41, 23, 19 and 17 are prime, so none of the pool sizes divides them
// evenly. The cases cover grey, three and four channels, one channel picked out of three, channels
// last (axes 2, 0, 1) and strided columns.
const Case kCases[] = {
    {"Grey2D", {37, 53}, std::nullopt, std::nullopt, false},
    {"ThreeChannels", {3, 41, 29}, std::nullopt, std::nullopt, false},
    {"FourChannels", {4, 23, 57}, std::nullopt, std::nullopt, false},
    {"OneChannelOfThree", {3, 41, 29}, 1, std::nullopt, false},
    {"ChannelsLast", {19, 31, 3}, std::nullopt, multiarray::RasterAxes{2, 0, 1}, false},
    {"StridedColumns", {3, 17, 46}, std::nullopt, std::nullopt, true},
    {"StridedGrey", {17, 46}, std::nullopt, std::nullopt, true},
};

// For each case, a run without a pool is the reference. Each pooled run must give the same bytes,
// width, height and channel count from rasterBytes, and the same pixel data from renderImage.
// rasterBytes gets min and max in the element type, while renderImage gets them as doubles.
template <class T>
void expectSameRasters(platform::MLMultiArrayDataType type, T min, T max) {
    for (const Case& c : kCases) {
        const auto storage = noiseArray<T>(c.shape, type);
        const auto array = c.strided ? everyOtherColumn(storage) : storage;
        const auto single = multiarray::rasterBytes(*array, min, max, c.channel, c.axes);
        ASSERT_TRUE(single) << c.name;
        for (std::size_t threads : kThreads) {
            platform::ThreadPool pool(threads, 1);
            const auto parallel =
                multiarray::rasterBytes(*array, min, max, c.channel, c.axes, pool);
            ASSERT_TRUE(parallel) << c.name;
            EXPECT_TRUE(parallel->bytes == single->bytes) << c.name << " on " << threads;
            EXPECT_EQ(parallel->width, single->width);
            EXPECT_EQ(parallel->height, single->height);
            EXPECT_EQ(parallel->channels, single->channels);

            const auto image =
                multiarray::renderImage(*array, double(min), double(max), c.channel, c.axes, pool);
            const auto imageSingle =
                multiarray::renderImage(*array, double(min), double(max), c.channel, c.axes);
            ASSERT_TRUE(image && imageSingle) << c.name;
            EXPECT_TRUE(sameBytes((*image)->data(), (*imageSingle)->data()))
                << c.name << " on " << threads;
        }
    }
}

TEST(ParallelForms, RasterBytesAndImagesGiveTheSingleThreadBytes) {
    // The double run uses -0.1..0.9, so the lower bound is not zero. The integer run uses 0..1000,
    // which matches the scale noiseArray gives integers.
    expectSameRasters<float>(platform::MLMultiArrayDataTypeFloat32, 0.0f, 1.0f);
    expectSameRasters<double>(platform::MLMultiArrayDataTypeDouble, -0.1, 0.9);
    expectSameRasters<std::int32_t>(platform::MLMultiArrayDataTypeInt32, 0, 1000);
}

// Planar rendering reads float planes; three and five planes are accepted here, and two planes are
// refused below.
TEST(ParallelForms, PlanarImagesGiveTheSingleThreadBytes) {
    struct PlanarCase {
        const char* name;
        std::vector<std::int64_t> shape;
        bool strided;
    };
    const PlanarCase cases[] = {
        {"ThreePlanes", {3, 37, 61}, false},
        {"FivePlanes", {5, 20, 33}, false},
        {"StridedColumns", {3, 19, 42}, true},
    };
    for (const PlanarCase& c : cases) {
        const auto storage = noiseArray<float>(c.shape, platform::MLMultiArrayDataTypeFloat32);
        const auto array = c.strided ? everyOtherColumn(storage) : storage;
        const auto single = multiarray::renderPlanarImage(*array, 0.0f, 1.0f);
        ASSERT_TRUE(single) << c.name;
        for (std::size_t threads : kThreads) {
            platform::ThreadPool pool(threads, 1);
            const auto parallel = multiarray::renderPlanarImage(*array, 0.0f, 1.0f, pool);
            ASSERT_TRUE(parallel) << c.name;
            EXPECT_TRUE(sameBytes((*parallel)->data(), (*single)->data()))
                << c.name << " on " << threads;
            // The UI form is compared through its CGImage against the same single-thread bytes.
            const auto ui = multiarray::renderPlanarUIImage(*array, 0.0f, 1.0f, pool);
            ASSERT_TRUE(ui && ui->cgImage());
            EXPECT_TRUE(sameBytes(ui->cgImage()->data(), (*single)->data())) << c.name;
        }
    }
}

// Each refusal must return no result and write exactly the line the single-thread form writes. A
// fresh DebugCapture per case keeps one case's lines out of the next.
TEST(ParallelForms, RefusalsWriteTheSingleThreadLines) {
    platform::ThreadPool pool(4, 1);
    const auto planes = noiseArray<float>({2, 5, 7}, platform::MLMultiArrayDataTypeFloat32);
    const auto line = noiseArray<float>({10}, platform::MLMultiArrayDataTypeFloat32);
    const auto ints = noiseArray<std::int32_t>({3, 5, 7}, platform::MLMultiArrayDataTypeInt32);
    struct Refusal {
        const char* name;
        std::function<bool()> call;  // true when a result came back
        Lines lines;
    };
    // Two channels are outside the accepted 1, 3 or 4. A one-axis array has no height and width.
    // Channel 3 is past the three channels of ints. Planar rendering refuses integer elements, and
    // it refuses an array of only two planes.
    const Refusal cases[] = {
        {"TwoChannels",
         [&] {
             return multiarray::rasterBytes(*planes, 0.0f, 1.0f, std::nullopt, std::nullopt, pool)
                 .has_value();
         },
         {"Expected channel dimension to have 1, 3, or 4 channels, got 2"}},
        {"OneAxis",
         [&] {
             return multiarray::renderImage(*line, 0, 1, std::nullopt, std::nullopt, pool)
                 .has_value();
         },
         {"Cannot convert MLMultiArray of shape [10] to image"}},
        {"ChannelOutOfRange",
         [&] { return multiarray::renderUIImage(*ints, 0, 1, 3, std::nullopt, pool).has_value(); },
         {"Channel must be -1, or between 0 and 2"}},
        {"PlanarOfIntegers",
         [&] { return multiarray::renderPlanarImage(*ints, 0.0f, 1.0f, pool).has_value(); },
         {"Unsupported data type 131104"}},
        {"PlanarOfTwoPlanes",
         [&] { return multiarray::renderPlanarImage(*planes, 0.0f, 1.0f, pool).has_value(); },
         {"Cannot convert MLMultiArray of shape [2, 5, 7] to image"}},
    };
    for (const Refusal& c : cases) {
        DebugCapture capture;
        EXPECT_FALSE(c.call()) << c.name;
        EXPECT_EQ(capture.lines(), c.lines) << c.name;
    }
}

}  // namespace
