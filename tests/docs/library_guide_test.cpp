// Runs the functions of the guide (docs/library.md), extracted into
// library_guide_snippets.cpp at build time, on real inputs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/base/testing/debug_capture.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/graphics/image_io.h>
#include <letterpad/graphics/ml_multi_array.h>
#include <letterpad/imaging/bounding_box.h>
#include <letterpad/imaging/image.h>
#include <letterpad/imaging/pixel_buffer_transforms.h>
#include <letterpad/multiarray/tensor.h>

#include "support/library_error.h"

namespace platform = letterpad;
namespace imaging = letterpad::imaging;

// The guide's functions.
std::expected<void, platform::Error> halveAndTurn(const std::string& in, const std::string& out);
std::expected<std::vector<std::int64_t>, platform::Error> detectionsToDraw(
    std::span<const imaging::BoundingBox> detections, std::int64_t classCount);
std::vector<std::int64_t> tenBest(std::span<const imaging::BoundingBox> boxes);
std::expected<void, platform::Error> saveOutputAsPng(const platform::Tensor& output,
                                                     const std::string& path);
std::expected<platform::Image, platform::Error> channelMask(const platform::Tensor& output,
                                                            std::int64_t channel);
std::expected<std::int64_t, platform::Error> bestClassAt(const platform::Tensor& logits,
                                                         std::int64_t y, std::int64_t x);
std::expected<std::vector<double>, platform::Error> probabilities(std::span<const double> scores);
std::expected<platform::CVPixelBufferRef, platform::Error> fullHdTurned(
    const platform::CVPixelBuffer& frame, platform::Executor& pool);

namespace {

using letterpad_testing::FailsWith;
using letterpad_testing::FailsWithMessage;
using letterpad_testing::Succeeds;

// Plain concatenation: the name is appended directly to the string TempDir returns.
std::string temporary(const char* name) {
    return ::testing::TempDir() + name;
}

TEST(LibraryGuide, HalvesTurnsAndSavesAJpeg) {
    // The example's 96 x 64 PNG, saved as a JPEG first so the guide reads one.
    const std::string jpeg = temporary("letterpad_guide_in.jpg");
    const std::string out = temporary("letterpad_guide_out.jpg");
    const auto input = platform::loadImageFile(LETTERPAD_EXAMPLE_INPUT).value();
    ASSERT_THAT(platform::writeJpegFile(*input, jpeg), Succeeds());
    ASSERT_THAT(halveAndTurn(jpeg, out), Succeeds());
    const auto written = platform::loadImageFile(out);
    // Both files are deleted before the result is asserted, so a failing check leaves nothing
    // behind.
    std::remove(jpeg.c_str());
    std::remove(out.c_str());
    ASSERT_THAT(written, Succeeds());
    EXPECT_EQ((*written)->width(), 32u);  // 64 / 2, turned
    EXPECT_EQ((*written)->height(), 48u);
    // An input that cannot be opened must come back as an error.
    EXPECT_THAT(halveAndTurn("/nonexistent/in.jpg", out), testing::Not(Succeeds()));
}

TEST(LibraryGuide, SuppressesBoxes) {
    // The expected index lists put the second field, read as a score, highest first.
    // detectionsToDraw keeps 3 and 0 although their rectangles overlap, since their first fields
    // differ. It drops 1, which overlaps 0, and leaves out 4 at 0.20. tenBest drops 0 under 3
    // across that field and keeps 4.
    const std::vector<imaging::BoundingBox> boxes = {
        {0, 0.90f, {10, 10, 60, 60}}, {0, 0.80f, {15, 12, 60, 58}}, {0, 0.70f, {200, 100, 40, 50}},
        {1, 0.95f, {12, 14, 56, 56}}, {1, 0.20f, {80, 20, 30, 30}},
    };
    EXPECT_EQ(detectionsToDraw(boxes, 2), (std::vector<std::int64_t>{3, 0, 2}));
    // A negative class count is an invalid argument.
    EXPECT_THAT(detectionsToDraw(boxes, -1), FailsWith(platform::kLibraryErrorInvalidArgument));
    EXPECT_EQ(tenBest(boxes), (std::vector<std::int64_t>{3, 2, 4}));
}

TEST(LibraryGuide, WritesAnArrayAsAnImage) {
    // A 1 x 3 x 2 x 4 tensor holds 24 floats, and i / 23 spreads them from 0 to 1. The image
    // written from it is 4 wide and 2 high, the last two dimensions.
    const platform::Tensor output = platform::Tensor::zeros({1, 3, 2, 4}).value();
    const auto v = output.values<float>();
    for (std::size_t i = 0; i < v.size(); ++i) {
        v[i] = static_cast<float>(i) / 23.0f;
    }
    const std::string path = temporary("letterpad_guide_array.png");
    ASSERT_THAT(saveOutputAsPng(output, path), Succeeds());
    const auto back = platform::loadImageFile(path);
    std::remove(path.c_str());
    ASSERT_THAT(back, Succeeds());
    EXPECT_EQ((*back)->width(), 4u);
    EXPECT_EQ((*back)->height(), 2u);
    const auto mask = channelMask(output, 2);
    ASSERT_THAT(mask, Succeeds());
    // Channel 2 starts at flat index 2 * 2 * 4 = 16, so its first pixel is 16 / 23 scaled to 255
    // and truncated to a byte.
    EXPECT_EQ(mask->row(0)[0], static_cast<std::uint8_t>(16.0f / 23.0f * 255.0f));
    platform::testing::DebugCapture capture;
    EXPECT_THAT(channelMask(output, 3), FailsWithMessage(platform::kLibraryErrorInvalidArgument,
                                                         "Channel must be -1, or between 0 and 2"));
}

TEST(LibraryGuide, FindsTheBestClassAlongTheChannelAxis) {
    // Two classes over a 1 x 2 image: pixel 0 prefers class 1, pixel 1 class 0.
    const std::vector<float> values = {0.0f, 3.0f, 2.0f, -1.0f};
    // Shape 1 x 2 x 1 x 2 puts channel 0 at {0, 3} and channel 1 at {2, -1}. Pixel 0 compares 0
    // with 2, and pixel 1 compares 3 with -1.
    const auto logits = platform::Tensor::copyOf(values, {1, 2, 1, 2}).value();
    EXPECT_EQ(bestClassAt(logits, 0, 0), 1);
    EXPECT_EQ(bestClassAt(logits, 0, 1), 0);
    // Rank 1 and rank 3 tensors are refused, as is column 2 of an image only 2 wide.
    EXPECT_THAT(bestClassAt(platform::Tensor::zeros({2}).value(), 0, 0),
                FailsWith(platform::kLibraryErrorInvalidArgument));
    EXPECT_THAT(bestClassAt(platform::Tensor::zeros({1, 2, 3}).value(), 0, 0),
                FailsWith(platform::kLibraryErrorInvalidArgument));
    EXPECT_THAT(bestClassAt(logits, 0, 2), FailsWith(platform::kLibraryErrorInvalidArgument));
    const std::vector<double> scores = {1, 2, 3};
    const auto p = probabilities(scores).value();
    // For scores 1, 2 and 3 the last probability is e^3 / (e^1 + e^2 + e^3), about 20.09 / 30.19.
    EXPECT_NEAR(p[2], 0.6652409557748219, 1e-15);
}

TEST(LibraryGuide, ParallelFormsGiveTheSingleThreadFrame) {
    // A 640 x 360 frame of four bytes per pixel, filled with a byte pattern that changes along
    // each row and from row to row, wrapping at 256.
    auto frame =
        platform::CVPixelBuffer::create(640, 360, platform::kCVPixelFormatType_32BGRA).value();
    for (std::size_t y = 0; y < frame->height(); ++y) {
        for (std::size_t i = 0; i < frame->width() * 4; ++i) {
            frame->rowOfPlaneUnchecked(0, y)[i] = static_cast<std::uint8_t>(i * 31 + y * 7);
        }
    }
    // Four worker threads for the parallel form.
    platform::ThreadPool pool(4);
    auto turned = fullHdTurned(*frame, pool);
    ASSERT_TRUE(turned.has_value());
    // Scaled to 1920 x 1080 and turned a quarter, the frame becomes 1080 wide and 1920 high.
    EXPECT_EQ((*turned)->width(), 1080u);
    EXPECT_EQ((*turned)->height(), 1920u);
    // The reference: the same scale and one quarter turn, done by the single-threaded calls.
    auto scaled = imaging::makeScaledBuffer(*frame, 1920, 1080).value();
    auto single = imaging::makeRotatedBuffer(*scaled, 1).value();
    for (std::size_t y = 0; y < single->height(); ++y) {
        // Only width * 4 bytes of each row are compared, so any padding at row ends does not
        // count.
        ASSERT_EQ(std::memcmp((*turned)->rowOfPlaneUnchecked(0, y),
                              single->rowOfPlaneUnchecked(0, y), single->width() * 4),
                  0)
            << "row " << y;
    }
}

}  // namespace
