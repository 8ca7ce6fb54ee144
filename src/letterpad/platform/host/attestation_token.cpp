/*
 * Mints and checks short-lived tokens of the form base64url(JSON payload) "."
 * base64url(HMAC-SHA256 over that encoded payload), without padding. mint writes iat, exp and a
 * random hex nonce into the payload and signs the encoded text. verify checks the key, the token's
 * shape and the MAC in constant time before it parses anything, and only then checks the times.
 * expiryOf reads exp without any key, and readKeyFile loads a key from disk with size limits.
 */
#include <letterpad/platform/host/attestation_token.h>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

namespace platform::attestation {
namespace {

// This is the base64url alphabet, with '-' and '_' where plain base64 has '+' and '/'; the index
// of a character is its 6-bit value.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kMacBytes = 32;
constexpr std::size_t kNonceBytes = 16;
// A key file larger than this is not a key someone meant to give us.
constexpr std::size_t kMaximumKeyFileBytes = 64 * 1024;

using Mac = std::array<unsigned char, kMacBytes>;

std::expected<void, std::string> checkKey(std::string_view key) {
    if (key.empty()) {
        return std::unexpected("the attestation key is empty");
    }
    if (key.size() < kMinimumKeyBytes) {
        return std::unexpected("the attestation key is shorter than 16 bytes");
    }
    return {};
}

// A failed HMAC call, or a MAC of any length other than 32 bytes, gives nullopt rather than a
// partial array.
std::optional<Mac> hmacSha256(std::string_view key, std::string_view data) {
    Mac mac{};
    unsigned int length = 0;
    const auto* result =
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac.data(), &length);
    if (result == nullptr || length != kMacBytes) {
        return std::nullopt;
    }
    return mac;
}

std::int64_t secondsSinceEpoch(TimePoint t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Each byte becomes two lowercase digits, high nibble first, so the 16-byte nonce becomes 32
// characters.
std::string hex(const unsigned char* bytes, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

// Whole seconds in a sane range, or nothing.
std::optional<std::int64_t> secondsMember(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) {
        return std::nullopt;
    }
    // The limit is 2^40 seconds; negative values, floats, and values above the limit are all
    // rejected.
    constexpr std::int64_t kLimit = std::int64_t{1} << 40;
    // The JSON library holds non-negative integers as unsigned, so this branch is needed to read
    // large positive values without a signed cast.
    if (it->is_number_unsigned()) {
        auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(kLimit)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    auto value = it->get<std::int64_t>();
    if (value < 0 || value > kLimit) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string base64UrlEncode(std::string_view bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
        out.push_back(kAlphabet[v & 63]);
    }
    // A trailing 1 or 2 bytes give 2 or 3 characters with no '=' padding; for example, "ab" gives
    // v = 0x616200, whose indices 24, 22 and 8 yield "YWI".
    std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        std::uint32_t v = at(i) << 16;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
    } else if (rest == 2) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(kAlphabet[(v >> 6) & 63]);
    }
    return out;
}

std::expected<std::string, std::string> base64UrlDecode(std::string_view text) {
    // A length of 4k+1 leaves one lone character, whose 6 bits cannot complete a byte.
    if (text.size() % 4 == 1) {
        return std::unexpected("invalid base64url length");
    }
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        auto pos = kAlphabet.find(c);
        if (pos == std::string_view::npos) {
            return std::unexpected("invalid base64url character");
        }
        // Only the low bits of buffer are ever read, so the high bits dropping out of the 32-bit
        // value do no harm.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(pos);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    // Leftover bits must be zero, so every text has one decoding and back.
    if ((buffer & ((1u << bits) - 1)) != 0) {
        return std::unexpected("invalid base64url padding bits");
    }
    return out;
}

std::expected<std::string, std::string> mint(std::string_view key, TimePoint now,
                                             std::chrono::seconds lifetime) {
    if (auto ok = checkKey(key); !ok) {
        return std::unexpected(ok.error());
    }
    // The lifetime bounds are enforced at minting, and verify also rejects tokens whose exp minus
    // iat exceeds kMaximumLifetime.
    if (lifetime < std::chrono::seconds(1) || lifetime > kMaximumLifetime) {
        return std::unexpected("the token lifetime must be between 1 second and 1 hour");
    }
    std::array<unsigned char, kNonceBytes> nonce{};
    // The nonce makes two tokens minted in the same second with the same key differ.
    if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
        return std::unexpected("no random nonce could be generated");
    }
    auto iat = secondsSinceEpoch(now);
    nlohmann::json payload = {
        {"iat", iat}, {"exp", iat + lifetime.count()}, {"nonce", hex(nonce.data(), nonce.size())}};
    auto encodedPayload = base64UrlEncode(payload.dump());
    // The MAC covers the encoded payload text, not the JSON, so verify can check it before
    // decoding anything.
    auto mac = hmacSha256(key, encodedPayload);
    if (!mac) {
        return std::unexpected("the token could not be signed");
    }
    return encodedPayload + "." +
           base64UrlEncode(
               std::string_view(reinterpret_cast<const char*>(mac->data()), mac->size()));
}

std::expected<void, std::string> verify(std::string_view key, std::string_view token,
                                        TimePoint now) {
    if (auto ok = checkKey(key); !ok) {
        return std::unexpected(ok.error());
    }
    if (token.empty()) {
        return std::unexpected("the token is empty");
    }
    if (token.size() > kMaximumTokenChars) {
        return std::unexpected("the token is too long");
    }
    auto dot = token.find('.');
    // Exactly one dot is allowed; a second dot makes the token malformed even if the MAC part
    // would decode.
    if (dot == std::string_view::npos || token.find('.', dot + 1) != std::string_view::npos) {
        return std::unexpected("the token is malformed");
    }
    auto encodedPayload = token.substr(0, dot);
    auto givenMac = base64UrlDecode(token.substr(dot + 1));
    if (encodedPayload.empty() || !givenMac || givenMac->size() != kMacBytes) {
        return std::unexpected("the token is malformed");
    }
    auto expectedMac = hmacSha256(key, encodedPayload);
    // CRYPTO_memcmp takes the same time wherever the bytes differ, unlike memcmp.
    if (!expectedMac || CRYPTO_memcmp(expectedMac->data(), givenMac->data(), kMacBytes) != 0) {
        return std::unexpected("the token signature does not match");
    }
    // Only a signed payload is parsed, and still defensively.
    auto payloadText = base64UrlDecode(encodedPayload);
    if (!payloadText) {
        return std::unexpected("the token payload is malformed");
    }
    auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) {
        return std::unexpected("the token payload is malformed");
    }
    auto iat = secondsMember(payload, "iat");
    auto exp = secondsMember(payload, "exp");
    if (!iat || !exp || *exp <= *iat) {
        return std::unexpected("the token payload is malformed");
    }
    if (*exp - *iat > kMaximumLifetime.count()) {
        return std::unexpected("the token lifetime is too long");
    }
    auto current = secondsSinceEpoch(now);
    // kAllowedClockSkew lets a token whose iat is slightly ahead of this machine's clock still
    // pass.
    if (*iat > current + kAllowedClockSkew.count()) {
        return std::unexpected("the token was issued in the future");
    }
    // exp is exclusive: with iat 1000 and exp 1060, the token is accepted at 1059 and expired at
    // 1060.
    if (current >= *exp) {
        return std::unexpected("the token has expired");
    }
    return {};
}

// No MAC or key is checked here, and only the text before the first dot is read, so the result
// says nothing about whether verify would accept the token.
std::expected<TimePoint, std::string> expiryOf(std::string_view token) {
    auto dot = token.find('.');
    if (dot == std::string_view::npos) {
        return std::unexpected("the token is malformed");
    }
    auto payloadText = base64UrlDecode(token.substr(0, dot));
    if (!payloadText) {
        return std::unexpected("the token is malformed");
    }
    auto payload = nlohmann::json::parse(*payloadText, nullptr, false);
    if (payload.is_discarded() || !payload.is_object()) {
        return std::unexpected("the token is malformed");
    }
    auto exp = secondsMember(payload, "exp");
    if (!exp) {
        return std::unexpected("the token is malformed");
    }
    return TimePoint(std::chrono::seconds(*exp));
}

std::expected<std::string, std::string> readKeyFile(const std::filesystem::path& path) {
    const std::string name = path.string();
    if (name.empty()) {
        return std::unexpected("No attestation key file is named.");
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected("The attestation key file " + name +
                               " cannot be read: " + std::strerror(errno) + ".");
    }
    std::string key;
    std::array<char, 4096> chunk{};
    for (;;) {
        ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            // errno is saved before close, which may overwrite it.
            int saved = errno;
            ::close(fd);
            return std::unexpected("The attestation key file " + name +
                                   " cannot be read: " + std::strerror(saved) + ".");
        }
        if (n == 0) {
            break;
        }
        key.append(chunk.data(), static_cast<std::size_t>(n));
        // The size is checked after each chunk, so at most one chunk past the limit is ever read.
        if (key.size() > kMaximumKeyFileBytes) {
            ::close(fd);
            return std::unexpected("The attestation key file " + name + " is too large.");
        }
    }
    ::close(fd);
    // Trailing CR and LF bytes are stripped, so a key file saved with a final newline gives the
    // same key as one without.
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) {
        key.pop_back();
    }
    if (key.empty()) {
        return std::unexpected("The attestation key file " + name + " is empty.");
    }
    if (key.size() < kMinimumKeyBytes) {
        // The short key's bytes are wiped before the string is dropped.
        OPENSSL_cleanse(key.data(), key.size());
        return std::unexpected("The attestation key file " + name + " holds fewer than 16 bytes.");
    }
    return key;
}

}  // namespace platform::attestation
