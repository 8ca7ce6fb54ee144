// The token payload after a valid signature: the input is the payload,
// signed with the fixed key as the provider would, so that verification
// gets past the signature and reads the JSON inside.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <letterpad/platform/host/attestation_token.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace at = platform::attestation;
    static constexpr std::string_view kKey = "fuzz-key-0123456789abcdef";
    const std::string payload = at::base64UrlEncode({reinterpret_cast<const char*>(data), size});
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macSize = 0;
    HMAC(EVP_sha256(), kKey.data(), static_cast<int>(kKey.size()),
         reinterpret_cast<const unsigned char*>(payload.data()), payload.size(), mac, &macSize);
    const std::string token = payload + "." +
                              at::base64UrlEncode({reinterpret_cast<const char*>(mac),
                                                   static_cast<std::size_t>(macSize)});

    const at::TimePoint now{std::chrono::seconds(1'700'000'000)};
    auto verified = at::verify(kKey, token, now);
    auto expiry = at::expiryOf(token);
    // An accepted token has an expiry, and it lies ahead.
    if (verified && (!expiry || *expiry <= now)) {
        __builtin_trap();
    }
    return 0;
}
