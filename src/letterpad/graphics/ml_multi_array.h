#pragma once

// N-dimensional arrays of numbers as models take and give them: a shape, a
// stride per axis (in elements), a data-type code and one block of storage.
//
// Unlike the platform's arrays, an array made over existing storage is told
// how many bytes that storage holds, and creation checks that every element
// the shape and strides can reach lies inside it. So code that stays within
// shape and strides never reads or writes outside the storage.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <letterpad/base/error.h>

namespace letterpad::inline v1 {

// MLMultiArrayDataType codes.
enum MLMultiArrayDataType : std::int64_t {
    MLMultiArrayDataTypeDouble = 65600,  // 0x10040
    MLMultiArrayDataTypeFloat64 = 65600,
    MLMultiArrayDataTypeFloat32 = 65568,  // 0x10020
    MLMultiArrayDataTypeFloat = 65568,
    MLMultiArrayDataTypeFloat16 = 65552,  // 0x10010
    MLMultiArrayDataTypeInt32 = 131104,   // 0x20020
};

// Bytes of one element, or nullopt for an unknown code.
std::optional<std::size_t> MLMultiArrayElementSize(MLMultiArrayDataType dataType);

// The error domain of array creation, and its codes.
inline constexpr const char* kMLMultiArrayErrorDomain = "com.apple.CoreML";
enum MLMultiArrayErrorCode : long {
    MLMultiArrayErrorInvalidShape = 1,
    MLMultiArrayErrorInvalidStrides = 2,
    MLMultiArrayErrorUnsupportedDataType = 3,
    MLMultiArrayErrorTooLarge = 4,
    MLMultiArrayErrorOutOfMemory = 5,
    MLMultiArrayErrorStorageTooSmall = 6,
};

class MLMultiArray;
using MLMultiArrayRef = std::shared_ptr<MLMultiArray>;

// Arrays are only ever made by create and createWithDataPointer, and held by
// MLMultiArrayRef, so a view made from a reference can keep its source alive.
class MLMultiArray : public std::enable_shared_from_this<MLMultiArray> {
  public:
    // Release action for storage handed in by the caller; called once with
    // the data pointer when the array goes away.
    using Deallocator = std::function<void(void* dataPointer)>;

    // initWithShape:dataType:error: zero-filled storage, row-major contiguous
    // strides. The shape needs at least one axis and no negative extent (0 is
    // allowed: an empty array); storage above 2^36 bytes is refused.
    [[nodiscard]] static std::expected<MLMultiArrayRef, Error> create(
        std::vector<std::int64_t> shape, MLMultiArrayDataType dataType);

    // initWithDataPointer:shape:dataType:strides:deallocator:error: over
    // `byteCount` bytes at `data`. Strides are non-negative, one per axis;
    // every reachable element lies inside the storage; `data` is aligned for
    // the element type (it may be null only when the array is empty). On
    // failure the deallocator is not called.
    [[nodiscard]] static std::expected<MLMultiArrayRef, Error> createWithDataPointer(
        void* data, std::size_t byteCount, std::vector<std::int64_t> shape,
        MLMultiArrayDataType dataType, std::vector<std::int64_t> strides,
        Deallocator deallocator = {});

    ~MLMultiArray();
    MLMultiArray(const MLMultiArray&) = delete;
    MLMultiArray& operator=(const MLMultiArray&) = delete;

    const std::vector<std::int64_t>& shape() const { return shape_; }
    const std::vector<std::int64_t>& strides() const { return strides_; }
    MLMultiArrayDataType dataType() const { return dataType_; }
    void* dataPointer() const { return data_; }
    // The product of the shape.
    std::int64_t count() const { return count_; }
    // Elements the storage holds (at least the reach of shape and strides).
    std::int64_t storageCount() const { return storageCount_; }
    // Whether the strides are the row-major contiguous ones for the shape.
    bool isContiguous() const;

  private:
    MLMultiArray() = default;
    std::vector<std::int64_t> shape_;
    std::vector<std::int64_t> strides_;
    MLMultiArrayDataType dataType_ = MLMultiArrayDataTypeDouble;
    void* data_ = nullptr;
    std::int64_t count_ = 0;
    std::int64_t storageCount_ = 0;
    bool owned_ = false;
    std::size_t mapped_ = 0;
    Deallocator deallocator_;
};

// Row-major contiguous strides for a shape: the last is 1 and each earlier one
// is the next one times the next extent. Nullopt when a product overflows.
std::optional<std::vector<std::int64_t>> rowMajorStrides(const std::vector<std::int64_t>& shape);

}  // namespace letterpad::inline v1
