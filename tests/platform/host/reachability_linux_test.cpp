/*
 * Checks a Linux reachability source that reads routing tables from a proc folder and interface
 * flags from a sys folder, both passed in so that each table case can build a fake tree in a
 * temporary folder. Each case writes route and ipv6_route, plus a flags file per interface, makes
 * a probe for a default IPv4 address and compares its flags. The expected values treat an up
 * default route over an up, non-loopback interface as reachable and everything else as zero;
 * missing tables give nullopt. Separate tests cover addresses that are not IPv4 and the live
 * system.
 */
#include <letterpad/platform/host/reachability_linux.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "support/temp_dir.h"

namespace {

using platform::SCNetworkReachabilityFlags;
using testing_support::TempDir;
using testing_support::writeFile;

// The header line that /proc/net/route starts with; it must be skipped, not parsed as a route.
const std::string kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// Builds one tab-separated IPv4 route row with a fixed gateway; destination, flags and mask are
// passed as the kernel writes them, in hex.
std::string ipv4Route(const std::string& interface, const std::string& destination,
                      const std::string& flags, const std::string& mask) {
    return interface + "\t" + destination + "\t010200C0\t" + flags + "\t0\t0\t0\t" + mask +
           "\t0\t0\t0\n";
}

// Builds one ipv6_route row: destination and prefix length in hex, zero source and next hop, fixed
// metric, counters, flags and interface.
std::string ipv6Route(const std::string& destination, const std::string& prefix,
                      const std::string& flags, const std::string& interface) {
    const std::string zeros(32, '0');
    return destination + " " + prefix + " " + zeros + " 00 " + zeros +
           " 00000400 00000001 00000000 " + flags + " " + interface + "\n";
}

// All-zero destination which, with prefix length 00, makes an IPv6 default route.
const std::string kZero6(32, '0');

struct RouteCase {
    std::string name;
    std::optional<std::string> route;      // contents of route, absent: no file
    std::optional<std::string> ipv6Route;  // contents of ipv6_route
    // Maps an interface name to the contents of sys/<name>/flags.
    std::map<std::string, std::string> interfaceFlags;
    // nullopt means the probe gives no answer at all; 0u means it answers "not reachable".
    std::optional<SCNetworkReachabilityFlags> expected;
};

// Makes gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class LinuxReachability : public ::testing::TestWithParam<RouteCase> {};

TEST_P(LinuxReachability, ReadsTheDefaultRoute) {
    const RouteCase& c = GetParam();
    TempDir dir;
    const auto proc = dir.path() / "proc";
    const auto sys = dir.path() / "sys";
    std::filesystem::create_directories(proc);
    std::filesystem::create_directories(sys);
    if (c.route) {
        writeFile(proc / "route", *c.route);
    }
    if (c.ipv6Route) {
        writeFile(proc / "ipv6_route", *c.ipv6Route);
    }
    for (const auto& [name, flags] : c.interfaceFlags) {
        // A trailing newline is added, as in the flags files the kernel writes.
        writeFile(sys / name / "flags", flags + "\n");
    }
    platform::host::NetworkReachabilityLinux system(proc, sys);
    // A default-constructed IPv4 address is accepted and yields a probe.
    auto probe = system.createWithAddress(platform::SocketAddressIPv4{});
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->getFlags(), c.expected);
}

constexpr SCNetworkReachabilityFlags kReachable = platform::kSCNetworkReachabilityFlagsReachable;

// The down-interface case differs from the reachable one only in its interface flags, and
// DefaultRouteNotUp differs only in its route flags. A missing flags file, garbled lines, a
// non-hex flags field and a non-zero IPv6 prefix all give 0. The interface name ".." must not lead
// outside the sys folder. With no tables, or an empty IPv4 table and no IPv6 table, the answer is
// nullopt.
INSTANTIATE_TEST_SUITE_P(
    Tables, LinuxReachability,
    ::testing::Values(
        RouteCase{"IPv4DefaultOverUpInterface",
                  kRouteHeader + ipv4Route("eth0", "00000000", "0003", "00000000") +
                      ipv4Route("eth0", "000200C0", "0001", "00FFFFFF"),
                  std::nullopt,
                  {{"eth0", "0x1003"}},
                  kReachable},
        RouteCase{"IPv4DefaultOverDownInterface",
                  kRouteHeader + ipv4Route("eth0", "00000000", "0003", "00000000"),
                  "",
                  {{"eth0", "0x1002"}},
                  0u},
        RouteCase{"OnlySubnetRoutes",
                  kRouteHeader + ipv4Route("eth0", "000200C0", "0001", "00FFFFFF"),
                  "",
                  {{"eth0", "0x1003"}},
                  0u},
        RouteCase{"DefaultRouteNotUp",
                  kRouteHeader + ipv4Route("eth0", "00000000", "0002", "00000000"),
                  "",
                  {{"eth0", "0x1003"}},
                  0u},
        RouteCase{"DefaultOverLoopback",
                  kRouteHeader + ipv4Route("lo", "00000000", "0003", "00000000"),
                  "",
                  {{"lo", "0x9"}},
                  0u},
        RouteCase{"InterfaceWithoutFlags",
                  kRouteHeader + ipv4Route("wlan0", "00000000", "0003", "00000000"),
                  "",
                  {},
                  0u},
        RouteCase{"IPv6DefaultOnly",
                  kRouteHeader,
                  ipv6Route(kZero6, "00", "00000003", "eth0"),
                  {{"eth0", "0x1003"}},
                  kReachable},
        RouteCase{"IPv6RejectRouteOnLoopback",
                  std::nullopt,
                  ipv6Route(kZero6, "00", "00200200", "lo"),
                  {{"lo", "0x9"}},
                  0u},
        RouteCase{"IPv6PrefixIsNotDefault",
                  std::nullopt,
                  ipv6Route("fd000000000000000000000000000000", "40", "00000001", "eth0"),
                  {{"eth0", "0x1003"}},
                  0u},
        RouteCase{"GarbledLinesAreSkipped",
                  kRouteHeader + "eth0 zz\n\x01\x02 garbage\n" +
                      ipv4Route("eth0", "00000000", "00G3", "00000000"),
                  "x y z\n",
                  {{"eth0", "0x1003"}},
                  0u},
        RouteCase{"InterfaceNameLeavingTheDirectory",
                  kRouteHeader + ipv4Route("..", "00000000", "0003", "00000000"),
                  std::nullopt,
                  {{"eth0", "0x1003"}},
                  0u},
        RouteCase{
            "NoRoutingTables", std::nullopt, std::nullopt, {{"eth0", "0x1003"}}, std::nullopt},
        RouteCase{"EmptyIPv4Table", "", std::nullopt, {}, std::nullopt}),
    [](const ::testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// A family or a length that differs from the default address's values makes createWithAddress
// return null rather than a probe.
TEST(LinuxReachability, MakesNoProbeForAnAddressThatIsNotIPv4) {
    platform::host::NetworkReachabilityLinux system;
    platform::SocketAddressIPv4 address;
    address.family = 10;
    EXPECT_EQ(system.createWithAddress(address), nullptr);
    address = {};
    address.length = 28;
    EXPECT_EQ(system.createWithAddress(address), nullptr);
}

// Uses the real /proc and /sys, so only the shape of the answer is checked, not its value.
TEST(LinuxReachability, ReadsTheLiveSystem) {
    platform::host::NetworkReachabilityLinux system;
    auto probe = system.createWithAddress(platform::SocketAddressIPv4{});
    ASSERT_NE(probe, nullptr);
    // Whatever the host's network, the answer holds no bit but reachable.
    auto flags = probe->getFlags();
    // nullopt is allowed here, since a host may expose no routing table.
    if (flags) {
        EXPECT_EQ(*flags & ~kReachable, 0u);
    }
}

}  // namespace
