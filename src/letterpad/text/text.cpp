/*
 * UTF-8 helpers built on decodeUtf8At. Validation, trimming and word counting walk the text one
 * sequence at a time and step a single byte where decoding fails, so malformed bytes never stop a
 * walk.
 */
#include <letterpad/text/text.h>

#include <optional>

namespace composer {

std::optional<Utf8Char> decodeUtf8At(std::string_view s, std::size_t i) {
    // The index is not bounds-checked: callers pass i below s.size().
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        return Utf8Char{b0, 1};
    }
    std::size_t len = 0;
    char32_t code = 0;
    char32_t min = 0;
    // The lead byte gives the sequence length and its payload bits. min is the smallest code point
    // that needs this length, so overlong forms fail below; for example, C0 80 decodes to 0 and is
    // refused. Continuation bytes and F8 to FF used as lead bytes fall through to none.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, code = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, code = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, code = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (i + len > s.size()) {
        return std::nullopt;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (b & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return std::nullopt;
    }
    return Utf8Char{code, len};
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680) {
        return true;
    }
    return (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        auto d = decodeUtf8At(bytes, i);
        if (!d) {
            return false;
        }
        i += d->length;
    }
    return true;
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return std::string(trimmedView(text));
}

std::string_view trimmedView(std::string_view text) {
    // begin starts past the end and end starts at 0, so text made only of whitespace yields an
    // empty view.
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto d = decodeUtf8At(text, i);
        // An undecodable byte counts as a one-byte non-whitespace character and is kept.
        std::size_t len = d ? d->length : 1;
        if (!d || !isWhitespaceOrNewline(d->code)) {
            begin = std::min(begin, i);
            end = i + len;
        }
        i += len;
    }
    return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace composer

namespace composer {

long wordCount(std::string_view text) {
    long words = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size();) {
        auto d = decodeUtf8At(text, i);
        // Invalid bytes count as word characters; "a  b" counts 2, because the run of two spaces
        // separates once.
        bool separator = d && isWhitespaceOrNewline(d->code);
        if (!separator && !inWord) {
            ++words;
        }
        inWord = !separator;
        i += d ? d->length : 1;
    }
    return words;
}

}  // namespace composer
