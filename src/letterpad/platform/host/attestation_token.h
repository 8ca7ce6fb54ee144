#pragma once

// Short-lived attestation tokens shared by the app's provider and the
// reference letter service. A token is
//   base64url(payload) "." base64url(HMAC-SHA-256(key, base64url(payload)))
// where the payload is compact JSON {"iat":S,"exp":S,"nonce":"hex"} with
// times in whole seconds since the Unix epoch. Neither the key nor a token is
// ever written to a log by this code.
//
// Limits: keys shorter than `kMinimumKeyBytes` are refused; a token longer
// than `kMaximumTokenChars` or living longer than `kMaximumLifetime` is
// rejected before anything else is looked at.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::attestation {

using TimePoint = std::chrono::system_clock::time_point;

inline constexpr std::size_t kMinimumKeyBytes = 16;
inline constexpr std::size_t kMaximumTokenChars = 512;
inline constexpr std::chrono::seconds kDefaultLifetime{300};
inline constexpr std::chrono::seconds kMaximumLifetime{3600};
// Clocks of the app and the service may disagree a little.
inline constexpr std::chrono::seconds kAllowedClockSkew{60};

// A signed token valid from `now` for `lifetime` (1 s to kMaximumLifetime).
// Fails only for an unusable key or lifetime, or when no random nonce can be had.
std::expected<std::string, std::string> mint(std::string_view key, TimePoint now,
                                             std::chrono::seconds lifetime = kDefaultLifetime);

// Succeeds when `token` was minted with `key`, is not expired at `now` and was
// not issued in the future. Any malformed input yields a reason, never a crash.
std::expected<void, std::string> verify(std::string_view key, std::string_view token,
                                        TimePoint now);

// The expiry recorded in a token, without checking its signature (for the
// holder of a token it just minted).
std::expected<TimePoint, std::string> expiryOf(std::string_view token);

// Reads a key file: its bytes with trailing CR/LF removed, so a key written
// by a text editor or `echo` is the same key as without the line feed. The
// reason names the file but never its contents.
std::expected<std::string, std::string> readKeyFile(const std::filesystem::path& path);

// base64url without padding; decoding rejects padding and foreign characters.
std::string base64UrlEncode(std::string_view bytes);
std::expected<std::string, std::string> base64UrlDecode(std::string_view text);

}  // namespace platform::attestation
