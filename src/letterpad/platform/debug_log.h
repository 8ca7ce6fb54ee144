#pragma once

#include <string_view>

#include <letterpad/base/diagnostics.h>

namespace platform {

// One line of the app's diagnostic text, never shown to the user. Goes to
// standard output unless a sink is installed (tests capture, the headless
// composer redirects to standard error). A channel of its own beside the
// library's, which stays silent unless asked.
void debugLine(std::string_view text);

using DebugSink = letterpad::DebugSink;

// Replaces the sink and returns the previous one; an empty sink restores
// standard output. Both calls are safe from any thread; a sink runs under the
// same lock, so it must not call debugLine itself.
DebugSink setDebugSink(DebugSink sink);

}  // namespace platform
