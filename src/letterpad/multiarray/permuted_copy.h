#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1::multiarray {

// A new array of the source's element type whose axis k is the source's axis
// order[k], with the elements copied into place: result element
// (j0, ..., jn-1) is the source element whose index on axis order[k] is jk.
// The source is read through its own strides (a transposed, sliced or
// broadcast view copies as the elements it shows); the result is row-major
// contiguous. Every element type is copied by its bits (32- and 64-bit floats
// as well as the others).
//
// Preconditions (otherwise a library error, kLibraryErrorInvalidArgument):
// `order` has one entry per axis, each in 0 ... n-1. An `order` that repeats
// an axis is allowed and copies as the element-by-element definition does
// (later source elements, in row-major index order, overwrite earlier ones).
// An unknown data type is kLibraryErrorUnsupported; creation errors pass
// through.
//
// Common permutations (a 2-D transpose, CHW <-> HWC and the like) run as
// plane transposes in cache-sized tiles; the result is the same as the
// element-by-element copy.
[[nodiscard]] std::expected<MLMultiArrayRef, Error> permutedCopy(
    const MLMultiArray& source, std::span<const std::int64_t> order);

// The same copy into an existing row-major contiguous array of the permuted
// shape and the source's element type, so that a caller permuting frame after
// frame reuses one destination (a new array's pages cost about as much as
// the copy). Errors (kLibraryErrorInvalidArgument) as permutedCopy's, and for
// a destination of another shape or type, with other strides, or whose
// storage overlaps the source's; nothing is written then.
[[nodiscard]] std::expected<void, Error> permutedCopyInto(const MLMultiArray& source,
                                                          std::span<const std::int64_t> order,
                                                          MLMultiArray& destination);

}  // namespace letterpad::inline v1::multiarray
