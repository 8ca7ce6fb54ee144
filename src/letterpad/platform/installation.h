#pragma once

// Every process-wide setting the app reads (main loop, animator, services,
// attestation makers, pasteboard, screen, and the settings of the layers above
// the platform), installed by one object in one order and removed by its
// destructor in exactly the reverse order. Front ends and the test platform
// each build one; only one may exist at a time, so no setting outlives or
// overlaps the run that made it.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/attestation.h>
#include <letterpad/platform/error.h>
#include <letterpad/platform/services.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/geometry.h>

namespace platform {

class RunLoop;
class Animator;

// A setting of a layer above the platform (the data store's factory, the
// letter endpoint, the storyboards...): how to set it and how to undo that.
struct InstallStep {
    std::string name;
    std::function<void()> install;
    std::function<void()> undo;
};

struct InstallationParts {
    RunLoop* mainLoop = nullptr;  // required; outlives the installation
    std::shared_ptr<Animator> animator;
    Services services;
    AppAttestProviderMaker appAttestProviderMaker;
    std::shared_ptr<AppCheckProviderFactory> appCheckProviderFactory;
    // Unset: the in-memory pasteboard, emptied.
    std::optional<UIPasteboard::Backend> pasteboard;
    std::optional<CGRect> screenBounds;
    // Installed in this order after the platform's own settings.
    std::vector<InstallStep> steps;
};

class Installation {
  public:
    // Refuses while another installation exists, or without a main loop.
    [[nodiscard]] static std::expected<std::unique_ptr<Installation>, Error> create(
        InstallationParts parts);
    ~Installation();
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    static bool active();

  private:
    explicit Installation(InstallationParts parts);
    InstallationParts parts_;
    std::optional<CGRect> previousScreenBounds_;
};

}  // namespace platform
