/*
 * Parses "host[:port]" text as either a bracketed IPv6 literal or a plain host, followed by
 * nothing or by a colon and a port. Both host branches leave the remaining text in rest, so a
 * single check handles the port for either form. Any failure gives nullopt.
 */
#include <letterpad/text/host_port.h>

#include <algorithm>
#include <charconv>

namespace letterpad {

namespace {

std::optional<int> parsePort(std::string_view digits) {
    // Allowing at most five ASCII digits keeps from_chars inside int; values up to 99999 pass
    // here, and the range check below refuses those above 65535. An empty port, as in "host:", is
    // refused.
    if (digits.empty() || digits.size() > 5 ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int port = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (port > 65535) {
        return std::nullopt;
    }
    return port;
}

bool plainHost(std::string_view host) {
    return !host.empty() && host.find_first_of("/ ?#@[]:\t\r\n") == std::string_view::npos;
}

}  // namespace

std::optional<HostPort> parseHostPort(std::string_view text) {
    HostPort result;
    std::string_view rest;
    if (text.starts_with('[')) {
        const auto close = text.find(']');
        const std::string_view inner =
            close == std::string_view::npos ? std::string_view{} : text.substr(1, close - 1);
        if (inner.empty() ||
            inner.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
            return std::nullopt;
        }
        result.host = std::string(inner);
        rest = text.substr(close + 1);
    } else {
        const auto colon = text.find(':');
        const std::string_view host = text.substr(0, colon);
        if (!plainHost(host)) {
            return std::nullopt;
        }
        result.host = std::string(host);
        rest = colon == std::string_view::npos ? std::string_view{} : text.substr(colon);
    }
    if (!rest.empty()) {
        if (!rest.starts_with(':')) {
            return std::nullopt;
        }
        result.port = parsePort(rest.substr(1));
        if (!result.port) {
            return std::nullopt;
        }
    }
    return result;
}

}  // namespace letterpad
