/*
 * Checks composer's text helpers: each table case feeds one input to trimWhitespaceAndNewlines and
 * wordCount, and a separate test checks isValidUtf8. The cases pin three rules. Unicode whitespace
 * both trims and separates words. Whitespace inside the text survives trimming. Invalid bytes and
 * a zero-width space count as word characters.
 */
#include <letterpad/text/text.h>

#include <gtest/gtest.h>

namespace {

// name serves both PrintTo and the gtest instance name. words is the count expected for the
// untrimmed input.
struct TextCase {
    const char* name;
    std::string input;
    std::string trimmed;
    long words;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class TextTable : public ::testing::TestWithParam<TextCase> {};

// Both functions get the raw input, so the two expectations are independent. For example, "  Dear
// Ann,\n\nThanks.  \n" keeps its inner blank line when trimmed and counts 3 words.
TEST_P(TextTable, TrimsAndCountsWithUnicodeWhitespace) {
    const auto& c = GetParam();
    EXPECT_EQ(composer::trimWhitespaceAndNewlines(c.input), c.trimmed);
    EXPECT_EQ(composer::wordCount(c.input), c.words);
}

// The name generator turns the const char* into std::string, the type gtest takes for instance
// names.
INSTANTIATE_TEST_SUITE_P(
    Text, TextTable,
    ::testing::Values(
        TextCase{"empty", "", "", 0}, TextCase{"only_spaces", " \t\n\r ", "", 0},
        TextCase{"five_words", "one two  three\n\nfour\tfive", "one two  three\n\nfour\tfive", 5},
        TextCase{"inner_blank_lines_stay", "  Dear Ann,\n\nThanks.  \n", "Dear Ann,\n\nThanks.", 3},
        // U+00A0, U+2003, U+3000, U+2028, U+0085 separate and trim too.
        TextCase{"unicode_spaces",
                 "\xC2\xA0"
                 "a\xE2\x80\x83"
                 "b\xE3\x80\x80"
                 "c\xE2\x80\xA8"
                 "d\xC2\x85",
                 "a\xE2\x80\x83"
                 "b\xE3\x80\x80"
                 "c\xE2\x80\xA8"
                 "d",
                 4},
        // A zero-width space is not whitespace.
        TextCase{"zero_width_space_is_a_letter",
                 "a\xE2\x80\x8B"
                 "b",
                 "a\xE2\x80\x8B"
                 "b",
                 1},
        TextCase{"accents", " Jos\xC3\xA9 M\xC3\xBCller ", "Jos\xC3\xA9 M\xC3\xBCller", 2},
        TextCase{"invalid_bytes_are_letters", " \xFF\xFE ", "\xFF\xFE", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The accepted string mixes ASCII with a two-byte and a four-byte sequence. Each rejected input is
// a single short sequence, so a failure can come only from the rule noted beside it.
TEST(Text, Utf8Validity) {
    EXPECT_TRUE(composer::isValidUtf8("plain \xC3\xA9 \xF0\x9F\x99\x8F"));
    EXPECT_FALSE(composer::isValidUtf8("\xC3"));              // truncated
    EXPECT_FALSE(composer::isValidUtf8("\xC0\xAF"));          // overlong
    EXPECT_FALSE(composer::isValidUtf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(composer::isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
}

}  // namespace
