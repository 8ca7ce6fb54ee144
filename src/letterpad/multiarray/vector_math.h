#pragma once

// Small numeric operations for model outputs.
//
// Choices the platform leaves open:
// - maximumWithIndex reports the first position holding the largest value;
//   positions count elements of the vector (0 ... count-1), also in the
//   strided form. NaN elements never win. For count 0, or when no element is
//   above -infinity, the result is (0, -infinity).
// - Caller errors give nullopt (or, for logisticSigmoidInPlace, leave the
//   elements unchanged): a negative count, a count beyond the array, a null
//   pointer with a positive count, and counts of 2^31 or more for the
//   element-wise operations.
// - logisticSigmoidInPlace runs in one pass with the arithmetic of the four
//   passes (negate, exponential, add 1, reciprocal, each rounded in the
//   element type), so its results are those of the four passes. Below about
//   -88.7 the float exponential overflows and the result is 0.
// - softmax computes each exponential from the exact difference x - max and
//   sums in double precision, then multiplies by the reciprocal of the sum
//   and rounds once: results lie within 2 ulp of a double-precision softmax,
//   subnormal ones included. A NaN element, or an infinite maximum, makes
//   every result NaN.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace multiarray {

// (position, largest value) over the first `count` elements (all when absent).
std::optional<std::pair<std::int64_t, float>> maximumWithIndex(
    std::span<const float> array, std::optional<std::int64_t> count = std::nullopt);
std::optional<std::pair<std::int64_t, double>> maximumWithIndex(
    std::span<const double> array, std::optional<std::int64_t> count = std::nullopt);

// (position, largest value) over count elements `stride` apart from `data`.
std::optional<std::pair<std::int64_t, float>> maximumWithIndex(const float* data,
                                                               std::int64_t count,
                                                               std::int64_t stride);
std::optional<std::pair<std::int64_t, double>> maximumWithIndex(const double* data,
                                                                std::int64_t count,
                                                                std::int64_t stride);

// 1 / (1 + e^-x).
float logisticSigmoid(float x);
double logisticSigmoid(double x);

// Replaces each of the n contiguous elements at data by its logistic sigmoid.
void logisticSigmoidInPlace(float* data, std::int64_t n);
void logisticSigmoidInPlace(double* data, std::int64_t n);

// e^(x - max) / sum, as a new array; the input is not changed. Empty in,
// empty out.
std::optional<std::vector<float>> softmax(std::span<const float> x);

}  // namespace multiarray
