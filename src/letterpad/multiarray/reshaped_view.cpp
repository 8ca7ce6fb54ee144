#include <letterpad/multiarray/reshaped_view.h>

#include <optional>
#include <string>
#include <vector>

#include <letterpad/base/checked.h>

namespace letterpad::inline v1::multiarray {

namespace {

platform::Error precondition(std::string text) {
    return platform::libraryError(platform::kLibraryErrorInvalidArgument, std::move(text));
}

}  // namespace

std::expected<platform::MLMultiArrayRef, platform::Error> reshapedView(
    const platform::MLMultiArrayRef& source, std::span<const std::int64_t> shape) {
    if (!source) {
        return std::unexpected(precondition("no source array"));
    }
    if (shape.empty()) {
        return std::unexpected(precondition("the new shape has no axes"));
    }
    std::optional<std::int64_t> product = 1;
    for (const auto extent : shape) {
        product = extent < 0 || !product ? std::nullopt : platform::checkedMul(*product, extent);
        if (!product) {
            return std::unexpected(precondition("the new shape is invalid"));
        }
    }
    if (*product != source->count()) {
        return std::unexpected(
            precondition("the new shape does not hold the source's element count"));
    }
    std::vector<std::int64_t> newShape(shape.begin(), shape.end());
    auto strides = platform::rowMajorStrides(newShape);
    if (!strides) {
        return std::unexpected(precondition("the new shape is invalid"));
    }
    const auto elementSize = platform::MLMultiArrayElementSize(source->dataType()).value_or(1);
    // Holding the source keeps its storage alive for as long as the view lives.
    return platform::MLMultiArray::createWithDataPointer(
        source->dataPointer(), static_cast<std::size_t>(source->storageCount()) * elementSize,
        std::move(newShape), source->dataType(), std::move(*strides), [keep = source](void*) {});
}

}  // namespace letterpad::inline v1::multiarray
