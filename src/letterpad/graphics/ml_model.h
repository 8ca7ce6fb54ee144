#pragma once

// Models and their values: feature values, feature providers, input
// descriptions with image constraints, and the model interface.
//
// Feature values from images convert the image to the constraint's size and
// pixel format:
// - pixel formats 32BGRA, 32ARGB and OneComponent8 (grey: the luma
//   (77 R + 150 G + 29 B + 128) / 256 of colour images); others are an error.
// - the orientation code (CGImagePropertyOrientation, 1 ... 8) says how the
//   stored pixels are turned to stand upright; other codes count as 1 (up).
// - option "cropAndScale" (kMLFeatureValueImageOptionCropAndScale): 0 centre
//   crop, 1 scale to fit (the rest black), 2 scale to fill (the default:
//   stretched); any other value is an error. Other options are ignored.
// - resampling is bilinear at pixel centres; colour samples are taken as
//   stored (premultiplied images stay premultiplied); images without alpha
//   get alpha 255.

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/attribute_value.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/cv_pixel_buffer.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1 {

using CGImagePropertyOrientation = std::uint32_t;

enum class MLFeatureType : std::int64_t {
    invalid = 0,
    int64 = 1,
    double_ = 2,
    string = 3,
    image = 4,
    multiArray = 5,
};

struct MLImageConstraint {
    std::int64_t pixelsWide = 0;
    std::int64_t pixelsHigh = 0;
    OSType pixelFormatType = 0;
    friend bool operator==(const MLImageConstraint&, const MLImageConstraint&) = default;
};

struct MLFeatureDescription {
    std::string name;
    MLFeatureType type = MLFeatureType::invalid;
    // Present for image inputs only.
    std::optional<MLImageConstraint> imageConstraint;
};

struct MLModelDescription {
    std::map<std::string, MLFeatureDescription, std::less<>> inputDescriptionsByName;
};

inline constexpr const char* kMLFeatureValueImageOptionCropAndScale = "cropAndScale";
using MLFeatureValueImageOptions = AttributeDictionary;

inline constexpr const char* kMLFeatureValueErrorDomain = "com.apple.CoreML";

class MLFeatureValue {
  public:
    static MLFeatureValue featureValueWithInt64(std::int64_t value) {
        return MLFeatureValue(value);
    }
    static MLFeatureValue featureValueWithDouble(double value) { return MLFeatureValue(value); }
    static MLFeatureValue featureValueWithString(std::string value) {
        return MLFeatureValue(std::move(value));
    }
    static MLFeatureValue featureValueWithMultiArray(MLMultiArrayRef value) {
        return MLFeatureValue(std::move(value));
    }
    static MLFeatureValue featureValueWithPixelBuffer(CVPixelBufferRef value) {
        return MLFeatureValue(std::move(value));
    }

    // The image converted for the constraint (see the header note).
    [[nodiscard]] static std::expected<MLFeatureValue, Error> featureValueWithCGImage(
        const CGImage& image, CGImagePropertyOrientation orientation,
        const MLImageConstraint& constraint,
        const std::optional<MLFeatureValueImageOptions>& options);

    // The PNG or JPEG file at a file URL (or plain path), converted likewise.
    [[nodiscard]] static std::expected<MLFeatureValue, Error> featureValueWithImageAtURL(
        std::string_view url, CGImagePropertyOrientation orientation,
        const MLImageConstraint& constraint,
        const std::optional<MLFeatureValueImageOptions>& options);

    MLFeatureType type() const;
    std::optional<std::int64_t> int64Value() const;
    std::optional<double> doubleValue() const;
    std::optional<std::string> stringValue() const;
    MLMultiArrayRef multiArrayValue() const;
    CVPixelBufferRef imageBufferValue() const;

  private:
    using Value =
        std::variant<std::int64_t, double, std::string, MLMultiArrayRef, CVPixelBufferRef>;
    explicit MLFeatureValue(Value value) : value_(std::move(value)) {}
    Value value_;
};

class MLFeatureProvider {
  public:
    virtual ~MLFeatureProvider() = default;
    virtual std::vector<std::string> featureNames() const = 0;
    virtual std::optional<MLFeatureValue> featureValueForName(std::string_view name) const = 0;
};
using MLFeatureProviderRef = std::shared_ptr<const MLFeatureProvider>;

// A provider over a fixed dictionary of values.
class MLDictionaryFeatureProvider final : public MLFeatureProvider {
  public:
    explicit MLDictionaryFeatureProvider(std::map<std::string, MLFeatureValue, std::less<>> values)
        : values_(std::move(values)) {}
    std::vector<std::string> featureNames() const override;
    std::optional<MLFeatureValue> featureValueForName(std::string_view name) const override;

  private:
    std::map<std::string, MLFeatureValue, std::less<>> values_;
};

// A model: a description of its inputs and a prediction from inputs to
// outputs (predictionFromFeatures:error:).
class MLModel {
  public:
    virtual ~MLModel() = default;
    virtual const MLModelDescription& modelDescription() const = 0;
    virtual std::expected<MLFeatureProviderRef, Error> prediction(
        const MLFeatureProvider& input) const = 0;
};
using MLModelRef = std::shared_ptr<const MLModel>;

}  // namespace letterpad::inline v1
