#pragma once

// "host[:port]" as the letter endpoint settings and the service's listen
// address spell it: a host name, an IPv4 address or a bracketed IPv6 address,
// then optionally ":" and a port from 0 to 65535. No scheme, path, user or
// spaces.

#include <optional>
#include <string>
#include <string_view>

namespace letterpad {

struct HostPort {
    std::string host;  // IPv6 without its brackets
    std::optional<int> port;
};

std::optional<HostPort> parseHostPort(std::string_view text);

}  // namespace letterpad
