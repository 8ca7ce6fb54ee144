#pragma once

// A picture as a value: Image is a handle to an immutable bitmap (copies share
// it), with the operations a program over pictures needs, each giving a new
// image or an error (std::expected; nothing throws):
//
//   auto thumb = letterpad::Image::load("in.jpg", {.upright = true}) |
//                [](const letterpad::Image& i) { return i.resized(1024); };
//
// Pixels are 8-bit RGBA with alpha premultiplied, as the scaler needs: a
// transparent PNG keeps its alpha through loading, scaling, turning and
// saving as PNG (stored straight, as PNG asks); flattened(background) makes
// it opaque, and a JPEG, which has no alpha, is written as if flattened onto
// black unless the image was flattened onto another colour first.
// image.cgImage() is the CGImage underneath, for the functions of
// <letterpad/imaging/...> that take one.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/executor.h>
#include <letterpad/multiarray/tensor.h>

namespace letterpad::inline v1 {

struct LoadOptions {
    // Turn (and mirror) the pixels as the file's EXIF orientation asks, so a
    // phone's portrait photo comes out standing; orientation() is 1 then.
    bool upright = false;
};

// Turns as the picture is seen.
enum class Turn { clockwise, halfTurn, counterClockwise };

// How Image::toTensor lays out the pixels.
struct TensorOptions {
    enum class Layout { planar, interleaved };  // 1 x C x H x W, or 1 x H x W x C
    enum class Channels { rgb, bgr, grey };     // grey: Rec. 601 luma, C = 1
    Layout layout = Layout::planar;
    Channels channels = Channels::rgb;
    // Each value is (sample / 255 - mean[c]) / std[c], c in the order written.
    std::array<float, 3> mean = {0, 0, 0};
    std::array<float, 3> std = {1, 1, 1};
    ElementType type = ElementType::float32;
};

class Image {
  public:
    // A PNG or JPEG file, or one held in memory.
    [[nodiscard]] static std::expected<Image, Error> load(const std::string& path,
                                                          LoadOptions options = {});
    [[nodiscard]] static std::expected<Image, Error> decode(std::span<const std::uint8_t> bytes,
                                                            LoadOptions options = {});
    // Any 8-bit CGImage (grey, RGB, with or without alpha).
    [[nodiscard]] static std::expected<Image, Error> fromCGImage(const CGImage& image);
    // Pixels from elsewhere (another decoder, a camera): rows of width x 4
    // bytes of RGBA, alpha straight (not premultiplied), top row first.
    [[nodiscard]] static std::expected<Image, Error> fromRgba(std::span<const std::uint8_t> rgba,
                                                              std::size_t width,
                                                              std::size_t height);

    std::size_t width() const { return image_->width(); }
    std::size_t height() const { return image_->height(); }
    // Whether any pixel is less than opaque.
    bool hasAlpha() const { return hasAlpha_; }
    // The EXIF orientation of the file it came from (1 ... 8, 1 upright),
    // as exifOrientation (<letterpad/graphics/image_io.h>) reads it.
    int orientation() const { return orientation_; }
    // Row y's RGBA bytes, premultiplied.
    std::span<const std::uint8_t> row(std::size_t y) const { return image_->row(y); }
    const CGImage& cgImage() const { return *image_; }

    // Scaled with the Lanczos scaler; a height of 0 keeps the aspect ratio.
    [[nodiscard]] std::expected<Image, Error> resized(std::int64_t width,
                                                      std::int64_t height = 0) const;
    // Both sides times `factor` (0.5 halves the image), rounded, at least 1.
    [[nodiscard]] std::expected<Image, Error> scaled(double factor) const;
    [[nodiscard]] std::expected<Image, Error> rotated(Turn turn) const;
    // The same, split by rows over the caller's executor (a ThreadPool, say):
    // the same bytes as the forms above.
    [[nodiscard]] std::expected<Image, Error> resized(std::int64_t width, std::int64_t height,
                                                      Executor& executor) const;
    [[nodiscard]] std::expected<Image, Error> scaled(double factor, Executor& executor) const;
    [[nodiscard]] std::expected<Image, Error> rotated(Turn turn, Executor& executor) const;
    [[nodiscard]] std::expected<Image, Error> cropped(std::int64_t x, std::int64_t y,
                                                      std::int64_t width,
                                                      std::int64_t height) const;
    // Opaque: every pixel over `background` (RGB).
    [[nodiscard]] Image flattened(std::array<std::uint8_t, 3> background) const;
    // The pixels as a model's input tensor.
    [[nodiscard]] std::expected<Tensor, Error> toTensor(const TensorOptions& options = {}) const;

    // By the file name's extension (.png, .jpg or .jpeg).
    [[nodiscard]] std::expected<void, Error> save(const std::string& path) const;
    [[nodiscard]] std::expected<void, Error> saveJpeg(const std::string& path,
                                                      int quality = 90) const;
    [[nodiscard]] std::expected<void, Error> savePng(const std::string& path) const;

  private:
    // RGBA premultiplied, rows of 4 x width bytes.
    static std::expected<Image, Error> make(std::vector<std::uint8_t> rgba, std::size_t width,
                                            std::size_t height, bool hasAlpha, int orientation);
    template <typename Body>
    static std::expected<Image, Error> throughPixelBuffer(const CGImage& image, bool hasAlpha,
                                                          Body&& body);
    Image(CGImageRef image, bool hasAlpha, int orientation)
        : image_(std::move(image)), hasAlpha_(hasAlpha), orientation_(orientation) {}
    CGImageRef image_;
    bool hasAlpha_ = false;
    int orientation_ = 1;
};

}  // namespace letterpad::inline v1
