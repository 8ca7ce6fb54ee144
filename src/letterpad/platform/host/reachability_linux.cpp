/*
 * Answers reachability from the kernel's routing tables and interface flags rather than by
 * contacting the address. createWithAddress checks only the shape of the address it is given and
 * returns a probe that holds the two root directories. Each call to getFlags reads the tables
 * again: the IPv4 table, then the IPv6 table. A table that cannot be opened counts as unknown, not
 * as unreachable. No state is kept between calls.
 */
#include <letterpad/platform/host/reachability_linux.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace platform::host {

namespace {

constexpr unsigned long kRouteUp = 0x1;        // RTF_UP
constexpr unsigned long kRouteReject = 0x200;  // RTF_REJECT
constexpr unsigned long kInterfaceUp = 0x1;    // IFF_UP
constexpr unsigned long kLoopback = 0x8;       // IFF_LOOPBACK

// Empty text and text longer than 18 characters give nothing, as does text that stoul rejects or
// that overflows (the catch takes both exceptions) or that has trailing characters. For example,
// "0003" gives 3, "0x1g" gives nothing and "" gives nothing.
std::optional<unsigned long> parseHex(const std::string& text) {
    if (text.empty() || text.size() > 18) {
        return std::nullopt;
    }
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used, 16);
    } catch (...) {
        return std::nullopt;
    }
    if (used != text.size()) {
        return std::nullopt;
    }
    return value;
}

// The name comes from the routing table and is joined onto sysClassNet_, so any name that is
// empty, "." or "..", or that holds a slash, is refused and the flags path stays one level below
// that root.
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

class DefaultRouteProbe final : public SCNetworkReachability {
  public:
    DefaultRouteProbe(std::filesystem::path procNet, std::filesystem::path sysClassNet)
        : procNet_(std::move(procNet)), sysClassNet_(std::move(sysClassNet)) {}

    // One usable default route in either table is enough. Only when both tables fail to open is
    // the answer nothing. For example, if the IPv4 table is unreadable and the IPv6 table is
    // readable but holds no default route, readAny is true and reachable is false, so the flags
    // are 0.
    std::optional<SCNetworkReachabilityFlags> getFlags() override {
        bool readAny = false;
        bool reachable = false;
        for (auto reader :
             {&DefaultRouteProbe::ipv4DefaultRoute, &DefaultRouteProbe::ipv6DefaultRoute}) {
            if (auto found = (this->*reader)()) {
                readAny = true;
                reachable = reachable || *found;
            }
        }
        if (!readAny) {
            return std::nullopt;
        }
        return reachable ? kSCNetworkReachabilityFlagsReachable : SCNetworkReachabilityFlags{0};
    }

  private:
    bool interfaceUp(const std::string& name) const {
        if (!plainName(name)) {
            return false;
        }
        std::ifstream in(sysClassNet_ / name / "flags");
        std::string text;
        if (!(in >> text)) {
            return false;
        }
        // The flags file holds text such as "0x1003". The prefix is stripped, leaving "1003", and
        // that parses to 0x1003: bit 0x1 is set and bit 0x8 is clear, so the interface counts. A
        // loopback such as 0x49 fails, because 0x49 & 0x8 is 8.
        if (text.starts_with("0x") || text.starts_with("0X")) {
            text.erase(0, 2);
        }
        auto flags = parseHex(text);
        return flags && (*flags & kInterfaceUp) != 0 && (*flags & kLoopback) == 0;
    }

    bool usableRoute(unsigned long routeFlags, const std::string& interface) const {
        return (routeFlags & kRouteUp) != 0 && (routeFlags & kRouteReject) == 0 &&
               interfaceUp(interface);
    }

    // Nothing when the table cannot be read; else whether a usable default exists.
    std::optional<bool> ipv4DefaultRoute() const {
        std::ifstream in(procNet_ / "route");
        std::string line;
        // The first line is the column header; it is read here and never parsed as a route.
        if (!in || !std::getline(in, line)) {
            return std::nullopt;  // not even the header
        }
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string interface, destination, gateway, flags, refCount, use, metric, mask;
            // Rows with fewer than eight fields are skipped, not treated as errors.
            if (!(fields >> interface >> destination >> gateway >> flags >> refCount >> use >>
                  metric >> mask)) {
                continue;
            }
            auto routeFlags = parseHex(flags);
            // A default route has destination 0 and mask 0. An optional that holds no value never
            // equals 0ul, so a field that cannot be parsed rules the row out.
            if (parseHex(destination) == 0ul && parseHex(mask) == 0ul && routeFlags &&
                usableRoute(*routeFlags, interface)) {
                return true;
            }
        }
        return false;
    }

    std::optional<bool> ipv6DefaultRoute() const {
        // This table has no header line, so every line is parsed as a route.
        std::ifstream in(procNet_ / "ipv6_route");
        if (!in) {
            return std::nullopt;
        }
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use,
                flags, interface;
            if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >>
                  refCount >> use >> flags >> interface)) {
                continue;
            }
            auto routeFlags = parseHex(flags);
            // The IPv6 default route is the all-zero 32-character destination with a prefix length
            // of 0.
            if (destination == std::string(32, '0') && parseHex(prefix) == 0ul && routeFlags &&
                usableRoute(*routeFlags, interface)) {
                return true;
            }
        }
        return false;
    }

    std::filesystem::path procNet_;
    std::filesystem::path sysClassNet_;
};

}  // namespace

NetworkReachabilityLinux::NetworkReachabilityLinux(std::filesystem::path procNet,
                                                   std::filesystem::path sysClassNet)
    : procNet_(std::move(procNet)), sysClassNet_(std::move(sysClassNet)) {}

std::unique_ptr<SCNetworkReachability> NetworkReachabilityLinux::createWithAddress(
    const SocketAddressIPv4& address) {
    // Only an address whose length field equals the struct's size and whose family is 2 gets a
    // probe; any other address gets nullptr. Past this check, the address plays no part in the
    // answer.
    if (address.length != sizeof(SocketAddressIPv4) || address.family != 2) {
        return nullptr;
    }
    return std::make_unique<DefaultRouteProbe>(procNet_, sysClassNet_);
}

}  // namespace platform::host
