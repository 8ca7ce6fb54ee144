#pragma once

// A value handle to an N-d array of 32- or 64-bit floats (or 32-bit
// integers): copies share the elements, as a shared_ptr would, so a tensor is
// passed and returned by value. Operations give a new tensor or an error;
// nothing throws. tensor.array() is the MLMultiArray underneath, for the
// functions of <letterpad/multiarray/...> that take one.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <letterpad/base/error.h>
#include <letterpad/graphics/ml_multi_array.h>

namespace letterpad::inline v1 {

enum class ElementType { float32, float64 };

class Tensor {
  public:
    // A new tensor of `shape`, every element 0.
    [[nodiscard]] static std::expected<Tensor, Error> zeros(
        std::vector<std::int64_t> shape, ElementType type = ElementType::float32);
    // A new tensor of `shape` holding a copy of `values` (row-major); an error
    // when their count is not the shape's.
    [[nodiscard]] static std::expected<Tensor, Error> copyOf(std::span<const float> values,
                                                             std::vector<std::int64_t> shape);
    [[nodiscard]] static std::expected<Tensor, Error> copyOf(std::span<const double> values,
                                                             std::vector<std::int64_t> shape);
    // A tensor of `shape` read from a file that holds exactly its elements in
    // row-major order, as writeRaw writes them (native byte order): a model's
    // output dumped to disk, say. A file of another size is
    // ErrorKind::invalidArgument, one that cannot be read ErrorKind::io.
    [[nodiscard]] static std::expected<Tensor, Error> readRaw(
        const std::string& path, std::vector<std::int64_t> shape,
        ElementType type = ElementType::float32);
    // The tensor over an existing array (shared, not copied).
    explicit Tensor(MLMultiArrayRef array) : array_(std::move(array)) {}

    const std::vector<std::int64_t>& shape() const { return array_->shape(); }
    const std::vector<std::int64_t>& strides() const { return array_->strides(); }
    std::int64_t count() const { return array_->count(); }
    MLMultiArrayDataType dataType() const { return array_->dataType(); }
    const MLMultiArray& array() const { return *array_; }
    const MLMultiArrayRef& arrayRef() const { return array_; }

    // The elements in row-major order, when T is the element type and the
    // elements lie contiguous in that order, as in every tensor made here; an
    // empty span otherwise (a tensor over a transposed, sliced or broadcast
    // array: permuted with the identity order gives a contiguous copy).
    template <typename T>
    std::span<T> values() const& {
        static_assert(std::is_same_v<std::remove_const_t<T>, float> ||
                      std::is_same_v<std::remove_const_t<T>, double>);
        constexpr auto type = std::is_same_v<std::remove_const_t<T>, float>
                                  ? MLMultiArrayDataTypeFloat32
                                  : MLMultiArrayDataTypeFloat64;
        if (array_->dataType() != type || !array_->isContiguous()) {
            return {};
        }
        return {static_cast<T*>(array_->dataPointer()), static_cast<std::size_t>(count())};
    }
    // A temporary tensor may take its elements with it: hold it first.
    template <typename T>
    std::span<T> values() const&& = delete;

    // Axes reordered (result axis k is this tensor's axis order[k]), copied
    // into a new row-major tensor: {0, 2, 1} turns 1 x 84 x 8400 into
    // 1 x 8400 x 84.
    [[nodiscard]] std::expected<Tensor, Error> permuted(std::span<const std::int64_t> order) const;
    [[nodiscard]] std::expected<Tensor, Error> permuted(
        std::initializer_list<std::int64_t> order) const {
        return permuted(std::span<const std::int64_t>(order.begin(), order.size()));
    }
    // The same elements under a new shape with as many elements (no copy).
    [[nodiscard]] std::expected<Tensor, Error> reshaped(std::vector<std::int64_t> shape) const;
    // The logistic sigmoid of every element, as a new tensor.
    [[nodiscard]] std::expected<Tensor, Error> sigmoid() const;
    // Softmax along `axis` (negative counts from the end), as a new tensor.
    [[nodiscard]] std::expected<Tensor, Error> softmax(std::int64_t axis) const;

    // The elements in row-major order, as stored in memory (native byte
    // order, 4 or 8 bytes each), written to `path` (created or replaced).
    [[nodiscard]] std::expected<void, Error> writeRaw(const std::string& path) const;

  private:
    MLMultiArrayRef array_;
};

}  // namespace letterpad::inline v1
