#include <letterpad/base/error.h>

#include <ostream>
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
    // Array creation keeps the platform's domain and codes
    // (graphics/ml_multi_array.h); its failures are the same kinds as ours.
    if (domain == "com.apple.CoreML") {
        switch (code) {
            case 1:  // invalid shape
            case 2:  // invalid strides
            case 6:  // storage too small for the shape and strides
                return ErrorKind::invalidArgument;
            case 3:  // unsupported data type
                return ErrorKind::unsupported;
            case 4:  // too large
            case 5:  // out of memory
                return ErrorKind::outOfMemory;
            default:
                return ErrorKind::failed;
        }
    }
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

std::ostream& operator<<(std::ostream& out, const Error& error) {
    return out << error.message();
}

Error libraryError(LibraryErrorCode code, std::string message) {
    return Error{kLibraryErrorDomain, code, std::move(message), {}};
}

}  // namespace letterpad::inline v1
