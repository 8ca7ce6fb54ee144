#pragma once

// Model image inputs: the image constraint of a named input, feature values
// from images for it, and the orientation-code mappings. Failures write one
// debug line and return it as the message of a library error
// (base/error.h): kLibraryErrorInvalidArgument for a name without an image
// constraint, kLibraryErrorUnsupported for a UIImage without a bitmap,
// kLibraryErrorCreationFailed when the platform cannot make the value (its
// error's description is kept under "underlyingError" in the user info).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <letterpad/base/error.h>
#include <letterpad/graphics/cg_image.h>
#include <letterpad/graphics/ml_model.h>
#include <letterpad/graphics/ui_image.h>

namespace letterpad::inline v1::multiarray {

// The constraint of the input named `name`, or nullopt when the model has no
// such input or it is not an image.
std::optional<MLImageConstraint> inputImageConstraint(const MLModel& model, std::string_view name);

// Lines: "Error: could not get image constraint for input named '<name>'",
// then "Error: could not get feature value for image <description>".
[[nodiscard]] std::expected<MLFeatureValue, Error> imageFeatureValue(
    const MLModel& model, const CGImage& image, std::string_view name,
    CGImagePropertyOrientation orientation,
    const std::optional<MLFeatureValueImageOptions>& options = std::nullopt);

// As above; first "Error: could not convert UIImage to CGImage" when the
// image wraps no bitmap.
[[nodiscard]] std::expected<MLFeatureValue, Error> imageFeatureValue(
    const MLModel& model, const UIImage& image, std::string_view name,
    CGImagePropertyOrientation orientation,
    const std::optional<MLFeatureValueImageOptions>& options = std::nullopt);

// From the image file at a file URL; the last line is
// "Error: could not get feature value for image at '<url>'".
[[nodiscard]] std::expected<MLFeatureValue, Error> imageFeatureValue(
    const MLModel& model, std::string_view url, std::string_view name,
    CGImagePropertyOrientation orientation,
    const std::optional<MLFeatureValueImageOptions>& options = std::nullopt);

// UIImage.Orientation raw value to CGImagePropertyOrientation: 0 -> 1,
// 1 -> 3, 2 -> 8, 3 -> 6, 4 -> 2, 5 -> 4, 6 -> 5, 7 -> 7, others -> 1.
CGImagePropertyOrientation propertyOrientationForImageOrientation(std::int64_t code);

// Device orientation raw value: 2 -> 8, 3 -> 1, 4 -> 3, others -> 6.
CGImagePropertyOrientation propertyOrientationForDeviceOrientation(std::int64_t code);

}  // namespace letterpad::inline v1::multiarray
