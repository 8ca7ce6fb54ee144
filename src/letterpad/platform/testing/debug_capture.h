#pragma once

#include <letterpad/base/testing/debug_capture.h>
#include <letterpad/platform/debug_log.h>

namespace platform::testing {

// Captures the app's debug lines for the lifetime of the object.
using DebugCapture = letterpad::testing::BasicDebugCapture<&platform::setDebugSink>;

}  // namespace platform::testing
