/*
 * Formats userInfo as a braced block with one indented "key = value;" line per entry.
 */
#include "platform/error.h"

namespace platform {

std::string Error::userInfoDescription() const {
    std::string out = "{\n";
    for (const auto& [key, value] : userInfo) {
        out += "    " + key + " = " + value + ";\n";
    }
    out += "}";
    return out;
}

}  // namespace platform
