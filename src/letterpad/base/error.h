#pragma once

// The library's headers that use std::expected reach this one before any
// use of it, so a compiler below C++23 stops here with one clear line rather
// than a page about std::expected. The missing include makes the stop fatal:
// an #error alone lets the compiler go on.
#if __cplusplus <= 202002L
#error "letterpad needs C++23: compile with -std=c++23 (g++ 12 or later, clang 19 or later)"
#include <letterpad_needs_cxx23>
#endif

#include <expected>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

// The installed API lives in letterpad, its names in an inline namespace
// that carries the ABI version, so that two versions linked into one program
// cannot silently mix.
namespace letterpad::inline v1 {

// What went wrong, the same for one failure whichever call met it.
enum class ErrorKind {
    invalidArgument,  // a call outside the contract: a size, index, axis, count out of range
    unsupported,      // a type, format or layout the operation does not handle
    outOfMemory,      // a size past what can be allocated, or memory that cannot be had
    decodeFailure,    // image data that is truncated or corrupt
    io,               // a file that cannot be opened, read or written
    failed,           // anything else: a lock, a creation, a layer beneath
};

// The error value every fallible operation returns instead of throwing.
// Mirrors the platform's error shape: a domain, a code, a localized
// description and a user-info dictionary of text values.
struct Error {
    std::string domain;
    long code = 0;
    std::string localizedDescription;
    std::map<std::string, std::string> userInfo;

    // The user-info dictionary rendered as the platform prints it:
    // "{\n    key = value;\n}" in key order, "{\n}" when empty.
    std::string userInfoDescription() const;
    // The one-line form debug lines show: Error Domain=<domain> Code=<code> "<description>".
    std::string description() const;
    // What went wrong (ErrorKind), read from the domain and code.
    ErrorKind kind() const;
    // One sentence that says what went wrong.
    const std::string& message() const { return localizedDescription; }

    friend bool operator==(const Error&, const Error&) = default;
};

// The utility library's own failures carry this domain, one of the codes
// below, and as localized description the message: the diagnostic line the
// failure writes, where it writes one. Errors of the layers beneath (array
// creation, image files) keep their own domain and pass through unchanged.
inline constexpr const char* kLibraryErrorDomain = "letterpad";

enum LibraryErrorCode : long {
    // A call outside the documented contract: an index, axis, channel, count,
    // size or rectangle out of range.
    kLibraryErrorInvalidArgument = 1,
    // An element type, pixel format or layout the operation does not handle.
    kLibraryErrorUnsupported = 2,
    // A size that overflows or exceeds the library's limits, or memory that
    // cannot be had.
    kLibraryErrorOutOfMemory = 3,
    // A pixel buffer could not be locked.
    kLibraryErrorLockFailed = 4,
    // A locked pixel buffer has no base address.
    kLibraryErrorNoBaseAddress = 5,
    // A pixel buffer, bitmap context or image could not be created.
    kLibraryErrorCreationFailed = 6,
    // A pixel routine answered with an error code.
    kLibraryErrorKernelFailed = 7,
    // Image data that is truncated or corrupt.
    kLibraryErrorDecodeFailure = 8,
    // A file that cannot be opened, read or written.
    kLibraryErrorIO = 9,
};

// An error of kLibraryErrorDomain.
Error libraryError(LibraryErrorCode code, std::string message);

// Prints the error's message, for `std::cerr << result.error()`.
std::ostream& operator<<(std::ostream& out, const Error& error);

namespace detail {
template <typename R>
inline constexpr bool isExpected = false;
template <typename U, typename E>
inline constexpr bool isExpected<std::expected<U, E>> = true;
}  // namespace detail

// Steps that can fail, chained: `result | step` is step(*result) when result
// holds a value, and result's error otherwise, so a pipeline reads as one
// expression with one check at its end:
//   auto saved = Image::load(path) | [](const Image& i) { return i.resized(1024); }
//                                  | [&](const Image& i) { return i.saveJpeg(out); };
// A step that returns a std::expected is chained as std::expected::and_then
// chains it (which g++ 12's standard library does not have); a step that
// cannot fail may return a plain value (or nothing), which comes back as
// std::expected<value, Error> (or <void, Error>), as transform would. Found by
// argument-dependent lookup, it applies to results whose error is
// letterpad::Error only.
template <typename T, typename Step>
requires(!std::is_void_v<T>) && std::is_invocable_v<Step, const T&> auto operator|(
                                    const std::expected<T, Error>& result, Step&& step) {
    using R = std::remove_cvref_t<std::invoke_result_t<Step, const T&>>;
    if constexpr (detail::isExpected<R>) {
        static_assert(std::is_same_v<typename R::error_type, Error>,
                      "a step after | that returns std::expected must have letterpad::Error as "
                      "its error type");
        if (!result) {
            return R(std::unexpect, result.error());
        }
        return R(std::invoke(std::forward<Step>(step), *result));
    } else if constexpr (std::is_void_v<R>) {
        if (!result) {
            return std::expected<void, Error>(std::unexpect, result.error());
        }
        std::invoke(std::forward<Step>(step), *result);
        return std::expected<void, Error>();
    } else {
        if (!result) {
            return std::expected<R, Error>(std::unexpect, result.error());
        }
        return std::expected<R, Error>(std::invoke(std::forward<Step>(step), *result));
    }
}

}  // namespace letterpad::inline v1
