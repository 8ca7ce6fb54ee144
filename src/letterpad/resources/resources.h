#pragma once

namespace resources {

// Registers every storyboard and nib in the main bundle. Idempotent.
void registerAll();

// Each folder's own part.
void registerComposerResources();
void registerOnboardingResources();

}  // namespace resources
