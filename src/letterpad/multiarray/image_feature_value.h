#pragma once

// Model image inputs: the image constraint of a named input, feature values
// from images for it, and the orientation-code mappings. Failures write one
// debug line and give nullopt; the platform's error is not passed on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <letterpad/platform/graphics/cg_image.h>
#include <letterpad/platform/graphics/ml_model.h>
#include <letterpad/platform/graphics/ui_image.h>

namespace multiarray {

// The constraint of the input named `name`, or nullopt when the model has no
// such input or it is not an image.
std::optional<platform::MLImageConstraint> inputImageConstraint(const platform::MLModel& model,
                                                                std::string_view name);

// Lines: "Error: could not get image constraint for input named '<name>'",
// then "Error: could not get feature value for image <description>".
std::optional<platform::MLFeatureValue> imageFeatureValue(
    const platform::MLModel& model, const platform::CGImage& image, std::string_view name,
    platform::CGImagePropertyOrientation orientation,
    const std::optional<platform::MLFeatureValueImageOptions>& options = std::nullopt);

// As above; first "Error: could not convert UIImage to CGImage" when the
// image wraps no bitmap.
std::optional<platform::MLFeatureValue> imageFeatureValue(
    const platform::MLModel& model, const platform::UIImage& image, std::string_view name,
    platform::CGImagePropertyOrientation orientation,
    const std::optional<platform::MLFeatureValueImageOptions>& options = std::nullopt);

// From the image file at a file URL; the last line is
// "Error: could not get feature value for image at '<url>'".
std::optional<platform::MLFeatureValue> imageFeatureValue(
    const platform::MLModel& model, std::string_view url, std::string_view name,
    platform::CGImagePropertyOrientation orientation,
    const std::optional<platform::MLFeatureValueImageOptions>& options = std::nullopt);

// UIImage.Orientation raw value to CGImagePropertyOrientation: 0 -> 1,
// 1 -> 3, 2 -> 8, 3 -> 6, 4 -> 2, 5 -> 4, 6 -> 5, 7 -> 7, others -> 1.
platform::CGImagePropertyOrientation propertyOrientationForImageOrientation(std::int64_t code);

// Device orientation raw value: 2 -> 8, 3 -> 1, 4 -> 3, others -> 6.
platform::CGImagePropertyOrientation propertyOrientationForDeviceOrientation(std::int64_t code);

}  // namespace multiarray
