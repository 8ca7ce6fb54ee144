/*
 * Feeds any bytes as a token to verification and expiry reading with a fixed key and clock, and
 * requires base64url decoding to accept only canonical text: re-encoding must give the input back.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <letterpad/platform/host/attestation_token.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace at = platform::attestation;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const at::TimePoint now{std::chrono::seconds(1'700'000'000)};
    (void)at::verify("fuzz-key-0123456789abcdef", text, now);
    (void)at::expiryOf(text);
    if (auto decoded = at::base64UrlDecode(text)) {
        // Every accepted text is the one encoding of what it decodes to.
        if (at::base64UrlEncode(*decoded) != text) {
            __builtin_trap();
        }
    }
    return 0;
}
