/*
 * Checks how an image, a file URL or a path becomes a model's image feature value. A fake model
 * supplies the image constraints, a 2 x 2 four-colour image makes orientation handling visible
 * byte by byte, and a debug capture records the single line each failure writes. A temporary
 * directory per test holds the real and corrupt PNG files read through URLs and paths. The
 * orientation tables are checked entry by entry at the end.
 */
#include <letterpad/multiarray/image_feature_value.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <unistd.h>
#include <cstdio>

#include <filesystem>
#include <fstream>

#include <letterpad/base/testing/debug_capture.h>
#include "support/library_error.h"

namespace platform = letterpad;

namespace letterpad::multiarray {
namespace {

using platform::CGImage;
using platform::MLImageConstraint;
using platform::testing::DebugCapture;
using Lines = std::vector<std::string>;

// Declares one BGRA image input of 2 x 2, one greyscale image input of 3 x 2 and one double input
// with no image constraint; prediction always fails and no test here calls it.
class FakeModel final : public platform::MLModel {
  public:
    FakeModel() {
        description_.inputDescriptionsByName["image"] = {
            "image", platform::MLFeatureType::image,
            MLImageConstraint{2, 2, platform::kCVPixelFormatType_32BGRA}};
        description_.inputDescriptionsByName["grey"] = {
            "grey", platform::MLFeatureType::image,
            MLImageConstraint{3, 2, platform::kCVPixelFormatType_OneComponent8}};
        description_.inputDescriptionsByName["scale"] = {"scale", platform::MLFeatureType::double_,
                                                         std::nullopt};
    }
    const platform::MLModelDescription& modelDescription() const override { return description_; }
    std::expected<platform::MLFeatureProviderRef, platform::Error> prediction(
        const platform::MLFeatureProvider&) const override {
        return std::unexpected(platform::Error{"test", 1, "unused", {}});
    }

  private:
    platform::MLModelDescription description_;
};

// A 2 x 2 RGBX image: red, green / blue, white.
platform::CGImageRef quadrants() {
    // Eight bytes a row holds two pixels of four bytes; the fourth byte of each pixel is skipped,
    // so the converted output must supply its own alpha.
    return CGImage::create(2, 2, 8, 32, 8, platform::CGColorSpace::createDeviceRGB(),
                           platform::kCGImageAlphaNoneSkipLast,
                           {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0})
        .value();
}

// Reads plane 0 row by row and keeps only width times bytes-per-pixel bytes of each row, so any
// row padding never enters the comparison.
std::vector<std::uint8_t> bytesOf(const platform::CVPixelBufferRef& buffer) {
    std::vector<std::uint8_t> out;
    for (std::size_t y = 0; y < buffer->height(); ++y) {
        auto row = buffer->rowOfPlane(0, y);
        // Only the one-byte greyscale format is treated as narrower; every other format here is
        // taken as four bytes a pixel.
        const auto bpp =
            buffer->pixelFormatType() == platform::kCVPixelFormatType_OneComponent8 ? 1 : 4;
        out.insert(out.end(), row.begin(), row.begin() + static_cast<long>(buffer->width() * bpp));
    }
    return out;
}

TEST(InputImageConstraint, OnlyImageInputsHaveOne) {
    FakeModel model;
    EXPECT_EQ(inputImageConstraint(model, "image"),
              (MLImageConstraint{2, 2, platform::kCVPixelFormatType_32BGRA}));
    EXPECT_EQ(inputImageConstraint(model, "scale"), std::nullopt);
    EXPECT_EQ(inputImageConstraint(model, "missing"), std::nullopt);
}

TEST(ImageFeatureValue, ConvertsToTheConstraintHonouringOrientation) {
    struct Case {
        const char* name;
        platform::CGImagePropertyOrientation orientation;
        std::vector<std::uint8_t> bgra;
    };
    // Expected bytes are BGRA in row order, with alpha always 255. Up gives red, green / blue,
    // white; up mirrored swaps each row; down turns the image half a turn to white, blue / green,
    // red; code 6 gives blue, red / white, green.
    const Case cases[] = {
        {"up", 1, {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}},
        {"up mirrored", 2, {0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255}},
        {"down", 3, {255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}},
        {"right", 6, {255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 0, 255, 0, 255}},
        {"unknown code counts as up",
         42,
         {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255}},
    };
    FakeModel model;
    const auto image = quadrants();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto value = imageFeatureValue(model, *image, "image", c.orientation);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(bytesOf(value->imageBufferValue()), c.bgra);
    }
}

TEST(ImageFeatureValue, GreyConstraintScalesAndTakesLuma) {
    FakeModel model;
    auto white = CGImage::create(1, 1, 8, 32, 4, platform::CGColorSpace::createDeviceRGB(),
                                 platform::kCGImageAlphaNoneSkipLast, {255, 255, 255, 0})
                     .value();
    // A 1 x 1 white image is scaled to the 3 x 2 greyscale constraint; all six luma bytes stay
    // 255.
    auto value = imageFeatureValue(model, platform::UIImage(white), "grey", 1);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->imageBufferValue()->width(), 3u);
    EXPECT_EQ(bytesOf(value->imageBufferValue()), std::vector<std::uint8_t>(6, 255));
}

TEST(ImageFeatureValue, FailuresWriteTheirLine) {
    FakeModel model;
    const auto image = quadrants();
    // Sixteen bits a component: no conversion the platform layer offers.
    const auto deep = CGImage::create(1, 1, 16, 64, 8, platform::CGColorSpace::createDeviceRGB(),
                                      platform::kCGImageAlphaLast, std::vector<std::uint8_t>(8))
                          .value();
    {
        DebugCapture capture;
        // The returned error message and the debug line carry the same text for every failure
        // below.
        EXPECT_THAT(imageFeatureValue(model, *image, "scale", 1),
                    letterpad_testing::FailsWithMessage(
                        platform::kLibraryErrorInvalidArgument,
                        "Error: could not get image constraint for input named 'scale'"));
        EXPECT_EQ(capture.lines(),
                  Lines{"Error: could not get image constraint for input named 'scale'"});
    }
    {
        DebugCapture capture;
        EXPECT_THAT(
            imageFeatureValue(model, platform::UIImage(), "image", 1),
            letterpad_testing::FailsWithMessage(platform::kLibraryErrorUnsupported,
                                                "Error: could not convert UIImage to CGImage"));
        EXPECT_EQ(capture.lines(), Lines{"Error: could not convert UIImage to CGImage"});
    }
    {
        DebugCapture capture;
        const auto value = imageFeatureValue(model, *deep, "image", 1);
        // The message embeds the image's own description, so it depends on that method's output.
        EXPECT_THAT(value,
                    letterpad_testing::FailsWithMessage(
                        platform::kLibraryErrorCreationFailed,
                        "Error: could not get feature value for image " + deep->description()));
        // The platform's own error is kept beside the line.
        ASSERT_FALSE(value.has_value());
        EXPECT_TRUE(value.error().userInfo.contains("underlyingError"));
        EXPECT_EQ(capture.lines(),
                  Lines{"Error: could not get feature value for image " + deep->description()});
    }
    {
        DebugCapture capture;
        // An option value the conversion does not accept makes creation fail; only the count of
        // written lines is checked here, not their text.
        platform::MLFeatureValueImageOptions options{{"cropAndScale", 9}};
        EXPECT_FALSE(imageFeatureValue(model, *image, "image", 1, options).has_value());
        EXPECT_EQ(capture.lines().size(), 1u);
    }
}

class ImageFileTest : public ::testing::Test {
  protected:
    // The process id in the directory name keeps parallel test processes from sharing or removing
    // each other's files.
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("letterpad-image-" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir_); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_F(ImageFileTest, ReadsPngFromFileUrlsAndRefusesBadFiles) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = 2;
    png.height = 2;
    png.format = PNG_FORMAT_RGB;
    const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    const auto good = dir_ / "quad rants.png";
    // A row stride of 6 bytes is two RGB pixels of three bytes; a non-zero return means the file
    // was written.
    ASSERT_NE(png_image_write_to_file(&png, good.c_str(), 0, rgb, 6, nullptr), 0);
    const auto corrupt = dir_ / "corrupt.png";
    {
        std::ifstream in(good, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeping only the first half of a valid PNG gives a file that exists but cannot be
        // decoded.
        std::ofstream(corrupt, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    FakeModel model;
    {
        DebugCapture capture;
        // The file name holds a space and the URL spells it %20, so a successful read shows that
        // file URLs are percent-decoded.
        const std::string url = "file://" + (dir_ / "quad%20rants.png").string();
        auto value = imageFeatureValue(model, url, "image", 1);
        ASSERT_TRUE(value.has_value());
        // The PNG's red, green / blue, white pixels come back as the same BGRA bytes as the
        // in-memory quadrants at orientation up.
        EXPECT_EQ(bytesOf(value->imageBufferValue()),
                  (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255,
                                             255, 255, 255}));
        EXPECT_TRUE(capture.lines().empty());
    }
    // A corrupt file, a missing plain path and a non-file URL each fail with the same line,
    // quoting the source exactly as given.
    for (const std::string& url : {"file://" + corrupt.string(), (dir_ / "missing.jpg").string(),
                                   std::string("https://example.invalid/a.png")}) {
        SCOPED_TRACE(url);
        DebugCapture capture;
        EXPECT_FALSE(imageFeatureValue(model, url, "image", 1).has_value());
        EXPECT_EQ(capture.lines(),
                  Lines{"Error: could not get feature value for image at '" + url + "'"});
    }
    DebugCapture capture;
    // The path is readable, but an input name the model lacks fails at the constraint lookup, so
    // the line is about the constraint, not the image.
    EXPECT_FALSE(imageFeatureValue(model, good.string(), "nothing", 1).has_value());
    EXPECT_EQ(capture.lines(),
              Lines{"Error: could not get image constraint for input named 'nothing'"});
}

TEST(PropertyOrientation, ImageAndDeviceTables) {
    const std::pair<std::int64_t, std::uint32_t> image[] = {
        {0, 1}, {1, 3}, {2, 8}, {3, 6}, {4, 2}, {5, 4}, {6, 5}, {7, 7}, {8, 1}, {-1, 1}};
    for (const auto& [in, out] : image) {
        EXPECT_EQ(propertyOrientationForImageOrientation(in), out) << in;
    }
    // Inputs 0, 1, 5 and 6 all give 6, so this mapping is not one-to-one.
    const std::pair<std::int64_t, std::uint32_t> device[] = {{0, 6}, {1, 6}, {2, 8}, {3, 1},
                                                             {4, 3}, {5, 6}, {6, 6}};
    for (const auto& [in, out] : device) {
        EXPECT_EQ(propertyOrientationForDeviceOrientation(in), out) << in;
    }
}

}  // namespace
}  // namespace letterpad::multiarray
