/*
 * Keeps the single main-loop pointer; mainLoop() asserts one is installed before dereferencing it.
 */
#include <letterpad/platform/runloop.h>

#include <cassert>

namespace platform {
namespace {
RunLoop* gMainLoop = nullptr;
}

RunLoop& mainLoop() {
    assert(gMainLoop && "no main run loop installed");
    return *gMainLoop;
}

void setMainLoop(RunLoop* loop) {
    gMainLoop = loop;
}

}  // namespace platform
