/*
 * Resource registration, which here consists of the composer resources call alone.
 */
#include "resources/resources.h"

namespace resources {

void registerAll() {
    registerComposerResources();
}

}  // namespace resources
