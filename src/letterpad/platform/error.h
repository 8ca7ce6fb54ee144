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

}  // namespace platform
