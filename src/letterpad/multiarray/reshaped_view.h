#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1::multiarray {

// Precondition failures of the reshaping operations are library errors
// (kLibraryErrorDomain, kLibraryErrorInvalidArgument; platform/error.h),
// without a debug line; creation errors of the platform pass through
// unchanged with their own domain.

// The source's elements under a new shape with row-major contiguous strides,
// over the source's storage (no copy: writes through either array show in
// both). The source's storage is read as contiguous row-major elements.
// The view keeps the source alive, so it may outlive the caller's reference.
// Preconditions (an error otherwise): a non-null source, at least one axis,
// extents whose product (without overflow) equals the source's count.
[[nodiscard]] std::expected<platform::MLMultiArrayRef, platform::Error> reshapedView(
    const platform::MLMultiArrayRef& source, std::span<const std::int64_t> shape);

}  // namespace letterpad::inline v1::multiarray
