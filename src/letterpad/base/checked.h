#pragma once

// Size arithmetic and allocation for the utility library: sizes are worked out
// with overflow checks before anything is allocated, and memory that cannot be
// had is an error value (kLibraryErrorOutOfMemory), never an exception.

#include <concepts>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <letterpad/base/error.h>

namespace letterpad::inline v1 {

// a x b, or nullopt when it does not fit in T.
template <std::integral T>
[[nodiscard]] constexpr std::optional<T> checkedMul(T a, T b) {
    T result{};
    if (__builtin_mul_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

// a + b, or nullopt when it does not fit in T.
template <std::integral T>
[[nodiscard]] constexpr std::optional<T> checkedAdd(T a, T b) {
    T result{};
    if (__builtin_add_overflow(a, b, &result)) {
        return std::nullopt;
    }
    return result;
}

// a x b + c, or nullopt when a step does not fit in T.
template <std::integral T>
[[nodiscard]] constexpr std::optional<T> checkedMulAdd(T a, T b, T c) {
    const auto product = checkedMul(a, b);
    return product ? checkedAdd(*product, c) : std::nullopt;
}

// The product of all factors, or nullopt when a partial product does not fit.
template <std::integral T, std::same_as<T>... Rest>
[[nodiscard]] constexpr std::optional<T> checkedProduct(T first, Rest... rest) {
    std::optional<T> product = first;
    ((product = product ? checkedMul(*product, rest) : std::nullopt), ...);
    return product;
}

// The error that allocation failures give.
[[nodiscard]] inline Error outOfMemoryError(std::string message = "out of memory") {
    return libraryError(kLibraryErrorOutOfMemory, std::move(message));
}

// `count` copies of `fill`.
template <class T>
[[nodiscard]] std::expected<std::vector<T>, Error> allocateVector(std::size_t count,
                                                                  const T& fill = T{}) {
    try {
        return std::vector<T>(count, fill);
    } catch (const std::bad_alloc&) {
        return std::unexpected(outOfMemoryError());
    } catch (const std::length_error&) {
        return std::unexpected(outOfMemoryError());
    }
}

// An empty vector with room for `capacity` elements.
template <class T>
[[nodiscard]] std::expected<std::vector<T>, Error> reserveVector(std::size_t capacity) {
    std::vector<T> out;
    try {
        out.reserve(capacity);
    } catch (const std::bad_alloc&) {
        return std::unexpected(outOfMemoryError());
    } catch (const std::length_error&) {
        return std::unexpected(outOfMemoryError());
    }
    return out;
}

// Resizes `v` to `count` elements, new ones copies of `fill`; `v` is unchanged
// on failure.
template <class T>
[[nodiscard]] std::expected<void, Error> resizeVector(std::vector<T>& v, std::size_t count,
                                                      const T& fill = T{}) {
    try {
        v.resize(count, fill);
    } catch (const std::bad_alloc&) {
        return std::unexpected(outOfMemoryError());
    } catch (const std::length_error&) {
        return std::unexpected(outOfMemoryError());
    }
    return {};
}

// Memory of `alignment`-byte alignment for `count` elements of T, released
// with the matching aligned delete.
template <class T>
struct AlignedDelete {
    std::align_val_t alignment;
    void operator()(T* p) const { ::operator delete[](p, alignment); }
};
template <class T>
using AlignedArray = std::unique_ptr<T[], AlignedDelete<T>>;

// `count` zeroed elements of a trivial type T, aligned to `alignment` bytes.
template <class T>
requires std::is_trivial_v<T>
[[nodiscard]] std::expected<AlignedArray<T>, Error> allocateAligned(std::size_t count,
                                                                    std::size_t alignment) {
    const auto bytes = checkedMul(count, sizeof(T));
    if (!bytes) {
        return std::unexpected(outOfMemoryError());
    }
    const std::align_val_t align{alignment};
    auto* p = static_cast<T*>(::operator new[](*bytes, align, std::nothrow));
    if (p == nullptr) {
        return std::unexpected(outOfMemoryError());
    }
    std::memset(static_cast<void*>(p), 0, *bytes);
    return AlignedArray<T>(p, AlignedDelete<T>{align});
}

// Memory from std::malloc (zeroed with `zeroed`), for storage handed to a
// release callback that frees it with std::free.
[[nodiscard]] inline std::expected<void*, Error> allocateBytes(std::size_t bytes, bool zeroed) {
    void* p = zeroed ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
    if (p == nullptr) {
        return std::unexpected(outOfMemoryError());
    }
    return p;
}

}  // namespace letterpad::inline v1
