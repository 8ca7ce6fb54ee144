#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <letterpad/base/error.h>

namespace letterpad::inline v1 {

using DebugSink = std::function<void(std::string_view)>;

// Lines of diagnostic text through one replaceable sink: what the library's
// own lines use (debugLine below), and a program may keep one for its own.
// write and setSink are safe from any thread; the sink runs under the
// channel's lock, so it must not write to the same channel.
class DebugChannel {
  public:
    // `fallback` takes the lines while no sink is installed (empty: none).
    explicit DebugChannel(DebugSink fallback = {}) : fallback_(std::move(fallback)) {}
    DebugChannel(const DebugChannel&) = delete;
    DebugChannel& operator=(const DebugChannel&) = delete;

    void write(std::string_view line);
    // Replaces the sink and returns the previous one; an empty sink hands
    // the lines to the fallback again.
    DebugSink setSink(DebugSink sink);

  private:
    std::mutex mutex_;
    DebugSink sink_;
    DebugSink fallback_;
};

// The library's diagnostic lines: the text of a failure that an operation
// also returns as its error. They go nowhere unless the user installs a sink,
// or sets LETTERPAD_DEBUG in the environment (then to standard error).
void debugLine(std::string_view text);

// Replaces the sink and returns the previous one; an empty sink (nullptr)
// means silence. Both calls are safe from any thread; a sink runs under the
// same lock, so it must not call debugLine itself.
DebugSink setDebugSink(DebugSink sink);

// For the failures that are both written and returned: writes `message` as
// one diagnostic line and gives it back as a library error.
std::unexpected<Error> reportFailure(LibraryErrorCode code, std::string message);

// The same where the diagnostic line has a fixed text of its own (a status
// number, say) and the error says what happened in a sentence.
std::unexpected<Error> reportFailure(LibraryErrorCode code, std::string_view line,
                                     std::string message);

}  // namespace letterpad::inline v1
