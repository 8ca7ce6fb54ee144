#pragma once

// The Linux implementations of every platform service, as the front ends use
// them.

#include <filesystem>
#include <memory>
#include <string>

#include <letterpad/platform/host/host_services.h>
#include <letterpad/platform/services.h>

namespace platform::host {

struct HostOptions {
    std::filesystem::path dataDirectory;
    // CA bundle that verifies the letter endpoint; empty: the system store.
    std::filesystem::path caFile;
};

struct HostPlatform {
    Services services;
    // The same objects as in `services`, with the hooks a front end drives.
    std::shared_ptr<OverlayState> overlay;
    std::shared_ptr<DebugLineReviewRequester> review;
};

HostPlatform hostServices(const HostOptions& options);

}  // namespace platform::host
