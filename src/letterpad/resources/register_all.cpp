#include <letterpad/resources/resources.h>

namespace resources {

void registerAll() {
    registerComposerResources();
    registerOnboardingResources();
}

}  // namespace resources
