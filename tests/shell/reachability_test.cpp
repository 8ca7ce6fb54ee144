/*
 * Tests the shell's reachability check against a fake system that returns chosen flags, records
 * probed addresses and counts live probes. A parameter table pins the rule: the network counts as
 * reachable only when the reachable bit is set and connection-required is clear, other bits are
 * ignored, and a failed flag read counts as unreachable. Both the pure flags function and the full
 * check through the fake must agree on each case. Further tests check the probe address, that the
 * probe is released, that a failed probe creation answers false, and that the static check uses
 * whichever system was last installed.
 */
#include <letterpad/shell/reachability.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <letterpad/platform/testing/fake_reachability.h>

namespace {

using platform::SCNetworkReachabilityFlags;
using platform::testing::FakeNetworkReachability;

constexpr SCNetworkReachabilityFlags kReachable = platform::kSCNetworkReachabilityFlagsReachable;
constexpr SCNetworkReachabilityFlags kConnectionRequired =
    platform::kSCNetworkReachabilityFlagsConnectionRequired;

struct FlagsCase {
    std::string name;
    std::optional<SCNetworkReachabilityFlags> flags;
    bool reachable;
};

// Prints only the case name so gtest messages identify the failing row.
void PrintTo(const FlagsCase& c, std::ostream* os) {
    *os << c.name;
}

class ReachabilityFlags : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(ReachabilityFlags, FollowTheTwoBitRule) {
    const FlagsCase& c = GetParam();
    EXPECT_EQ(shell::isReachableFromFlags(c.flags), c.reachable);

    // The same flags go through the full probe path, so the flag rule and the system-backed check
    // must agree.
    FakeNetworkReachability system;
    system.flags = c.flags;
    EXPECT_EQ(shell::Reachability::isNetworkReachable(system), c.reachable);
}

INSTANTIATE_TEST_SUITE_P(
    Reachability, ReachabilityFlags,
    ::testing::Values(
        FlagsCase{"ReachableOnly", kReachable, true},
        FlagsCase{"ReachableNeedingConnection", kReachable | kConnectionRequired, false},
        FlagsCase{"Neither", 0u, false},
        FlagsCase{"ConnectionRequiredOnly", kConnectionRequired, false},
        FlagsCase{"ReachableOverCellular", kReachable | platform::kSCNetworkReachabilityFlagsIsWWAN,
                  true},
        FlagsCase{"ReachableWithEveryIgnoredBit",
                  kReachable | platform::kSCNetworkReachabilityFlagsTransientConnection |
                      platform::kSCNetworkReachabilityFlagsConnectionOnTraffic |
                      platform::kSCNetworkReachabilityFlagsInterventionRequired |
                      platform::kSCNetworkReachabilityFlagsConnectionOnDemand |
                      platform::kSCNetworkReachabilityFlagsIsLocalAddress |
                      platform::kSCNetworkReachabilityFlagsIsDirect,
                  true},
        FlagsCase{"FailedRead", std::nullopt, false}),
    [](const ::testing::TestParamInfo<FlagsCase>& info) { return info.param.name; });

TEST(Reachability, ProbesTheZeroIPv4AddressAndReleasesTheProbe) {
    FakeNetworkReachability system;
    system.flags = kReachable;
    EXPECT_TRUE(shell::Reachability::isNetworkReachable(system));
    ASSERT_EQ(system.probedAddresses.size(), 1u);
    const platform::SocketAddressIPv4& address = system.probedAddresses[0];
    // The expected probe is a 16-byte IPv4 socket address with family 2, port 0, the all-zero
    // address and zeroed padding.
    EXPECT_EQ(address.length, 16);
    EXPECT_EQ(address.family, 2);
    EXPECT_EQ(address.port, 0);
    EXPECT_EQ(address.address, 0u);
    EXPECT_EQ(address.zero, (std::array<std::uint8_t, 8>{}));
    // liveProbes back at zero shows the probe was released after its flags were read.
    EXPECT_EQ(system.liveProbes, 0);
}

TEST(Reachability, AnswersFalseWhenNoProbeCanBeMade) {
    FakeNetworkReachability system;
    system.flags = kReachable;
    system.canCreateProbe = false;
    EXPECT_FALSE(shell::Reachability::isNetworkReachable(system));
}

TEST(Reachability, AsksTheInstalledSystem) {
    // With no system installed, the check answers false.
    shell::Reachability::installSystem(nullptr);
    EXPECT_FALSE(shell::Reachability::isNetworkReachable());

    auto system = std::make_shared<FakeNetworkReachability>();
    system->flags = kReachable;
    shell::Reachability::installSystem(system);
    EXPECT_TRUE(shell::Reachability::isNetworkReachable());
    // Changing the flags on the installed fake takes effect at the next call, so the answer is not
    // cached.
    system->flags = kReachable | kConnectionRequired;
    EXPECT_FALSE(shell::Reachability::isNetworkReachable());
    // The system is uninstalled at the end so the static one does not carry over into other tests.
    shell::Reachability::installSystem(nullptr);
}

}  // namespace
