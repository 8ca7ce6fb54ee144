#pragma once

// What both front ends install on Linux: the host services, attestation by the
// key file, the SQLite data store, reachability from the routing table, the
// letter endpoint, the storyboards and the scene manifest. A front end adds its
// main loop (and, with a window, its animator and clipboard) and creates the
// installation.

#include <filesystem>
#include <optional>
#include <string>

#include <letterpad/platform/host/host_platform.h>
#include <letterpad/platform/installation.h>

namespace app {

struct HostInstallationOptions {
    std::filesystem::path dataDirectory;
    std::filesystem::path caFile;  // empty: the system store
    // host[:port] for this run; unset: the build setting.
    std::optional<std::string> endpoint;
};

struct HostInstallation {
    platform::InstallationParts parts;
    platform::host::HostPlatform host;
};

HostInstallation hostInstallation(const HostInstallationOptions& options);

}  // namespace app
