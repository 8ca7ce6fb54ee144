/*
 * Runs any bytes through the request check with a fixed key and clock, trapping if an accepted
 * request's token budget falls outside 1 to 4096, then requires the letter writer to return
 * non-empty text.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "letter_writer.h"
#include "request_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::chrono::system_clock::time_point now{std::chrono::seconds(1'700'000'000)};
    auto request = letter_service::checkLetterRequest(text, "fuzz-key-0123456789abcdef", now);
    if (request && (request->maxTokens < 1 || request->maxTokens > 4096)) {
        __builtin_trap();
    }
    // The writer takes any prompt, with any budget.
    auto letter = letter_service::writeLetter(text, static_cast<int>(size % 5000));
    if (letter.empty()) {
        __builtin_trap();
    }
    return 0;
}
