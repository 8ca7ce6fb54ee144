#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1::multiarray {

// Precondition failures of the reshaping operations are library errors
// (kLibraryErrorDomain, kLibraryErrorInvalidArgument; base/error.h),
// without a debug line; creation errors of the platform pass through
// unchanged with their own domain.

// The source's elements, in row-major index order, under a new shape, over
// the source's storage (no copy: writes through either array show in both).
// A contiguous source gives row-major contiguous strides; a strided source
// (a transposed or sliced view) gives the strides that walk its elements in
// that order, where such strides exist, as when only axes that are
// contiguous with each other are merged or split. Where none exist (a
// transposed array flattened) the view is refused with
// kLibraryErrorUnsupported: copy it first (permutedCopy with the identity
// order gives a contiguous copy).
// The view keeps the source alive, so it may outlive the caller's reference.
// Preconditions (kLibraryErrorInvalidArgument otherwise): at least one axis,
// extents whose product (without overflow) equals the source's count.
[[nodiscard]] std::expected<MLMultiArrayRef, Error> reshapedView(
    const MLMultiArray& source, std::span<const std::int64_t> shape);

// The form of earlier versions, over the array's handle; a null handle is
// refused (kLibraryErrorInvalidArgument).
[[deprecated("pass the array itself: reshapedView(*source, shape)")]] [[nodiscard]] std::expected<
    MLMultiArrayRef, Error>
reshapedView(const MLMultiArrayRef& source, std::span<const std::int64_t> shape);

}  // namespace letterpad::inline v1::multiarray
