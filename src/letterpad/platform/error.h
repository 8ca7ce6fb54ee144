#pragma once

#include <map>
#include <string>

namespace platform {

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
    // A pixel routine answered with an error code (kept in the message).
    kLibraryErrorKernelFailed = 7,
};

// An error of kLibraryErrorDomain.
Error libraryError(LibraryErrorCode code, std::string message);

}  // namespace platform
