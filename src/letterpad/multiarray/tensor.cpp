/*
 * Implements Tensor's factories and operations on top of MLMultiArray. zeros creates an array;
 * copyOf fills it from a span with memcpy; readRaw fills it from a file and checks that the file's
 * size matches exactly. The operations delegate to permutedCopy, reshapedView, logisticSigmoid and
 * softmax. wrap turns the resulting array into a Tensor or forwards the error unchanged. writeRaw
 * first makes a row-major copy with the identity permutation, so strided tensors are written in
 * index order too.
 */
#include <letterpad/multiarray/tensor.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <letterpad/multiarray/permuted_copy.h>
#include <letterpad/multiarray/reshaped_view.h>
#include <letterpad/multiarray/vector_math.h>

namespace letterpad::inline v1 {
namespace {

std::expected<Tensor, Error> wrap(std::expected<MLMultiArrayRef, Error> array) {
    if (!array) {
        return std::unexpected(std::move(array.error()));
    }
    return Tensor(std::move(*array));
}

template <typename T>
std::expected<Tensor, Error> copyValues(std::span<const T> values,
                                        std::vector<std::int64_t> shape) {
    // Only the float and double copyOf overloads instantiate this, so T picks between the two
    // float types.
    constexpr auto type =
        std::is_same_v<T, float> ? MLMultiArrayDataTypeFloat32 : MLMultiArrayDataTypeFloat64;
    auto array = MLMultiArray::create(std::move(shape), type);
    if (!array) {
        return std::unexpected(std::move(array.error()));
    }
    // The count is compared after creation, so a shape that create refuses is reported before any
    // size mismatch.
    if (static_cast<std::size_t>((*array)->count()) != values.size()) {
        return std::unexpected(libraryError(kLibraryErrorInvalidArgument,
                                            std::to_string(values.size()) +
                                                " values do not fill a tensor of " +
                                                std::to_string((*array)->count()) + " elements."));
    }
    // With zero values, memcpy is skipped and the data pointer is never touched.
    if (!values.empty()) {
        std::memcpy((*array)->dataPointer(), values.data(), values.size_bytes());
    }
    return Tensor(std::move(*array));
}

}  // namespace

std::expected<Tensor, Error> Tensor::zeros(std::vector<std::int64_t> shape, ElementType type) {
    return wrap(MLMultiArray::create(std::move(shape), type == ElementType::float32
                                                           ? MLMultiArrayDataTypeFloat32
                                                           : MLMultiArrayDataTypeFloat64));
}

std::expected<Tensor, Error> Tensor::readRaw(const std::string& path,
                                             std::vector<std::int64_t> shape, ElementType type) {
    // zeros checks the shape and allocates before the file is opened, so a bad shape never opens
    // the file.
    auto tensor = zeros(std::move(shape), type);
    if (!tensor) {
        return tensor;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return std::unexpected(libraryError(kLibraryErrorIO, "Cannot open " + path + "."));
    }
    // The expected byte count: a 2 × 3 float32 tensor needs 24 bytes.
    const auto size = static_cast<std::size_t>(tensor->count()) *
                      (type == ElementType::float32 ? sizeof(float) : sizeof(double));
    const std::size_t read = std::fread(tensor->array().dataPointer(), 1, size, file);
    // One byte more than the tensor holds tells a longer file from an exact one.
    unsigned char extra = 0;
    // The extra byte is tried only after a full read, so a short file never reads further.
    const bool longer = read == size && std::fread(&extra, 1, 1, file) == 1;
    // The error flag is read before closing. A read error takes precedence over a size mismatch.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        return std::unexpected(libraryError(kLibraryErrorIO, "Cannot read " + path + "."));
    }
    // A 20-byte file for that 2 × 3 float32 tensor gives "holds less than 24 bytes, the 6 elements
    // of the tensor."
    if (read != size || longer) {
        return std::unexpected(libraryError(
            kLibraryErrorInvalidArgument,
            path + (longer ? " holds more than " : " holds less than ") + std::to_string(size) +
                " bytes, the " + std::to_string(tensor->count()) + " elements of the tensor."));
    }
    return tensor;
}

std::expected<Tensor, Error> Tensor::copyOf(std::span<const float> values,
                                            std::vector<std::int64_t> shape) {
    return copyValues(values, std::move(shape));
}

std::expected<Tensor, Error> Tensor::copyOf(std::span<const double> values,
                                            std::vector<std::int64_t> shape) {
    return copyValues(values, std::move(shape));
}

std::expected<Tensor, Error> Tensor::permuted(std::span<const std::int64_t> order) const {
    return wrap(multiarray::permutedCopy(*array_, order));
}

std::expected<Tensor, Error> Tensor::reshaped(std::vector<std::int64_t> shape) const {
    // The result shares storage with this tensor, so writes through either one show in both.
    return wrap(multiarray::reshapedView(*array_, shape));
}

std::expected<Tensor, Error> Tensor::sigmoid() const {
    return wrap(multiarray::logisticSigmoid(*array_));
}

std::expected<Tensor, Error> Tensor::softmax(std::int64_t axis) const {
    return wrap(multiarray::softmax(*array_, axis));
}

std::expected<void, Error> Tensor::writeRaw(const std::string& path) const {
    // The identity order {0, 1, ..., n-1} gives a row-major copy even when the tensor is a
    // transposed or sliced view.
    auto contiguous = permuted(std::vector<std::int64_t>([&] {
        std::vector<std::int64_t> order(shape().size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            order[k] = static_cast<std::int64_t>(k);
        }
        return order;
    }()));
    if (!contiguous) {
        return std::unexpected(std::move(contiguous.error()));
    }
    // An element type whose size is unknown gives a size of 0, so nothing is written.
    const auto size =
        static_cast<std::size_t>(count()) * MLMultiArrayElementSize(dataType()).value_or(0);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return std::unexpected(libraryError(kLibraryErrorIO, "Cannot write " + path + "."));
    }
    const bool written = std::fwrite(contiguous->array().dataPointer(), 1, size, file) == size;
    // fclose is checked too, since buffered writes can fail only when the file is closed.
    if (std::fclose(file) != 0 || !written) {
        return std::unexpected(libraryError(kLibraryErrorIO, "Cannot write " + path + "."));
    }
    return {};
}

}  // namespace letterpad::inline v1
