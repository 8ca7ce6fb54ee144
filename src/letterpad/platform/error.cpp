/*
 * Formats the library's error value as text and builds errors in the library's domain: description
 * puts domain, code and message on one line, and userInfoDescription lists each user-info pair in
 * a brace block.
 */
#include <letterpad/platform/error.h>

#include <utility>

namespace platform {

std::string Error::userInfoDescription() const {
    std::string out = "{\n";
    for (const auto& [key, value] : userInfo) {
        out += "    " + key + " = " + value + ";\n";
    }
    out += "}";
    return out;
}

std::string Error::description() const {
    return "Error Domain=" + domain + " Code=" + std::to_string(code) + " \"" +
           localizedDescription + "\"";
}

Error libraryError(LibraryErrorCode code, std::string message) {
    return Error{kLibraryErrorDomain, code, std::move(message), {}};
}

}  // namespace platform
