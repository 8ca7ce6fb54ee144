/*
 * Registers every folder's storyboards and nibs, and offers that as an install step whose undo
 * empties the main bundle.
 */
#include <letterpad/resources/resources.h>

#include <letterpad/platform/ui/bundle.h>

namespace resources {

void registerAll() {
    registerComposerResources();
    registerOnboardingResources();
}

platform::InstallStep registrationStep() {
    return {"storyboards and nibs", registerAll,
            [] { platform::Bundle::mainBundle().removeAll(); }};
}

}  // namespace resources
