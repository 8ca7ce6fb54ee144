/*
 * Turns a model's named image input into a feature value. Each path first looks up the input's
 * image constraint by name in the model description, then asks the platform to build the value
 * from a CGImage or from a file URL under that constraint. The UIImage overload only unwraps its
 * bitmap and forwards to the CGImage one. Every failure goes through reportFailure, which gives
 * back an unexpected library error. Where the platform gives its own error, that error's
 * description is kept in the user info. Two plain switches map orientation raw values.
 */
#include <letterpad/multiarray/image_feature_value.h>

#include <letterpad/base/diagnostics.h>

namespace letterpad::inline v1::multiarray {
namespace {

using FeatureValueResult = std::expected<MLFeatureValue, Error>;

// Wraps the optional lookup as an expected so that callers can pass its error straight on. A
// missing name and an input without an image constraint both come back from the lookup as nullopt,
// so they share this one InvalidArgument line.
std::expected<MLImageConstraint, Error> constraintOrLine(const MLModel& model,
                                                         std::string_view name) {
    if (auto constraint = inputImageConstraint(model, name)) {
        return *constraint;
    }
    return letterpad::reportFailure(
        kLibraryErrorInvalidArgument,
        "Error: could not get image constraint for input named '" + std::string(name) + "'");
}

// The line, and the library error with the platform's error kept in its user
// info (the line itself does not show it).
FeatureValueResult featureValueFailed(std::string line, const Error& cause) {
    // The failure is built first and its error's user info is then edited in place, so the
    // returned error carries both the line and the platform's cause.
    auto failure = letterpad::reportFailure(kLibraryErrorCreationFailed, std::move(line));
    failure.error().userInfo["underlyingError"] = cause.description();
    return failure;
}

}  // namespace

std::optional<MLImageConstraint> inputImageConstraint(const MLModel& model, std::string_view name) {
    const auto& inputs = model.modelDescription().inputDescriptionsByName;
    if (auto it = inputs.find(name); it != inputs.end()) {
        return it->second.imageConstraint;
    }
    return std::nullopt;
}

FeatureValueResult imageFeatureValue(const MLModel& model, const CGImage& image,
                                     std::string_view name, CGImagePropertyOrientation orientation,
                                     const std::optional<MLFeatureValueImageOptions>& options) {
    // The constraint is resolved before the platform is called, so an unknown input name never
    // reaches the platform.
    const auto constraint = constraintOrLine(model, name);
    if (!constraint) {
        return std::unexpected(constraint.error());
    }
    auto value = MLFeatureValue::featureValueWithCGImage(image, orientation, *constraint, options);
    if (!value) {
        return featureValueFailed(
            "Error: could not get feature value for image " + image.description(), value.error());
    }
    return std::move(*value);
}

FeatureValueResult imageFeatureValue(const MLModel& model, const UIImage& image,
                                     std::string_view name, CGImagePropertyOrientation orientation,
                                     const std::optional<MLFeatureValueImageOptions>& options) {
    // A UIImage without a bitmap fails as Unsupported before any constraint lookup, so a bad input
    // name is not reported for such an image.
    if (!image.cgImage()) {
        return letterpad::reportFailure(kLibraryErrorUnsupported,
                                        "Error: could not convert UIImage to CGImage");
    }
    return imageFeatureValue(model, *image.cgImage(), name, orientation, options);
}

FeatureValueResult imageFeatureValue(const MLModel& model, std::string_view url,
                                     std::string_view name, CGImagePropertyOrientation orientation,
                                     const std::optional<MLFeatureValueImageOptions>& options) {
    const auto constraint = constraintOrLine(model, name);
    if (!constraint) {
        return std::unexpected(constraint.error());
    }
    // Same order as the CGImage form: constraint first, then the platform reads the file.
    auto value = MLFeatureValue::featureValueWithImageAtURL(url, orientation, *constraint, options);
    if (!value) {
        return featureValueFailed(
            "Error: could not get feature value for image at '" + std::string(url) + "'",
            value.error());
    }
    return std::move(*value);
}

CGImagePropertyOrientation propertyOrientationForImageOrientation(std::int64_t code) {
    switch (code) {
        // Code 0 and the default both give 1, so negative or unknown codes map the same way as
        // code 0.
        case 0:
            return 1;
        case 1:
            return 3;
        case 2:
            return 8;
        case 3:
            return 6;
        case 4:
            return 2;
        case 5:
            return 4;
        case 6:
            return 5;
        case 7:
            return 7;
        default:
            return 1;
    }
}

CGImagePropertyOrientation propertyOrientationForDeviceOrientation(std::int64_t code) {
    // Only codes 2, 3 and 4 are mapped; every other code, including 0, 1 and 5, gives 6.
    switch (code) {
        case 2:
            return 8;
        case 3:
            return 1;
        case 4:
            return 3;
        default:
            return 6;
    }
}

}  // namespace letterpad::inline v1::multiarray
