/*
 * Tests the attestation token module: minting and verifying HMAC-SHA256-signed tokens made of a
 * base64url payload, a dot and a base64url signature, plus the base64url codec and reading a key
 * from a file. Verification runs against the fixed clock kNow so that expiry and skew limits are
 * exact. Table-driven cases loop over local structs, compare each rejection to its exact error
 * string and name the case in the failure output. The key-file tests use TlsFixture only for its
 * temporary directory and file writer.
 */
#include <letterpad/platform/host/attestation_token.h>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include "support/tls_fixture.h"

namespace {

namespace at = platform::attestation;
using std::chrono::seconds;

// This key is at least 16 bytes, the minimum that mint and verify accept according to the cases
// below.
const std::string kKey = "development-key-0123456789abcdef";
const at::TimePoint kNow{seconds(1'700'000'000)};

// A token over any payload text, signed correctly, to reach the checks that
// come after the signature.
std::string signedToken(const std::string& key, const std::string& payload) {
    // The MAC is taken over the encoded payload text rather than the raw payload, which matches
    // what verify checks; 32 bytes is the SHA-256 output size.
    auto encoded = at::base64UrlEncode(payload);
    unsigned char mac[32];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size(), mac, &length);
    return encoded + "." + at::base64UrlEncode(std::string(reinterpret_cast<char*>(mac), length));
}

// value_or("") turns a failed mint into a recorded failure and an empty token, which verify then
// reports as empty instead of the test crashing.
std::string mintedAt(at::TimePoint when) {
    auto token = at::mint(kKey, when);
    EXPECT_TRUE(token.has_value());
    return token.value_or("");
}

TEST(AttestationToken, FreshTokenVerifiesUntilItsExpiry) {
    auto token = mintedAt(kNow);
    EXPECT_TRUE(at::verify(kKey, token, kNow).has_value());
    EXPECT_TRUE(at::verify(kKey, token, kNow + seconds(299)).has_value());
    // The default lifetime is 300 s: the token is valid at 299 and expired at exactly 300, so the
    // expiry instant itself is excluded.
    EXPECT_EQ(at::verify(kKey, token, kNow + seconds(300)).error(), "the token has expired");
    EXPECT_EQ(at::expiryOf(token).value(), kNow + seconds(300));
}

TEST(AttestationToken, EveryTokenCarriesItsOwnNonce) {
    // Two tokens minted at the same instant differ, so the payload carries something besides the
    // times.
    EXPECT_NE(mintedAt(kNow), mintedAt(kNow));
}

TEST(AttestationToken, RejectsEveryBadTokenWithItsReason) {
    auto good = mintedAt(kNow);
    auto dot = good.find('.');
    std::string flippedMac = good;
    // Changes the character five places after the dot, inside the signature, to B if it was A and
    // otherwise to A, so it always differs.
    flippedMac[dot + 5] = flippedMac[dot + 5] == 'A' ? 'B' : 'A';
    // A payload that claims a later expiry, keeping the old signature.
    std::string longerLife =
        at::base64UrlEncode(R"({"exp":1700009999,"iat":1700000000,"nonce":"00"})") +
        good.substr(dot);

    struct Case {
        const char* name;
        std::string key;
        std::string token;
        at::TimePoint now;
        std::string reason;
    };
    // Length is checked before structure: the 602-character token has one dot, yet it is reported
    // as too long. A truncated signature is malformed rather than a mismatch. Issue times up to 60
    // s ahead are allowed and 61 s is not. A 3601 s lifetime exceeds the hour.
    const std::vector<Case> cases = {
        {"expired", kKey, good, kNow + seconds(301), "the token has expired"},
        {"wrong key", "another-key-0123456789abcdef", good, kNow,
         "the token signature does not match"},
        {"tampered payload", kKey, longerLife, kNow, "the token signature does not match"},
        {"tampered signature", kKey, flippedMac, kNow, "the token signature does not match"},
        {"truncated signature", kKey, good.substr(0, good.size() - 4), kNow,
         "the token is malformed"},
        {"empty", kKey, "", kNow, "the token is empty"},
        {"no dot", kKey, "abcdef", kNow, "the token is malformed"},
        {"two dots", kKey, good + ".x", kNow, "the token is malformed"},
        {"empty payload", kKey, good.substr(dot), kNow, "the token is malformed"},
        {"garbage", kKey, "%%%.%%%", kNow, "the token is malformed"},
        {"binary", kKey, std::string("\0\xff.\x01", 4), kNow, "the token is malformed"},
        {"too long", kKey, std::string(600, 'a') + ".b", kNow, "the token is too long"},
        {"issued in the future", kKey, mintedAt(kNow + seconds(61)), kNow,
         "the token was issued in the future"},
        {"small clock skew", kKey, mintedAt(kNow + seconds(60)), kNow, ""},
        {"payload not JSON", kKey, signedToken(kKey, "not json"), kNow,
         "the token payload is malformed"},
        {"payload an array", kKey, signedToken(kKey, "[1,2]"), kNow,
         "the token payload is malformed"},
        {"times as text", kKey, signedToken(kKey, R"({"iat":"1700000000","exp":"1700000300"})"),
         kNow, "the token payload is malformed"},
        {"times with fractions", kKey,
         signedToken(kKey, R"({"iat":1700000000.5,"exp":1700000300})"), kNow,
         "the token payload is malformed"},
        {"negative time", kKey, signedToken(kKey, R"({"iat":-5,"exp":1700000300})"), kNow,
         "the token payload is malformed"},
        {"expiry before issue", kKey, signedToken(kKey, R"({"iat":1700000000,"exp":1699999999})"),
         kNow, "the token payload is malformed"},
        {"missing expiry", kKey, signedToken(kKey, R"({"iat":1700000000})"), kNow,
         "the token payload is malformed"},
        {"lifetime over an hour", kKey, signedToken(kKey, R"({"iat":1700000000,"exp":1700003601})"),
         kNow, "the token lifetime is too long"},
        {"empty key", "", good, kNow, "the attestation key is empty"},
        {"short key", "0123456789abcde", good, kNow,
         "the attestation key is shorter than 16 bytes"},
    };
    for (const auto& c : cases) {
        auto result = at::verify(c.key, c.token, c.now);
        // An empty reason marks a case that must verify.
        if (c.reason.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error(), c.reason) << c.name;
        }
    }
}

// The lifetime must fall within 1 s to 1 h, and key checks use the same messages as verify.
TEST(AttestationToken, MintRefusesUnusableKeysAndLifetimes) {
    struct Case {
        const char* name;
        std::string key;
        seconds lifetime;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"empty key", "", seconds(300), "the attestation key is empty"},
        {"short key", "short", seconds(300), "the attestation key is shorter than 16 bytes"},
        {"zero lifetime", kKey, seconds(0),
         "the token lifetime must be between 1 second and 1 hour"},
        {"two hours", kKey, seconds(7200),
         "the token lifetime must be between 1 second and 1 hour"},
    };
    for (const auto& c : cases) {
        auto token = at::mint(c.key, kNow, c.lifetime);
        ASSERT_FALSE(token.has_value()) << c.name;
        EXPECT_EQ(token.error(), c.reason) << c.name;
    }
}

TEST(Base64Url, RoundTripsEveryByteAndLength) {
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    for (std::size_t length = 0; length <= all.size(); ++length) {
        auto text = all.substr(0, length);
        auto encoded = at::base64UrlEncode(text);
        // The output never contains +, / or =, so it uses the URL-safe alphabet without padding.
        EXPECT_EQ(encoded.find_first_of("+/="), std::string::npos);
        EXPECT_EQ(at::base64UrlDecode(encoded).value(), text) << length;
    }
    // These two bytes encode into the alphabet's last two characters, so the output shows - and _
    // in place of + and /.
    EXPECT_EQ(at::base64UrlEncode("\xfb\xff"), "-_8");
}

TEST(Base64Url, RejectsForeignCharactersPaddingAndLooseBits) {
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    };
    // Five characters leave one over, which cannot hold a whole byte. Two characters hold 12 bits
    // for one byte, so the 4 bits past it must be zero, and "QR" leaves some of them set.
    const std::vector<Case> cases = {
        {"padding", "QQ==", "invalid base64url character"},
        {"standard alphabet", "a+b/", "invalid base64url character"},
        {"one char left over", "QUFBQ", "invalid base64url length"},
        {"non-zero loose bits", "QR", "invalid base64url padding bits"},
    };
    for (const auto& c : cases) {
        auto decoded = at::base64UrlDecode(c.text);
        ASSERT_FALSE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded.error(), c.reason) << c.name;
    }
}

TEST(AttestationKeyFile, ReadsKeyWithoutTrailingLineBreaks) {
    network_testing::TlsFixture dir;
    auto plain = dir.writeFile("plain.key", kKey);
    // Trailing CR and LF characters are stripped before the key is returned.
    auto withNewline = dir.writeFile("newline.key", kKey + "\r\n\n");
    EXPECT_EQ(at::readKeyFile(plain).value(), kKey);
    EXPECT_EQ(at::readKeyFile(withNewline).value(), kKey);
}

// Each message names the path and the problem but never the file's contents.
TEST(AttestationKeyFile, SaysWhatIsWrongWithoutShowingTheKey) {
    network_testing::TlsFixture dir;
    const auto d = dir.directory().string();
    // A file holding only a newline counts as empty once trailing line breaks are stripped.
    auto empty = dir.writeFile("empty.key", "\n");
    auto shortKey = dir.writeFile("short.key", "sekrit7");
    auto huge = dir.writeFile("huge.key", std::string(70 * 1024, 'k'));
    struct Case {
        const char* name;
        std::filesystem::path path;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no path", "", "No attestation key file is named."},
        {"missing", dir.directory() / "absent.key",
         "The attestation key file " + d +
             "/absent.key cannot be read: No such file or directory."},
        {"directory", dir.directory(),
         "The attestation key file " + d + " cannot be read: Is a directory."},
        {"empty", empty, "The attestation key file " + d + "/empty.key is empty."},
        {"short", shortKey,
         "The attestation key file " + d + "/short.key holds fewer than 16 bytes."},
        {"huge", huge, "The attestation key file " + d + "/huge.key is too large."},
    };
    for (const auto& c : cases) {
        auto key = at::readKeyFile(c.path);
        ASSERT_FALSE(key.has_value()) << c.name;
        EXPECT_EQ(key.error(), c.reason) << c.name;
    }
}

}  // namespace
