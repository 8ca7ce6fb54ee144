#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace composer {

// The Unicode whitespace-and-newline set: general categories Zs, Zl, Zp,
// U+0009 to U+000D and U+0085.
bool isWhitespaceOrNewline(char32_t c);

bool isValidUtf8(std::string_view bytes);

struct Utf8Char {
    char32_t code;
    std::size_t length;  // 1 to 4 bytes
};
// The UTF-8 sequence at `i`; none for a malformed one (overlong, surrogate,
// beyond U+10FFFF or cut short).
std::optional<Utf8Char> decodeUtf8At(std::string_view s, std::size_t i);

// Trims leading and trailing whitespace and newline characters. Bytes that
// are not valid UTF-8 count as other characters.
std::string trimWhitespaceAndNewlines(std::string_view text);
// The same, as a view into `text`.
std::string_view trimmedView(std::string_view text);

}  // namespace composer

namespace composer {

// Words separated by whitespace or newline characters; runs of them
// separate once.
long wordCount(std::string_view text);

}  // namespace composer
