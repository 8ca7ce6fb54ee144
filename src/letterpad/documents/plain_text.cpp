// Plain text and the clean-up every format shares.

#include <optional>

#include <letterpad/documents/formats.h>
#include <letterpad/text/text.h>

namespace documents {
namespace {

// Appended in place of each byte that does not start valid UTF-8, each unpaired UTF-16 surrogate
// and a trailing odd UTF-16 byte.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by range; e.g. 0xE9 gives 0xC0 | (0xE9 >>
// 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9. It does not check for surrogates or values above
// 0x10FFFF, so callers must pass neither; fromUtf16 replaces unpaired surrogates before it gets
// here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of a well-formed UTF-8 sequence at `i` (1 to 4), or 0.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto decoded = composer::decodeUtf8At(s, i);
    return decoded ? decoded->length : 0;
}

// The control bytes a text file may hold; plainText counts every other byte below 0x20, and 0x7F,
// as suspicious and drops it.
bool isTextControl(unsigned char b) {
    return b == '\t' || b == '\n' || b == '\r' || b == '\f' || b == '\v';
}

// Decodes UTF-16 whose BOM is already removed, two bytes at a time. A high surrogate followed by a
// low one becomes one code point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
// An unpaired surrogate becomes U+FFFD and zero units are dropped. The i + 3 test makes sure the
// whole low unit is present before it is read.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8) | b : (b << 8) | a;
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            out += kReplacement;
        } else if (c != 0) {
            appendUtf8(out, c);
        }
    }
    // A final odd byte cannot form a unit, so it is marked rather than silently lost.
    if (bytes.size() % 2 != 0) {
        out += kReplacement;
    }
    return out;
}

// True for a letter that goes on a word in lower case: ASCII a-z and the
// lower-case letters of Latin-1 and Latin Extended-A.
bool startsLowerCase(std::string_view s) {
    if (s.empty()) {
        return false;
    }
    const auto decoded = composer::decodeUtf8At(s, 0);
    if (!decoded) {
        return false;
    }
    const char32_t c = decoded->code;
    // 0xDF to 0xFF, except the division sign 0xF7, is the Latin-1 lower-case block; in 0x100 to
    // 0x17F every odd code point is taken as lower case. Text that does not decode counts as not
    // lower case, so a hard hyphen in front of it is kept.
    return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
           (c >= 0x100 && c <= 0x17F && c % 2 == 1);
}

bool isLetterByte(unsigned char b) {
    // Every byte from 0x80 up counts, so any non-ASCII character counts as a letter, judged by
    // whichever of its bytes is tested.
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b >= 0x80;
}

// Uses the same rule as cleaned. tidyText calls this first, so only lines that need cleaning are
// copied.
bool isClean(std::string_view line) {
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        const std::size_t len = sequenceLength(line, i);
        if (len == 0 || (b < 0x20 && b != '\t') || b == 0x7F) {
            return false;
        }
        i += len;
    }
    return true;
}

// Invalid UTF-8 replaced, control characters other than tabs dropped.
std::string cleaned(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const auto b = static_cast<unsigned char>(line[i]);
        const std::size_t len = sequenceLength(line, i);
        if (len == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (!((b < 0x20 && b != '\t') || b == 0x7F)) {
            out.append(line.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace

// A UTF-16 BOM sends the bytes to fromUtf16 with no binary check; a UTF-8 BOM is dropped and the
// rest is checked. Any NUL byte refuses the file at once. Otherwise the file is refused when
// invalid bytes plus stray controls make up more than 30% of the bytes after the BOM: 1000 bytes
// with 301 of them is refused, and with 300 it is kept.
std::expected<std::string, Refusal> plainText(std::string_view bytes) {
    if (bytes.starts_with("\xFF\xFE")) {
        return fromUtf16(bytes.substr(2), false);
    }
    if (bytes.starts_with("\xFE\xFF")) {
        return fromUtf16(bytes.substr(2), true);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    // Text files hold no NUL bytes and few stray ones; images, archives and
    // programs are mostly control and invalid bytes.
    std::size_t suspicious = 0;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == 0) {
            return std::unexpected(Refusal::Unsupported);
        }
        const std::size_t len = sequenceLength(bytes, i);
        if (len == 0) {
            ++suspicious;
            out += kReplacement;
            ++i;
            continue;
        }
        if (len == 1 && ((b < 0x20 && !isTextControl(b)) || b == 0x7F)) {
            ++suspicious;
        } else {
            out.append(bytes.substr(i, len));
        }
        i += len;
    }
    if (suspicious * 10 > bytes.size() * 3) {
        return std::unexpected(Refusal::Unsupported);
    }
    return out;
}

// Rejoins words broken across lines. Trailing spaces and CRs before the hyphen are ignored, the
// hyphen is removed and the next line's leading spaces and tabs are skipped, so "exam-" followed
// by "  ple" gives "example". A soft hyphen joins before any letter byte; a hard one joins only
// before lower case, so "Jean-" followed by "Paul" is left as it is. Lines that are not joined are
// copied unchanged, trailing spaces included.
std::string joinHyphenatedLines(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.remove_suffix(1);
        }
        std::size_t next = end + 1;
        if (!last) {
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                ++next;
            }
        }
        const std::string_view rest = last ? std::string_view{} : text.substr(next);
        std::size_t hyphen = 0;
        bool soft = false;
        if (line.ends_with("\xC2\xAD")) {  // soft hyphen
            hyphen = 2, soft = true;
        } else if (line.ends_with("\xE2\x80\x90")) {  // U+2010 hyphen
            hyphen = 3;
        } else if (line.ends_with('-')) {
            hyphen = 1;
        }
        // A hyphen alone on its line, or after a digit or punctuation, never joins.
        const bool wordBefore =
            hyphen != 0 && line.size() > hyphen &&
            isLetterByte(static_cast<unsigned char>(line[line.size() - hyphen - 1]));
        const bool join =
            !last && wordBefore &&
            (soft ? !rest.empty() && isLetterByte(static_cast<unsigned char>(rest.front()))
                  : startsLowerCase(rest));
        if (join) {
            line.remove_suffix(hyphen);
            out.append(line);
            start = next;
            continue;
        }
        out.append(text.substr(start, end - start));
        if (!last) {
            out += '\n';
        }
        start = end + 1;
    }
    return out;
}

// Splits lines at LF, CR, CRLF and form feed. Each line is cleaned and loses its trailing spaces,
// tabs and vertical tabs, and every kept line ends with one LF. Blank lines before the first text
// and after the last are dropped, and each run of blank lines in between becomes one, so
// "a\r\n\r\n\r\nb  " gives "a\n\nb\n". Empty input gives an empty string.
std::string tidyText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    std::size_t blankLines = 0;
    bool anyLine = false;
    std::size_t i = 0;
    // The loop runs while i <= size so that the piece after the last line end, even an empty one,
    // is still examined; the break below ends the loop.
    while (i <= text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end] != '\f') {
            ++end;
        }
        std::string_view line = text.substr(i, end - i);
        std::string clean;
        if (!isClean(line)) {
            clean = cleaned(line);
            line = clean;
        }
        while (!line.empty() &&
               (line.back() == ' ' || line.back() == '\t' || line.back() == '\v')) {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            ++blankLines;
        } else {
            if (anyLine && blankLines > 0) {
                out += '\n';
            }
            out.append(line);
            out += '\n';
            anyLine = true;
            blankLines = 0;
        }
        if (end >= text.size()) {
            break;
        }
        // "\r\n" is one line end.
        i = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
    return out;
}

}  // namespace documents
