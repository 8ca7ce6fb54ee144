#pragma once

// Predictions over a stream of model inputs. Each operator keeps the model
// alive as long as the stream and runs one prediction per value,
// synchronously, on the thread that delivers the value.

#include <expected>
#include <optional>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_model.h>
#include <letterpad/graphics/publisher.h>

namespace letterpad::inline v1::multiarray {

using PredictionResult = std::expected<platform::MLFeatureProviderRef, platform::Error>;

// Every prediction as a result value; the stream never fails because of one.
template <class Failure>
platform::Publisher<PredictionResult, Failure> mapPredictionResults(
    const platform::Publisher<platform::MLFeatureProviderRef, Failure>& upstream,
    platform::MLModelRef model) {
    return upstream.map([model](const platform::MLFeatureProviderRef& input) -> PredictionResult {
        return model->prediction(*input);
    });
}

// The outputs of the predictions that succeed; failures are dropped.
template <class Failure>
platform::Publisher<platform::MLFeatureProviderRef, Failure> compactMapPredictions(
    const platform::Publisher<platform::MLFeatureProviderRef, Failure>& upstream,
    platform::MLModelRef model) {
    return upstream.compactMap([model](const platform::MLFeatureProviderRef& input)
                                   -> std::optional<platform::MLFeatureProviderRef> {
        auto output = model->prediction(*input);
        if (!output) {
            return std::nullopt;
        }
        return *output;
    });
}

// The outputs (as always-present optionals); the first failing prediction
// ends the stream with its error.
template <class Failure>
platform::Publisher<std::optional<platform::MLFeatureProviderRef>, platform::Error>
tryMapPredictions(const platform::Publisher<platform::MLFeatureProviderRef, Failure>& upstream,
                  platform::MLModelRef model) {
    return upstream.tryMap(
        [model](const platform::MLFeatureProviderRef& input)
            -> std::expected<std::optional<platform::MLFeatureProviderRef>, platform::Error> {
            auto output = model->prediction(*input);
            if (!output) {
                return std::unexpected(output.error());
            }
            return std::optional<platform::MLFeatureProviderRef>(*output);
        });
}

}  // namespace letterpad::inline v1::multiarray
