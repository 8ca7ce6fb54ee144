#pragma once

// The element types of multi-arrays: 64-bit floats, 32-bit floats and 32-bit
// signed integers, each with its data-type code, arithmetic, construction from
// a 64-bit integer and conversion to a pixel byte.
//
// Outside the ranges where the platform defines them, the members here still
// give a defined result (no undefined behaviour for any input):
// - 32-bit integer addition, subtraction and multiplication saturate at the
//   32-bit range; division by zero gives 0 and -2147483648 / -1 gives
//   2147483647; construction from a 64-bit integer saturates.
// - byteValue of a float drops the fraction (255.9 -> 255, -0.5 -> 0); below
//   0 it gives 0, above 255 it gives 255, and NaN gives 0. byteValue of an
//   integer saturates to 0 ... 255.

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1::multiarray {

template <class T>
struct MultiArrayTraits;

template <>
struct MultiArrayTraits<double> {
    static constexpr MLMultiArrayDataType elementDataType = MLMultiArrayDataTypeDouble;
    static constexpr double add(double a, double b) { return a + b; }
    static constexpr double subtract(double a, double b) { return a - b; }
    static constexpr double multiply(double a, double b) { return a * b; }
    static constexpr double divide(double a, double b) { return a / b; }
    static constexpr double fromInt64(std::int64_t v) { return static_cast<double>(v); }
    static constexpr std::uint8_t byteValue(double v) {
        if (!(v > 0)) {
            return 0;  // also NaN
        }
        return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
    }
};

template <>
struct MultiArrayTraits<float> {
    static constexpr MLMultiArrayDataType elementDataType = MLMultiArrayDataTypeFloat32;
    static constexpr float add(float a, float b) { return a + b; }
    static constexpr float subtract(float a, float b) { return a - b; }
    static constexpr float multiply(float a, float b) { return a * b; }
    static constexpr float divide(float a, float b) { return a / b; }
    static constexpr float fromInt64(std::int64_t v) { return static_cast<float>(v); }
    static constexpr std::uint8_t byteValue(float v) {
        if (!(v > 0)) {
            return 0;
        }
        return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
    }
};

template <>
struct MultiArrayTraits<std::int32_t> {
    static constexpr MLMultiArrayDataType elementDataType = MLMultiArrayDataTypeInt32;
    static constexpr std::int32_t saturate(std::int64_t v) {
        constexpr auto lo = std::numeric_limits<std::int32_t>::min();
        constexpr auto hi = std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
    }
    static constexpr std::int32_t add(std::int32_t a, std::int32_t b) {
        return saturate(std::int64_t{a} + b);
    }
    static constexpr std::int32_t subtract(std::int32_t a, std::int32_t b) {
        return saturate(std::int64_t{a} - b);
    }
    static constexpr std::int32_t multiply(std::int32_t a, std::int32_t b) {
        return saturate(std::int64_t{a} * b);
    }
    static constexpr std::int32_t divide(std::int32_t a, std::int32_t b) {
        return b == 0 ? 0 : saturate(std::int64_t{a} / b);
    }
    static constexpr std::int32_t fromInt64(std::int64_t v) { return saturate(v); }
    static constexpr std::uint8_t byteValue(std::int32_t v) {
        return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
};

// An element type of multi-arrays: ordered, with the members of
// MultiArrayTraits<T>.
template <class T>
concept MultiArrayType = std::totally_ordered<T> && requires(T a, T b, std::int64_t i) {
    { MultiArrayTraits<T>::elementDataType } -> std::convertible_to<MLMultiArrayDataType>;
    { MultiArrayTraits<T>::add(a, b) } -> std::same_as<T>;
    { MultiArrayTraits<T>::subtract(a, b) } -> std::same_as<T>;
    { MultiArrayTraits<T>::multiply(a, b) } -> std::same_as<T>;
    { MultiArrayTraits<T>::divide(a, b) } -> std::same_as<T>;
    { MultiArrayTraits<T>::fromInt64(i) } -> std::same_as<T>;
    { MultiArrayTraits<T>::byteValue(a) } -> std::same_as<std::uint8_t>;
};

template <MultiArrayType T>
constexpr MLMultiArrayDataType elementDataType() {
    return MultiArrayTraits<T>::elementDataType;
}

template <MultiArrayType T>
constexpr std::uint8_t byteValue(T v) {
    return MultiArrayTraits<T>::byteValue(v);
}

// `low` when v < low, else `high` when v > high, else v: the lower bound is
// tested first, and a value that compares false with both (NaN) passes through.
template <MultiArrayType T>
constexpr T clamp(T v, T low, T high) {
    if (v < low) {
        return low;
    }
    if (v > high) {
        return high;
    }
    return v;
}

}  // namespace letterpad::inline v1::multiarray
