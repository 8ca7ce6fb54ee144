// Random shapes, strides, axes, channels, ranges and element types through
// the array-to-image conversions. Every form must stay inside the storage
// (the sanitizers watch) and the typed forms must match the generic one.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <letterpad/base/diagnostics.h>
#include <letterpad/multiarray/raster_bytes.h>
#include <letterpad/multiarray/render_image.h>

namespace platform = letterpad;
namespace multiarray = letterpad::multiarray;

namespace {

class Input {
  public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    template <class T>
    T value() {
        T v{};
        std::uint8_t raw[sizeof(T)] = {};
        for (auto& b : raw)
            b = byte();
        std::memcpy(&v, raw, sizeof v);
        return v;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

template <class T>
void check(const platform::MLMultiArray& array, T min, T max, std::optional<std::int64_t> channel,
           std::optional<multiarray::RasterAxes> axes) {
    auto generic = multiarray::rasterBytes<T>(array, min, max, channel, axes);
    // The non-template forms read the array by its own type, so they agree
    // with the generic form only on arrays of T.
    if (array.dataType() != multiarray::elementDataType<T>()) {
        if (generic.has_value()) {
            __builtin_trap();
        }
        return;
    }
    auto typed = multiarray::rasterBytes(array, min, max, channel, axes);
    if (generic.has_value() != typed.has_value() ||
        (generic && (generic->bytes != typed->bytes || generic->width != typed->width ||
                     generic->height != typed->height))) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        platform::setDebugSink([](std::string_view) {});
        return true;
    }();
    (void)quiet;
    Input in(data, size);
    static constexpr platform::MLMultiArrayDataType kTypes[] = {
        platform::MLMultiArrayDataTypeDouble, platform::MLMultiArrayDataTypeFloat32,
        platform::MLMultiArrayDataTypeInt32, platform::MLMultiArrayDataTypeFloat16};
    const auto type = kTypes[in.byte() % 4];
    const std::size_t axes = 1 + in.byte() % 5;
    std::vector<std::int64_t> shape(axes);
    std::vector<std::int64_t> strides(axes);
    for (std::size_t i = 0; i < axes; ++i) {
        shape[i] = in.byte() % 12;
        strides[i] = in.byte() % 40;
    }
    // Storage of a random size up to 4096 elements, filled from the input.
    const std::size_t elements = 1 + (in.value<std::uint16_t>() % 4096);
    std::vector<double> storage(elements);
    for (std::size_t i = 0; i < std::min<std::size_t>(elements, 64); ++i) {
        storage[i] = in.value<double>();
    }
    for (std::size_t i = 64; i < elements; ++i) {
        storage[i] = static_cast<double>(i % 300) - 20.0;
    }
    // Trim the byte count so that storage ends exactly where the input says.
    const std::size_t bytes = elements * sizeof(double) - in.byte() % 8;
    auto array =
        platform::MLMultiArray::createWithDataPointer(storage.data(), bytes, shape, type, strides);
    if (!array) {
        return 0;
    }
    const std::uint8_t flags = in.byte();
    std::optional<std::int64_t> channel;
    if (flags & 1)
        channel = static_cast<std::int8_t>(in.byte()) % 6;
    std::optional<multiarray::RasterAxes> triple;
    if (flags & 2) {
        triple = multiarray::RasterAxes{static_cast<std::int8_t>(in.byte()) % 7,
                                        static_cast<std::int8_t>(in.byte()) % 7,
                                        static_cast<std::int8_t>(in.byte()) % 7};
    }
    const double min = in.value<double>();
    const double max = in.value<double>();
    const float fmin = in.value<float>();
    const float fmax = in.value<float>();
    const auto& a = **array;
    check<double>(a, min, max, channel, triple);
    check<float>(a, fmin, fmax, channel, triple);
    check<std::int32_t>(a, in.value<std::int32_t>(), in.value<std::int32_t>(), channel, triple);
    (void)multiarray::renderImage(a, min, max, channel, triple);
    (void)multiarray::renderPlanarImage(a, fmin, fmax);
    return 0;
}
