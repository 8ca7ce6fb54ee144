#include <letterpad/multiarray/reshaped_view.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1::multiarray {

namespace {

Error precondition(std::string text) {
    return letterpad::libraryError(kLibraryErrorInvalidArgument, std::move(text));
}

// Strides for `shape` that visit the source's elements in row-major index
// order, or nullopt where none do. The source's axes of extent above 1 and
// the new axes are matched in groups of equal product; a group of source
// axes that walk storage as one axis (each stride the next one's times its
// extent) can be split into any new axes, otherwise the group must be a
// single axis on both sides.
std::optional<std::vector<std::int64_t>> viewStrides(const MLMultiArray& source,
                                                     const std::vector<std::int64_t>& shape) {
    if (source.isContiguous() || source.count() == 0) {
        return letterpad::rowMajorStrides(shape);
    }
    std::vector<std::int64_t> oldExtent;
    std::vector<std::int64_t> oldStride;
    for (std::size_t i = 0; i < source.shape().size(); ++i) {
        if (source.shape()[i] != 1) {
            oldExtent.push_back(source.shape()[i]);
            oldStride.push_back(source.strides()[i]);
        }
    }
    std::vector<std::int64_t> strides(shape.size(), 1);
    std::size_t oi = 0;
    std::size_t ni = 0;
    while (oi < oldExtent.size() && ni < shape.size()) {
        std::size_t oj = oi + 1;
        std::size_t nj = ni + 1;
        // Both products stay at or below the count, which does not overflow.
        std::int64_t oldProduct = oldExtent[oi];
        std::int64_t newProduct = shape[ni];
        while (oldProduct != newProduct) {
            if (newProduct < oldProduct) {
                newProduct *= shape[nj++];
            } else {
                oldProduct *= oldExtent[oj++];
            }
        }
        for (std::size_t k = oi; k + 1 < oj; ++k) {
            if (oldStride[k] != oldStride[k + 1] * oldExtent[k + 1]) {
                return std::nullopt;
            }
        }
        strides[nj - 1] = oldStride[oj - 1];
        for (std::size_t k = nj - 1; k > ni; --k) {
            strides[k - 1] = strides[k] * shape[k];
        }
        oi = oj;
        ni = nj;
    }
    // Axes of extent 1 left at the end: any stride reaches the same element.
    return strides;
}

}  // namespace

std::expected<MLMultiArrayRef, Error> reshapedView(const MLMultiArray& source,
                                                   std::span<const std::int64_t> shape) {
    if (shape.empty()) {
        return std::unexpected(precondition("the new shape has no axes"));
    }
    std::optional<std::int64_t> product = 1;
    for (const auto extent : shape) {
        product = extent < 0 || !product ? std::nullopt : letterpad::checkedMul(*product, extent);
        if (!product) {
            return std::unexpected(precondition("the new shape is invalid"));
        }
    }
    if (*product != source.count()) {
        return std::unexpected(
            precondition("the new shape does not hold the source's element count"));
    }
    std::vector<std::int64_t> newShape(shape.begin(), shape.end());
    auto strides = viewStrides(source, newShape);
    if (!strides) {
        return std::unexpected(letterpad::libraryError(
            kLibraryErrorUnsupported,
            "the source's strides cannot show it under the new shape without a copy; copy it "
            "first (permutedCopy with the identity order)"));
    }
    // Every array lives in an MLMultiArrayRef (its constructor is private), so
    // the source can be held; holding it keeps its storage alive for as long
    // as the view lives.
    std::shared_ptr<const MLMultiArray> keep = source.weak_from_this().lock();
    if (!keep) {
        return std::unexpected(precondition("the source array is not held by an MLMultiArrayRef"));
    }
    const auto elementSize = MLMultiArrayElementSize(source.dataType()).value_or(1);
    return MLMultiArray::createWithDataPointer(
        source.dataPointer(), static_cast<std::size_t>(source.storageCount()) * elementSize,
        std::move(newShape), source.dataType(), std::move(*strides),
        [keep = std::move(keep)](void*) {});
}

std::expected<MLMultiArrayRef, Error> reshapedView(const MLMultiArrayRef& source,
                                                   std::span<const std::int64_t> shape) {
    if (!source) {
        return std::unexpected(precondition("no source array"));
    }
    return reshapedView(*source, shape);
}

}  // namespace letterpad::inline v1::multiarray
