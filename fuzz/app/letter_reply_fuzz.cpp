// The client's reply handling: any body with any status reaches the JSON
// handler of sendLetterRequest through the HTTP client, and the completion
// runs exactly once with exactly one of a letter and an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <letterpad/composer/send_letter_request.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/testing/test_platform.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const long kStatuses[] = {200, 201, 204, 400, 403, 413, 429, 500, 502, 503};
    const long status = size > 0 ? kStatuses[data[0] % std::size(kStatuses)] : 200;
    const std::string body =
        size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : "";

    platform::testing::TestPlatform p;
    int completions = 0;
    composer::sendLetterRequest(
        "prompt", 750, "token",
        [&](std::optional<std::string> letter, std::optional<platform::Error> error) {
            ++completions;
            if (letter.has_value() == error.has_value()) {
                __builtin_trap();
            }
        });
    p.runUntilIdle();
    if (p.http->pendingCount() != 1) {
        __builtin_trap();
    }
    if (size > 0 && (data[0] & 0x80) != 0 && body.empty()) {
        p.http->replyWithoutBody(status);
    } else {
        p.http->reply(status, body);
    }
    p.runUntilIdle();
    if (completions != 1) {
        __builtin_trap();
    }
    return 0;
}
