#pragma once

// Checks a letter request body as the app sends it: a JSON object with
// `input` (string), `max_tokens` (integer 1..4096) and `appCheckToken` (a
// valid, unexpired attestation token). Members may come in any order; other
// members are ignored. An input whose CV or job description is empty or
// has fewer than a handful of words is refused (400) with a text that names
// what is missing: no letter from nothing, whether the built-in writer or a
// model would write it.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace letter_service {

inline constexpr std::size_t kMaximumBodyBytes = 1024 * 1024;
inline constexpr int kMaximumTokens = 4096;

struct LetterRequest {
    std::string input;
    int maxTokens = 0;
};

// An HTTP status (4xx) and the text that goes into the reply's `error`.
// The text never repeats the token.
struct Rejection {
    int status = 400;
    std::string message;

    friend bool operator==(const Rejection&, const Rejection&) = default;
};

std::expected<LetterRequest, Rejection> checkLetterRequest(
    std::string_view body, std::string_view attestationKey,
    std::chrono::system_clock::time_point now);

}  // namespace letter_service
