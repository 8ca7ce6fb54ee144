/*
 * Builds multi-arrays in two ways and frees their storage: create checks the shape, sizes and
 * allocates zero-filled storage it owns with row-major strides, while createWithDataPointer checks
 * a caller's shape, strides, byte count and alignment over storage it does not own. Both run
 * checkedElementSize first, then elementCount. The destructor picks the release path from owned_
 * and mapped_, so storage from allocateZeroed must go back through release with the mapped length
 * it reported.
 */
#include <letterpad/graphics/ml_multi_array.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <letterpad/base/checked.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace letterpad::inline v1 {
namespace {

// The cap of 2^36 bytes (64 GiB) on owned storage; create refuses anything larger with
// MLMultiArrayErrorTooLarge.
constexpr std::size_t kMaxBytes = std::size_t{1} << 36;

// Zero-filled storage. Large blocks come straight from the kernel in huge
// pages where it offers them, which saves thousands of page faults on the
// first pass over a fresh array.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks of 4 MiB or more take the mmap path; smaller ones use calloc.
constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// Records how storage was obtained so release can undo it: a nonzero mapped length means munmap of
// exactly that many bytes, zero means free.
struct Storage {
    void* data = nullptr;
    std::size_t mapped = 0;  // bytes mapped, 0 for calloc'd storage
};

// A failed mmap falls through to calloc, so null data means calloc failed as well.
Storage allocateZeroed(std::size_t bytes) {
#if defined(__linux__)
    if (bytes >= kLargeBlock) {
        // Rounds up to a whole number of huge pages: a request of 5 MiB becomes 6 MiB.
        const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        // Maps one extra huge page so that an aligned start lies somewhere inside the mapping;
        // anonymous pages come zero-filled.
        void* p = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p != MAP_FAILED) {
            // Trim to a huge-page-aligned block of `length` bytes.
            auto* base = static_cast<char*>(p);
            const auto address = reinterpret_cast<std::uintptr_t>(base);
            // Bytes from the start to the next 2 MiB boundary: an address 0.5 MiB past a boundary
            // gives 1.5 MiB, and an already aligned address gives 0 rather than 2 MiB because of
            // the outer modulo.
            const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
            if (head > 0) {
                munmap(base, head);
            }
            // Head plus tail is exactly the extra page, so after trimming only `length` aligned
            // bytes stay mapped; with a head of 1.5 MiB the last 0.5 MiB is unmapped.
            const std::size_t tail = kHugePage - head;
            if (tail > 0) {
                munmap(base + head + length, tail);
            }
            // A hint only; its result is not checked.
            madvise(base + head, length, MADV_HUGEPAGE);
            return {base + head, length};
        }
    }
#endif
    // Asks for at least one byte so an empty array still gets a non-null pointer, which lets
    // create treat null as out of memory.
    return {std::calloc(std::max<std::size_t>(bytes, 1), 1), 0};
}

void release(void* data, std::size_t mapped) {
#if defined(__linux__)
    if (mapped > 0) {
        munmap(data, mapped);
        return;
    }
#endif
    std::free(data);
}

Error arrayError(MLMultiArrayErrorCode code, std::string text) {
    return Error{kMLMultiArrayErrorDomain, code, std::move(text), {}};
}

// The product of the extents, or nullopt on a negative extent or overflow.
std::optional<std::int64_t> elementCount(const std::vector<std::int64_t>& shape) {
    // An extent of 0 makes the count 0, and once the count becomes nullopt it stays nullopt for
    // the remaining axes.
    std::optional<std::int64_t> count = 1;
    for (const auto extent : shape) {
        count = extent < 0 || !count ? std::nullopt : checkedMul(*count, extent);
    }
    return count;
}

}  // namespace

std::optional<std::size_t> MLMultiArrayElementSize(MLMultiArrayDataType dataType) {
    switch (dataType) {
        case MLMultiArrayDataTypeDouble:
            return 8;
        case MLMultiArrayDataTypeFloat32:
        case MLMultiArrayDataTypeInt32:
            return 4;
        case MLMultiArrayDataTypeFloat16:
            return 2;
    }
    return std::nullopt;
}

std::optional<std::vector<std::int64_t>> rowMajorStrides(const std::vector<std::int64_t>& shape) {
    std::vector<std::int64_t> strides(shape.size(), 1);
    // Walks backwards from the last axis; each stride is the next stride times the next extent,
    // with an extent of 0 counted as 1 so strides stay nonzero: shape {2, 3, 4} gives {12, 4, 1}
    // and shape {2, 0, 4} gives {4, 4, 1}.
    for (std::size_t i = shape.size(); i > 1; --i) {
        const auto stride =
            shape[i - 1] < 0 ? std::nullopt
                             : checkedMul(strides[i - 1], std::max<std::int64_t>(shape[i - 1], 1));
        if (!stride) {
            return std::nullopt;
        }
        strides[i - 2] = *stride;
    }
    return strides;
}

// Owned storage goes back through release; borrowed storage goes to the deallocator if one was
// given, and is otherwise left alone.
MLMultiArray::~MLMultiArray() {
    if (owned_) {
        release(data_, mapped_);
    } else if (deallocator_) {
        deallocator_(data_);
    }
}

bool MLMultiArray::isContiguous() const {
    const auto expected = rowMajorStrides(shape_);
    if (!expected) {
        return false;
    }
    for (std::size_t i = 0; i < shape_.size(); ++i) {
        // Axes of extent 0 or 1 are skipped because their stride never moves to another element:
        // shape {1, 3} with strides {7, 1} still counts as contiguous.
        if (shape_[i] > 1 && strides_[i] != (*expected)[i]) {
            return false;
        }
    }
    return true;
}

// What both ways of creating an array check first: a known element type
// and at least one axis.
static std::expected<std::size_t, Error> checkedElementSize(
    MLMultiArrayDataType dataType, const std::vector<std::int64_t>& shape) {
    const auto elementSize = MLMultiArrayElementSize(dataType);
    if (!elementSize) {
        return std::unexpected(arrayError(
            MLMultiArrayErrorUnsupportedDataType,
            "The data type " + std::to_string(dataType) + " is not one an array can hold."));
    }
    if (shape.empty()) {
        return std::unexpected(
            arrayError(MLMultiArrayErrorInvalidShape, "A shape needs at least one axis."));
    }
    for (const auto extent : shape) {
        if (extent < 0) {
            return std::unexpected(arrayError(MLMultiArrayErrorInvalidShape,
                                              "A shape cannot have a negative extent."));
        }
    }
    return *elementSize;
}

std::expected<MLMultiArrayRef, Error> MLMultiArray::create(std::vector<std::int64_t> shape,
                                                           MLMultiArrayDataType dataType) {
    // Done first so that elementCount and rowMajorStrides only ever see non-negative extents.
    const auto elementSize = checkedElementSize(dataType, shape);
    if (!elementSize) {
        return std::unexpected(elementSize.error());
    }
    const auto count = elementCount(shape);
    auto strides = rowMajorStrides(shape);
    // Overflow in the element count, in the strides or in the byte size all end in the same
    // too-large error.
    const auto bytes = count && strides ? checkedMul(static_cast<std::size_t>(*count), *elementSize)
                                        : std::nullopt;
    if (!bytes || *bytes > kMaxBytes) {
        return std::unexpected(
            arrayError(MLMultiArrayErrorTooLarge, "The array would be too large."));
    }
    const auto storage = allocateZeroed(*bytes);
    void* data = storage.data;
    if (data == nullptr) {
        return std::unexpected(
            arrayError(MLMultiArrayErrorOutOfMemory, "The memory for the array cannot be had."));
    }
    // Made with new because the constructor is private; owned_ together with mapped_ tells release
    // which path allocateZeroed took.
    auto array = MLMultiArrayRef(new MLMultiArray());
    array->shape_ = std::move(shape);
    array->strides_ = std::move(*strides);
    array->dataType_ = dataType;
    array->data_ = data;
    array->count_ = *count;
    array->storageCount_ = *count;
    array->owned_ = true;
    array->mapped_ = storage.mapped;
    return array;
}

std::expected<MLMultiArrayRef, Error> MLMultiArray::createWithDataPointer(
    void* data, std::size_t byteCount, std::vector<std::int64_t> shape,
    MLMultiArrayDataType dataType, std::vector<std::int64_t> strides, Deallocator deallocator) {
    const auto elementSize = checkedElementSize(dataType, shape);
    if (!elementSize) {
        return std::unexpected(elementSize.error());
    }
    const auto count = elementCount(shape);
    if (!count) {
        return std::unexpected(
            arrayError(MLMultiArrayErrorTooLarge, "The array would be too large."));
    }
    if (strides.size() != shape.size()) {
        return std::unexpected(arrayError(MLMultiArrayErrorInvalidStrides,
                                          "There must be one stride for each axis of the shape."));
    }
    // The last reachable element is at sum((extent - 1) * stride).
    std::int64_t last = 0;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (strides[i] < 0) {
            return std::unexpected(
                arrayError(MLMultiArrayErrorInvalidStrides, "A stride cannot be negative."));
        }
        // Axes of extent 0 add no reach. For example, shape {2, 3} with strides {3, 1} gives last
        // = 1*3 + 2*1 = 5, so the storage must hold 6 elements, which is 24 bytes of Float32.
        if (shape[i] > 0) {
            const auto reach = checkedMulAdd(shape[i] - 1, strides[i], last);
            if (!reach) {
                return std::unexpected(
                    arrayError(MLMultiArrayErrorTooLarge,
                               "The strides reach past what an array can address."));
            }
            last = *reach;
        }
    }
    // Counts whole elements only; a trailing partial element is ignored, so 23 bytes of Float32
    // hold 5.
    const std::size_t storage = byteCount / *elementSize;
    // An empty array needs no storage and may have a null pointer; the alignment check below still
    // runs, and null passes it.
    if (*count > 0) {
        if (data == nullptr) {
            return std::unexpected(arrayError(MLMultiArrayErrorStorageTooSmall,
                                              "An array with elements needs storage."));
        }
        if (static_cast<std::uint64_t>(last) >= storage) {
            return std::unexpected(
                arrayError(MLMultiArrayErrorStorageTooSmall,
                           "The storage is too small for the shape and strides."));
        }
    }
    // For example, Double needs an address divisible by 8 and Float16 one divisible by 2.
    if (reinterpret_cast<std::uintptr_t>(data) % *elementSize != 0) {
        return std::unexpected(arrayError(MLMultiArrayErrorInvalidStrides,
                                          "The storage is not aligned for the data type."));
    }
    auto array = MLMultiArrayRef(new MLMultiArray());
    array->shape_ = std::move(shape);
    array->strides_ = std::move(strides);
    array->dataType_ = dataType;
    array->data_ = data;
    array->count_ = *count;
    // Records the whole storage, which may exceed the reach, clamped to fit in int64.
    array->storageCount_ = static_cast<std::int64_t>(
        std::min<std::size_t>(storage, static_cast<std::size_t>(INT64_MAX)));
    // The deallocator is stored only here, on success, so a failed creation never calls it.
    array->deallocator_ = std::move(deallocator);
    return array;
}

}  // namespace letterpad::inline v1
