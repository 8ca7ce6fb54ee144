#pragma once

// Reachability on Linux: an address counts as reachable when the routing table
// holds a default route (IPv4 in <procNet>/route, IPv6 in <procNet>/ipv6_route)
// that is up and not a reject route, over an interface that is up and is not a
// loopback (flags in <sysClassNet>/<name>/flags). Every address is answered from
// the default route; the flags then hold only the reachable bit, or nothing.
// When neither routing table can be read the flags cannot be read.

#include <filesystem>
#include <memory>

#include <letterpad/platform/reachability.h>

namespace platform::host {

class NetworkReachabilityLinux final : public NetworkReachability {
  public:
    // The roots are seams for tests; the defaults are the live system's.
    explicit NetworkReachabilityLinux(std::filesystem::path procNet = "/proc/net",
                                      std::filesystem::path sysClassNet = "/sys/class/net");

    std::unique_ptr<SCNetworkReachability> createWithAddress(
        const SocketAddressIPv4& address) override;

  private:
    std::filesystem::path procNet_;
    std::filesystem::path sysClassNet_;
};

}  // namespace platform::host
