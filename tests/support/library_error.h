#pragma once

// Matchers for the utility library's results: std::expected values that hold
// a library error of a given code (and message).

#include <gmock/gmock.h>

#include <expected>
#include <ostream>
#include <string>

#include <letterpad/base/error.h>

namespace letterpad::inline v1 {
// Lets failure messages show the error instead of its bytes.
inline void PrintTo(const Error& error, std::ostream* out) {
    *out << error.description();
}
}  // namespace letterpad::inline v1

namespace letterpad_testing {

// The result failed with a library error of `code`.
MATCHER_P(FailsWith, code, "fails with library error code " + testing::PrintToString(code)) {
    if (arg.has_value()) {
        *result_listener << "which holds a value";
        return false;
    }
    *result_listener << "which fails with " << arg.error().description();
    return arg.error().domain == letterpad::kLibraryErrorDomain && arg.error().code == code;
}

// The result failed with a library error of `code` whose message is `message`.
MATCHER_P2(FailsWithMessage, code, message,
           "fails with library error code " + testing::PrintToString(code) + " \"" +
               std::string(message) + "\"") {
    if (arg.has_value()) {
        *result_listener << "which holds a value";
        return false;
    }
    *result_listener << "which fails with " << arg.error().description();
    return arg.error().domain == letterpad::kLibraryErrorDomain && arg.error().code == code &&
           arg.error().localizedDescription == message;
}

// The result holds a value (a filling form that succeeded).
MATCHER(Succeeds, "succeeds") {
    if (!arg.has_value()) {
        *result_listener << "which fails with " << arg.error().description();
        return false;
    }
    return true;
}

}  // namespace letterpad_testing
