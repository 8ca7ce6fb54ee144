/*
 * A reachability double whose probes read the owner's flags field at each getFlags call, so a test
 * may change the flags after a probe exists; liveProbes counts the probes not yet destroyed.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <letterpad/platform/reachability.h>

namespace platform::testing {

// Answers with set flags; can refuse to make a probe or fail the read.
class FakeNetworkReachability final : public NetworkReachability {
  public:
    bool canCreateProbe = true;
    std::optional<SCNetworkReachabilityFlags> flags = SCNetworkReachabilityFlags{0};
    std::vector<SocketAddressIPv4> probedAddresses;
    int liveProbes = 0;

    std::unique_ptr<SCNetworkReachability> createWithAddress(
        const SocketAddressIPv4& address) override {
        // The address is recorded even when the probe is refused.
        probedAddresses.push_back(address);
        if (!canCreateProbe) {
            return nullptr;
        }
        return std::make_unique<Probe>(*this);
    }

  private:
    class Probe final : public SCNetworkReachability {
      public:
        // Holds a reference, so the owner must outlive every probe.
        explicit Probe(FakeNetworkReachability& owner) : owner_(owner) { ++owner_.liveProbes; }
        ~Probe() override { --owner_.liveProbes; }
        std::optional<SCNetworkReachabilityFlags> getFlags() override { return owner_.flags; }

      private:
        FakeNetworkReachability& owner_;
    };
};

}  // namespace platform::testing
