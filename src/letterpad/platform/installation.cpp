/*
 * Installs every process-wide setting from one InstallationParts and restores them when the
 * Installation is destroyed. One static pointer records the live installation: create refuses
 * while it is set, the constructor sets it first, and the destructor clears it last. The
 * constructor applies the platform's settings and then the steps in order; the destructor runs the
 * steps' undo in reverse and then takes the platform's settings apart. services() aborts the
 * process when no installation is live.
 */
#include <letterpad/platform/installation.h>

#include <cstdio>
#include <cstdlib>
#include <ranges>
#include <utility>

#include <letterpad/platform/runloop.h>
#include <letterpad/platform/ui/view.h>

namespace platform {

namespace {

// Returned by reference, so the same slot is both read and assigned; null means nothing is
// installed.
Installation*& current() {
    static Installation* installation = nullptr;
    return installation;
}

// Holds the services of the live installation; reset to a default Services when it ends.
Services& installedServices() {
    static Services instance;
    return instance;
}

Error installationError(long code, std::string message) {
    return Error{"letterpad.installation", code, std::move(message), {}};
}

}  // namespace

const Services& services() {
    if (!current()) {
        // A service used outside an installation is a wiring fault of the
        // program, not a run-time case.
        std::fputs("platform::services() used with no platform installed\n", stderr);
        std::abort();
    }
    return installedServices();
}

std::expected<std::unique_ptr<Installation>, Error> Installation::create(InstallationParts parts) {
    // Both checks run before construction, so a refused create changes no global setting.
    if (current()) {
        return std::unexpected(installationError(1, "the platform is already installed"));
    }
    if (!parts.mainLoop) {
        return std::unexpected(installationError(2, "an installation needs a main loop"));
    }
    return std::unique_ptr<Installation>(new Installation(std::move(parts)));
}

Installation::Installation(InstallationParts parts) : parts_(std::move(parts)) {
    current() = this;
    setMainLoop(parts_.mainLoop);
    setAnimator(parts_.animator);
    installedServices() = parts_.services;
    setAppAttestProviderMaker(parts_.appAttestProviderMaker);
    AppCheck::shared().reset();
    AppCheck::setProviderFactory(parts_.appCheckProviderFactory);
    auto& pasteboard = UIPasteboard::generalPasteboard();
    pasteboard.clear();
    // An unset backend in the parts becomes a default one, and the pasteboard was emptied first.
    pasteboard.setBackend(parts_.pasteboard.value_or(UIPasteboard::Backend{}));
    if (parts_.screenBounds) {
        // The old bounds are saved only when overridden, so the destructor restores them only
        // then.
        previousScreenBounds_ = UIScreen::mainScreen().bounds();
        UIScreen::mainScreen().setBounds(*parts_.screenBounds);
    }
    for (const auto& step : parts_.steps) {
        // A step without an install function is skipped, but its undo still runs at teardown.
        if (step.install) {
            step.install();
        }
    }
}

Installation::~Installation() {
    // App objects may hold the loop, the animator and the services: they go
    // first, while everything they may reach still exists.
    UIApplication::shared().disconnectAll();
    UIApplication::shared().setChangeObserver(nullptr);
    // Steps are undone last to first, before the platform settings they were installed after.
    for (const auto& step : parts_.steps | std::views::reverse) {
        if (step.undo) {
            step.undo();
        }
    }
    if (previousScreenBounds_) {
        UIScreen::mainScreen().setBounds(*previousScreenBounds_);
    }
    auto& pasteboard = UIPasteboard::generalPasteboard();
    pasteboard.setBackend({});
    pasteboard.clear();
    AppCheck::setProviderFactory(nullptr);
    AppCheck::shared().reset();
    setAppAttestProviderMaker(nullptr);
    // The transport stops while the main loop still exists.
    installedServices() = Services{};
    setAnimator(nullptr);
    setMainLoop(nullptr);
    // Cleared last, so undo steps and the teardown above can still call services() without
    // aborting.
    current() = nullptr;
}

bool Installation::active() {
    return current() != nullptr;
}

}  // namespace platform
