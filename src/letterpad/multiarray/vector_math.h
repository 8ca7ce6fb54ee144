#pragma once

// Small numeric operations for model outputs.
//
// Choices the platform leaves open:
// - maximumWithIndex reports the first position holding the largest value;
//   positions count elements of the vector (0 ... count-1), also in the
//   strided form. NaN elements never win. For count 0, or when no element is
//   above -infinity, the result is (0, -infinity).
// - Caller errors are a library error (kLibraryErrorInvalidArgument,
//   base/error.h), without a debug line; logisticSigmoidInPlace then
//   leaves the elements unchanged: a negative count, a count beyond the
//   array, a null pointer with a positive count, and counts of 2^31 or more
//   for the element-wise operations. Memory that cannot be had is
//   kLibraryErrorOutOfMemory.
// - logisticSigmoidInPlace runs in one pass with the arithmetic of the four
//   passes (negate, exponential, add 1, reciprocal, each rounded in the
//   element type), so its results are those of the four passes. Below about
//   -88.7 the float exponential overflows and the result is 0.
// - softmax computes each exponential from the exact difference x - max and
//   sums in double precision, then multiplies by the reciprocal of the sum
//   and rounds once: results lie within 2 ulp of a double-precision softmax,
//   subnormal ones included. A NaN element, or an infinite maximum, makes
//   every result NaN. The double form subtracts the maximum, exponentiates
//   and sums in double precision, then multiplies by the reciprocal of the
//   sum.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1::multiarray {

// (position, largest value) over the first `count` elements (all when absent).
[[nodiscard]] std::expected<std::pair<std::int64_t, float>, Error> maximumWithIndex(
    std::span<const float> array, std::optional<std::int64_t> count = std::nullopt);
[[nodiscard]] std::expected<std::pair<std::int64_t, double>, Error> maximumWithIndex(
    std::span<const double> array, std::optional<std::int64_t> count = std::nullopt);

// (position, largest value) over count elements `stride` apart from `data`.
[[nodiscard]] std::expected<std::pair<std::int64_t, float>, Error> maximumWithIndex(
    const float* data, std::int64_t count, std::int64_t stride);
[[nodiscard]] std::expected<std::pair<std::int64_t, double>, Error> maximumWithIndex(
    const double* data, std::int64_t count, std::int64_t stride);

// 1 / (1 + e^-x).
float logisticSigmoid(float x);
double logisticSigmoid(double x);

// Replaces each of the n contiguous elements at data by its logistic sigmoid.
[[nodiscard]] std::expected<void, Error> logisticSigmoidInPlace(float* data, std::int64_t n);
[[nodiscard]] std::expected<void, Error> logisticSigmoidInPlace(double* data, std::int64_t n);

// e^(x - max) / sum, as a new array; the input is not changed. Empty in,
// empty out.
[[nodiscard]] std::expected<std::vector<float>, Error> softmax(std::span<const float> x);
[[nodiscard]] std::expected<std::vector<double>, Error> softmax(std::span<const double> x);

// Softmax along one axis of a multi-array of 32- or 64-bit floats, as model
// outputs need it (class scores along the channel axis of [1, C, H, W], or
// along the last axis of [N, C]). `axis` counts from 0; a negative axis
// counts from the end (-1 is the last). The result is a new array of the
// source's shape and element type with row-major contiguous strides; the
// source is read through its own strides and is not changed. Each line along
// the axis is e^(x - max) / sum, computed in double precision and rounded
// once; a line holding NaN or whose maximum is infinite becomes NaN
// throughout. Errors (no debug line): kLibraryErrorInvalidArgument for an
// axis outside the array, kLibraryErrorUnsupported for other element types,
// and the array-creation errors, which pass through.
[[nodiscard]] std::expected<MLMultiArrayRef, Error> softmax(const MLMultiArray& array,
                                                            std::int64_t axis);

// The logistic sigmoid of every element of a multi-array of 32- or 64-bit
// floats, as a new array of the same shape and type (row-major contiguous,
// results as logisticSigmoidInPlace gives them). Errors as for softmax.
[[nodiscard]] std::expected<MLMultiArrayRef, Error> logisticSigmoid(const MLMultiArray& array);

}  // namespace letterpad::inline v1::multiarray
