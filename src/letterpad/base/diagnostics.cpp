/*
 * Routes the library's diagnostic lines through one process-wide DebugChannel, whose fallback
 * writes to standard error only when LETTERPAD_DEBUG is set. It also builds the errors that
 * reportFailure both logs and returns. A sink installed with setDebugSink takes the place of that
 * fallback, and installing an empty sink hands the lines back to it.
 */
#include <letterpad/base/diagnostics.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace letterpad::inline v1 {

void DebugChannel::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    // An installed sink takes precedence over the fallback; with both empty the line is dropped.
    if (sink_) {
        sink_(line);
    } else if (fallback_) {
        fallback_(line);
    }
}

DebugSink DebugChannel::setSink(DebugSink sink) {
    std::lock_guard lock(mutex_);
    return std::exchange(sink_, std::move(sink));
}

namespace {

// Without a sink the library is silent, unless LETTERPAD_DEBUG asks for its
// lines on standard error.
DebugChannel& libraryChannel() {
    static DebugChannel channel([](std::string_view text) {
        // The variable is read once, on the first line written, so changing it later has no
        // effect; an empty value or "0" leaves output off.
        static const bool on = [] {
            const char* value = std::getenv("LETTERPAD_DEBUG");
            return value != nullptr && *value != '\0' && std::string_view(value) != "0";
        }();
        if (!on) {
            return;
        }
        std::string line = "letterpad: ";
        line += text;
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stderr);
    });
    return channel;
}

}  // namespace

void debugLine(std::string_view text) {
    libraryChannel().write(text);
}

DebugSink setDebugSink(DebugSink sink) {
    return libraryChannel().setSink(std::move(sink));
}

std::unexpected<Error> reportFailure(LibraryErrorCode code, std::string message) {
    debugLine(message);
    return std::unexpected(libraryError(code, std::move(message)));
}

std::unexpected<Error> reportFailure(LibraryErrorCode code, std::string_view line,
                                     std::string message) {
    // This overload logs `line` but returns `message`, so the logged text and the error's
    // description differ.
    debugLine(line);
    return std::unexpected(libraryError(code, std::move(message)));
}

}  // namespace letterpad::inline v1
