#pragma once

#include <memory>
#include <optional>

#include <letterpad/platform/installation.h>
#include <letterpad/platform/reachability.h>

namespace shell {

// The two-bit rule: reachable set and connection-required clear. A failed
// flag read (nothing) answers false.
bool isReachableFromFlags(std::optional<platform::SCNetworkReachabilityFlags> flags);

// Can the internet be reached now, without first setting up a connection?
// A one-shot query of the flags for the zero IPv4 address (the default route).
class Reachability {
  public:
    Reachability() = delete;

    // Asks the installed system; false when none is installed.
    static bool isNetworkReachable();
    static bool isNetworkReachable(platform::NetworkReachability& system);

    // The process's reachability service, installed at start-up.
    static void installSystem(std::shared_ptr<platform::NetworkReachability> system);
    static platform::InstallStep systemStep(
        const std::shared_ptr<platform::NetworkReachability>& system);
};

}  // namespace shell
