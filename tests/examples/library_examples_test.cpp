// Runs the three example programs as a user would, on a phone photo turned by
// its EXIF orientation, a detector's raw output with planted boxes and a PNG.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <letterpad/letterpad.h>

namespace {

std::string temporary(const std::string& name) {
    return ::testing::TempDir() + "letterpad_examples_" + name;
}

// The output of `command`, and its exit status.
std::pair<std::string, int> run(const std::string& command) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    std::string out;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) {
        out += chunk.data();
    }
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// A JPEG of `width` x `height` whose EXIF says: turn me a quarter clockwise
// (orientation 6), as a phone writes a portrait photo taken sideways. Its
// left half is red, its right half blue.
std::vector<std::uint8_t> sidewaysPhoto(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> rgba(width * height * 4);
    for (std::size_t i = 0; i < width * height; ++i) {
        const bool left = i % width < width / 2;
        rgba[i * 4] = left ? 220 : 0;
        rgba[i * 4 + 2] = left ? 0 : 220;
        rgba[i * 4 + 3] = 255;
    }
    auto image = letterpad::imaging::imageFromRgbaBytes(rgba, static_cast<std::int64_t>(width),
                                                        static_cast<std::int64_t>(height));
    auto jpeg = letterpad::encodeJpeg(**image, 95).value();
    // APP1: "Exif\0\0", a little-endian TIFF header, one IFD entry 0x0112 = 6.
    const std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,
                                            0,    'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,
                                            0x01, 0x00, 0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00,
                                            0x00, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
    return jpeg;
}

void writeFile(const std::string& path, const void* data, std::size_t size) {
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

TEST(LibraryExamples, ThumbnailStandsThePhotoUpScalesAndTurnsIt) {
    const auto photo = sidewaysPhoto(96, 64);
    EXPECT_EQ(letterpad::exifOrientation(photo), 6);
    const std::string in = temporary("photo.jpg"), out = temporary("thumb.jpg");
    writeFile(in, photo.data(), photo.size());
    const auto [output, status] = run(std::string(THUMBNAIL) + " " + in + " " + out);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output, "");
    // Upright the photo is 64 x 96, red on top; 1024 wide it is 1024 x 1536,
    // and turned a quarter clockwise 1536 x 1024 with red on the right.
    const auto thumb = letterpad::Image::load(out).value();
    EXPECT_EQ(thumb.width(), 1536u);
    EXPECT_EQ(thumb.height(), 1024u);
    const std::uint8_t* right = thumb.row(512).data() + 1400 * 4;
    const std::uint8_t* left = thumb.row(512).data() + 100 * 4;
    EXPECT_GT(right[0], 180);
    EXPECT_LT(right[2], 60);
    EXPECT_GT(left[2], 180);
    std::remove(in.c_str());
    std::remove(out.c_str());
}

TEST(LibraryExamples, ThumbnailSaysWhatFailed) {
    const std::string truncated = temporary("truncated.jpg");
    const auto photo = sidewaysPhoto(96, 64);
    writeFile(truncated, photo.data(), photo.size() / 2);
    const auto [output, status] =
        run(std::string(THUMBNAIL) + " " + truncated + " " + temporary("never.jpg"));
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output.rfind("thumbnail: corrupt JPEG: ", 0), 0u) << output;
    EXPECT_EQ(run(THUMBNAIL).second, 2);
    std::remove(truncated.c_str());
}

TEST(LibraryExamples, DetectionsKeepsTheBestBoxOfEachClass) {
    // 84 rows of 8400: rows 0-3 the box, rows 4-83 the class logits.
    std::vector<float> raw(84 * 8400, -10.0f);
    const auto plant = [&](std::size_t candidate, std::array<float, 4> box, std::size_t cls,
                           float logit) {
        for (std::size_t k = 0; k < 4; ++k) {
            raw[k * 8400 + candidate] = box[k];
        }
        raw[(4 + cls) * 8400 + candidate] = logit;
    };
    plant(10, {100, 100, 50, 50}, 3, 5.0f);
    plant(20, {105, 100, 50, 50}, 3, 4.0f);  // overlaps the first by 0.82: dropped
    plant(30, {105, 100, 50, 50}, 9, 1.0f);  // another class: kept
    plant(8399, {300, 300, 20, 40}, 79, 3.0f);
    const std::string in = temporary("output.f32");
    writeFile(in, raw.data(), raw.size() * sizeof(float));
    const auto [output, status] = run(std::string(DETECTIONS) + " " + in);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(output,
              "3 0.993 75.0 75.0 50.0 50.0\n"
              "79 0.953 290.0 280.0 20.0 40.0\n"
              "9 0.731 80.0 75.0 50.0 50.0\n");
    // An output cut short is refused, never read as zeros.
    writeFile(in, raw.data(), raw.size() * sizeof(float) - 4);
    const auto [shortOutput, shortStatus] = run(std::string(DETECTIONS) + " " + in);
    EXPECT_EQ(shortStatus, 1);
    EXPECT_EQ(shortOutput, "detections: " + in +
                               " holds less than 2822400 bytes, the 705600 elements of the "
                               "tensor.\n");
    EXPECT_EQ(run(DETECTIONS).second, 2);
    std::remove(in.c_str());
}

TEST(LibraryExamples, ModelInputWritesANormalisedPlanarTensor) {
    const std::string out = temporary("input.f32");
    const auto [output, status] = run(std::string(MODEL_INPUT) + " " + EXAMPLE_INPUT + " " + out);
    ASSERT_EQ(status, 0) << output;
    std::ifstream file(out, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 3u * 224 * 224 * sizeof(float));
    // The same tensor through the library: the program wrote it as it is.
    const auto expected =
        letterpad::Image::load(EXAMPLE_INPUT)
            .value()
            .resized(224, 224)
            .value()
            .toTensor({.mean = {0.485f, 0.456f, 0.406f}, .std = {0.229f, 0.224f, 0.225f}})
            .value();
    EXPECT_EQ(std::memcmp(bytes.data(), expected.values<const float>().data(), bytes.size()), 0);
    std::remove(out.c_str());
}

}  // namespace
