#include <letterpad/base/error.h>

#include <utility>

namespace letterpad::inline v1 {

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

ErrorKind Error::kind() const {
    if (domain != kLibraryErrorDomain) {
        return ErrorKind::failed;
    }
    switch (code) {
        case kLibraryErrorInvalidArgument:
            return ErrorKind::invalidArgument;
        case kLibraryErrorUnsupported:
            return ErrorKind::unsupported;
        case kLibraryErrorOutOfMemory:
            return ErrorKind::outOfMemory;
        case kLibraryErrorDecodeFailure:
            return ErrorKind::decodeFailure;
        case kLibraryErrorIO:
            return ErrorKind::io;
        default:
            return ErrorKind::failed;
    }
}

Error libraryError(LibraryErrorCode code, std::string message) {
    return Error{kLibraryErrorDomain, code, std::move(message), {}};
}

}  // namespace letterpad::inline v1
