/*
 * Assembles the Linux host installation: host services from the data directory and CA file, an App
 * Attest provider factory keyed from the environment, and a list of steps installing the letter
 * endpoint, SQLite store, reachability, resources and scene manifest.
 */
#include <letterpad/app/host_installation.h>

#include <letterpad/composer/send_letter_request.h>
#include <letterpad/platform/host/hmac_attestation_provider.h>
#include <letterpad/platform/host/reachability_linux.h>
#include <letterpad/platform/host/sqlite_store.h>
#include <letterpad/resources/resources.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/reachability.h>
#include <letterpad/shell/scene_delegate.h>

namespace app {

HostInstallation hostInstallation(const HostInstallationOptions& options) {
    HostInstallation result;
    // The host services are built first because parts.services is taken from them on the next
    // lines.
    result.host = platform::host::hostServices({options.dataDirectory, options.caFile});
    auto& parts = result.parts;
    parts.services = result.host.services;
    // The scene installs the App Attest provider factory; on Linux its
    // providers sign with the key named by LETTERPAD_ATTESTATION_KEY_FILE.
    parts.appAttestProviderMaker = [](const platform::BackendApp&) {
        // Each call builds a new provider from the environment; the BackendApp argument is not
        // used.
        return platform::HmacAttestationProvider::fromEnvironment();
    };
    parts.steps = {
        composer::letterEndpointStep(options.endpoint),
        shell::AppDelegate::storeFactoryStep(
            platform::host::sqliteStoreFactory(options.dataDirectory)),
        shell::Reachability::systemStep(
            std::make_shared<platform::host::NetworkReachabilityLinux>()),
        resources::registrationStep(),
        shell::sceneManifestStep(),
    };
    return result;
}

}  // namespace app
