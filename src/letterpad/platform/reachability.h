#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

// The system's reachability flags for an address, after the platform's bit set.
using SCNetworkReachabilityFlags = std::uint32_t;

inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsTransientConnection = 1u
                                                                                             << 0;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u
                                                                                             << 3;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsInterventionRequired = 1u
                                                                                              << 4;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsDirect = 1u << 17;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsWWAN = 1u << 18;

// An IPv4 socket address record, field by field.
struct SocketAddressIPv4 {
    std::uint8_t length = 16;
    std::uint8_t family = 2;  // AF_INET
    std::uint16_t port = 0;
    std::uint32_t address = 0;
    std::array<std::uint8_t, 8> zero{};

    friend bool operator==(const SocketAddressIPv4&, const SocketAddressIPv4&) = default;
};

// A probe for one address.
class SCNetworkReachability {
  public:
    virtual ~SCNetworkReachability() = default;
    // The current flags, or nothing when they cannot be read.
    virtual std::optional<SCNetworkReachabilityFlags> getFlags() = 0;
};

// Makes probes; the system's reachability service.
class NetworkReachability {
  public:
    virtual ~NetworkReachability() = default;
    // Nothing when no probe can be made for the address.
    virtual std::unique_ptr<SCNetworkReachability> createWithAddress(
        const SocketAddressIPv4& address) = 0;
};

}  // namespace platform
