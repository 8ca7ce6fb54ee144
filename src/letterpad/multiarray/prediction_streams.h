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

using PredictionResult = std::expected<MLFeatureProviderRef, Error>;

// Every prediction as a result value; the stream never fails because of one.
template <class Failure>
Publisher<PredictionResult, Failure> mapPredictionResults(
    const Publisher<MLFeatureProviderRef, Failure>& upstream, MLModelRef model) {
    return upstream.map([model](const MLFeatureProviderRef& input) -> PredictionResult {
        return model->prediction(*input);
    });
}

// The outputs of the predictions that succeed; failures are dropped.
template <class Failure>
Publisher<MLFeatureProviderRef, Failure> compactMapPredictions(
    const Publisher<MLFeatureProviderRef, Failure>& upstream, MLModelRef model) {
    return upstream.compactMap(
        [model](const MLFeatureProviderRef& input) -> std::optional<MLFeatureProviderRef> {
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
Publisher<std::optional<MLFeatureProviderRef>, Error> tryMapPredictions(
    const Publisher<MLFeatureProviderRef, Failure>& upstream, MLModelRef model) {
    return upstream.tryMap([model](const MLFeatureProviderRef& input)
                               -> std::expected<std::optional<MLFeatureProviderRef>, Error> {
        auto output = model->prediction(*input);
        if (!output) {
            return std::unexpected(output.error());
        }
        return std::optional<MLFeatureProviderRef>(*output);
    });
}

}  // namespace letterpad::inline v1::multiarray
