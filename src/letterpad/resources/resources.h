#pragma once

#include <letterpad/platform/installation.h>

namespace resources {

// Registers every storyboard and nib in the main bundle. Idempotent.
void registerAll();
// The same as a step of the platform installation; undone, the bundle is empty.
platform::InstallStep registrationStep();

// Each folder's own part.
void registerComposerResources();
void registerOnboardingResources();

}  // namespace resources
