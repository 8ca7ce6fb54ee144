/*
 * Sends the app's diagnostic lines through one channel created on first use. Its default sink
 * appends a newline, writes the line to standard output and flushes, so each line appears at once.
 */
#include <letterpad/platform/debug_log.h>

#include <cstdio>
#include <string>
#include <utility>

namespace platform {
namespace {

letterpad::DebugChannel& appChannel() {
    static letterpad::DebugChannel channel([](std::string_view text) {
        std::string line(text);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    });
    return channel;
}

}  // namespace

void debugLine(std::string_view text) {
    appChannel().write(text);
}

DebugSink setDebugSink(DebugSink sink) {
    return appChannel().setSink(std::move(sink));
}

}  // namespace platform
