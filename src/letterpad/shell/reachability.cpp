/*
 * Answers whether the network can be reached by probing the zero IPv4 address through one
 * process-wide reachability service. The service sits in a function-local static slot that
 * installSystem replaces, either directly or through the install step that systemStep builds.
 * Until a service is installed, or after the step is undone, the argument-free query answers
 * false.
 */
#include <letterpad/shell/reachability.h>

#include <utility>

namespace shell {

namespace {

std::shared_ptr<platform::NetworkReachability>& installed() {
    static std::shared_ptr<platform::NetworkReachability> system;
    return system;
}

}  // namespace

bool isReachableFromFlags(std::optional<platform::SCNetworkReachabilityFlags> flags) {
    if (!flags) {
        return false;
    }
    return (*flags & platform::kSCNetworkReachabilityFlagsReachable) != 0 &&
           (*flags & platform::kSCNetworkReachabilityFlagsConnectionRequired) == 0;
}

bool Reachability::isNetworkReachable() {
    // The pointer is copied, so the query holds its own reference to the service while it runs.
    auto system = installed();
    return system != nullptr && isNetworkReachable(*system);
}

bool Reachability::isNetworkReachable(platform::NetworkReachability& system) {
    const platform::SocketAddressIPv4 zeroAddress{};
    std::optional<platform::SCNetworkReachabilityFlags> flags;
    {
        auto probe = system.createWithAddress(zeroAddress);
        if (probe == nullptr) {
            return false;  // no probe: nothing can be said, as for a failed read
        }
        flags = probe->getFlags();
    }  // the probe is released before the answer is formed
    return isReachableFromFlags(flags);
}

platform::InstallStep Reachability::systemStep(
    const std::shared_ptr<platform::NetworkReachability>& system) {
    // The do action captures the pointer by value and installs it; the undo action empties the
    // slot.
    return {"reachability", [system] { installSystem(system); }, [] { installSystem(nullptr); }};
}

void Reachability::installSystem(std::shared_ptr<platform::NetworkReachability> system) {
    installed() = std::move(system);
}

}  // namespace shell
