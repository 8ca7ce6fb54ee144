/*
 * Test helpers that build a contiguous multi-array from a vector of values and give typed access
 * to its storage. makeArray copies raw bytes, so T must match the data type and `values` must not
 * hold more elements than the shape.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include <letterpad/graphics/ml_multi_array.h>

namespace platform = letterpad;

namespace letterpad::multiarray::testing {

// A new contiguous array holding `values` in storage order.
template <class T>
platform::MLMultiArrayRef makeArray(std::vector<std::int64_t> shape,
                                    platform::MLMultiArrayDataType type,
                                    const std::vector<T>& values) {
    auto array = platform::MLMultiArray::create(std::move(shape), type).value();
    std::memcpy(array->dataPointer(), values.data(), values.size() * sizeof(T));
    return array;
}

// Returns the array's base pointer cast to T, with no stride or offset applied.
template <class T>
T* elements(const platform::MLMultiArrayRef& array) {
    return static_cast<T*>(array->dataPointer());
}

}  // namespace letterpad::multiarray::testing
