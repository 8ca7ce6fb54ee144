#pragma once

#include <functional>
#include <string_view>

namespace platform {

// One line of diagnostic text, never shown to the user. Goes to standard
// output unless a sink is installed (tests capture, the headless composer
// redirects to standard error).
void debugLine(std::string_view text);

using DebugSink = std::function<void(std::string_view)>;

// Replaces the sink and returns the previous one; an empty sink restores
// standard output. Both calls are safe from any thread; a sink runs under the
// same lock, so it must not call debugLine itself.
DebugSink setDebugSink(DebugSink sink);

}  // namespace platform
