/*
 * Checks letterpad::parseHostPort against a table of inputs. Each case gives a text and either the
 * expected host and optional port, or no host, which means the parse must be refused. The single
 * parameterized test runs once per case, and each run is named after the case.
 */
#include <letterpad/text/host_port.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// An empty host means parseHostPort must return nothing. An empty port means the text carried no
// port, so the parsed port must be empty too.
struct HostPortCase {
    std::string name;
    std::string text;
    std::optional<std::string> host;  // none: refused
    std::optional<int> port;
};

class HostPortForms : public ::testing::TestWithParam<HostPortCase> {};

// ASSERT_EQ ends the case when only one side has a value, so the dereference of *c.host below runs
// only when both the parse and the expectation hold a host.
TEST_P(HostPortForms, ParseOrAreRefused) {
    const auto& c = GetParam();
    const auto parsed = letterpad::parseHostPort(c.text);
    ASSERT_EQ(parsed.has_value(), c.host.has_value()) << c.text;
    if (parsed) {
        EXPECT_EQ(parsed->host, *c.host);
        EXPECT_EQ(parsed->port, c.port);
    }
}

// Accepted forms are a bare name, a name with a port from 0 upward, and bracketed IPv6 with or
// without a port. The refused forms include 65536 and an unbracketed "::1".
INSTANTIATE_TEST_SUITE_P(
    HostPort, HostPortForms,
    ::testing::Values(
        HostPortCase{"NameOnly", "letters.example.com", "letters.example.com", {}},
        HostPortCase{"NameAndPort", "127.0.0.1:8443", "127.0.0.1", 8443},
        HostPortCase{"PortZero", "127.0.0.1:0", "127.0.0.1", 0},
        HostPortCase{"IPv6", "[::1]:443", "::1", 443},
        HostPortCase{"IPv6NoPort", "[fe80::1]", "fe80::1", {}}, HostPortCase{"Empty", "", {}, {}},
        HostPortCase{"Scheme", "https://x", {}, {}},
        HostPortCase{"Path", "x.example/letter", {}, {}},
        HostPortCase{"User", "me@x.example", {}, {}}, HostPortCase{"Space", "x example", {}, {}},
        HostPortCase{"PortTooBig", "x:65536", {}, {}},
        HostPortCase{"PortNotANumber", "x:https", {}, {}}, HostPortCase{"EmptyPort", "x:", {}, {}},
        HostPortCase{"TwoColons", "x:1:2", {}, {}}, HostPortCase{"BareIPv6", "::1", {}, {}},
        HostPortCase{"UnclosedBracket", "[::1:443", {}, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
