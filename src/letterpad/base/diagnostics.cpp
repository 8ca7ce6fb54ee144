#include <letterpad/base/diagnostics.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace letterpad::inline v1 {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

DebugSink& currentSink() {
    static DebugSink sink;
    return sink;
}

bool debugToStandardError() {
    static const bool on = [] {
        const char* value = std::getenv("LETTERPAD_DEBUG");
        return value != nullptr && *value != '\0' && std::string_view(value) != "0";
    }();
    return on;
}

}  // namespace

void debugLine(std::string_view text) {
    std::lock_guard lock(sinkMutex());
    if (auto& sink = currentSink()) {
        sink(text);
        return;
    }
    if (!debugToStandardError()) {
        return;
    }
    std::string line = "letterpad: ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

DebugSink setDebugSink(DebugSink sink) {
    std::lock_guard lock(sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

std::unexpected<Error> reportFailure(LibraryErrorCode code, std::string message) {
    debugLine(message);
    return std::unexpected(libraryError(code, std::move(message)));
}

std::unexpected<Error> reportFailure(LibraryErrorCode code, std::string_view line,
                                     std::string message) {
    debugLine(line);
    return std::unexpected(libraryError(code, std::move(message)));
}

}  // namespace letterpad::inline v1
