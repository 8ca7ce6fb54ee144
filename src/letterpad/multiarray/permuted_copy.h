#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1::multiarray {

// A new array of 64-bit floats whose axis k is the source's axis order[k],
// with the elements copied into place: result element (j0, ..., jn-1) is the
// source element whose index on axis order[k] is jk. The source is read as
// contiguous row-major storage (its own strides are not used); the result is
// written through the strides of the new array.
//
// Preconditions (otherwise a library error, kLibraryErrorInvalidArgument): the source
// holds 64-bit floats, its storage holds `count` elements, `order` has one
// entry per axis, each in 0 ... n-1. An `order` that repeats an axis is
// allowed and copies as the element-by-element definition does (later source
// elements overwrite earlier ones). Creation errors pass through.
//
// A permutation is copied in cache-sized tiles; the result is the same as
// the element-by-element copy.
[[nodiscard]] std::expected<platform::MLMultiArrayRef, platform::Error> permutedCopy(
    const platform::MLMultiArray& source, std::span<const std::int64_t> order);

}  // namespace letterpad::inline v1::multiarray
