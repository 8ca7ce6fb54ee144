/*
 * Tests the base error type and its pipe operator. userInfoDescription lists user-info pairs
 * sorted by key, one per indented line between braces. Piping a std::expected through steps runs
 * each step only on a value. Steps may return another expected, a plain value or nothing, and the
 * first error passes straight to the end.
 */
#include <letterpad/base/error.h>

#include <gtest/gtest.h>

#include <expected>
#include <sstream>
#include <string>

namespace platform = letterpad;

namespace {

TEST(Error, UserInfoDescriptionListsKeysInOrder) {
    platform::Error empty;
    EXPECT_EQ(empty.userInfoDescription(), "{\n}");
    // The keys are given as b then a but print as a then b, so insertion order does not matter.
    platform::Error e{"", 1, "x", {{"b", "2"}, {"a", "1"}}};
    EXPECT_EQ(e.userInfoDescription(), "{\n    a = 1;\n    b = 2;\n}");
}

// A pipeline stops at its first error, and steps after it never run; a step
// may fail, return a plain value or return nothing.
TEST(Error, APipelineRunsEachStepOnlyAfterASuccess) {
    using letterpad::Error;
    const Error failure = letterpad::libraryError(letterpad::kLibraryErrorIO, "Cannot open x.");
    int ran = 0;
    const auto twice = [&](const int& v) -> std::expected<int, Error> {
        ++ran;
        return v * 2;
    };
    const auto refuse = [&](const int&) -> std::expected<int, Error> {
        ++ran;
        return std::unexpected(failure);
    };
    const auto text = [&](const int& v) {
        ++ran;
        return std::to_string(v);
    };
    std::string seen;
    const auto keep = [&](const std::string& v) { seen = v; };

    const std::expected<int, Error> three = 3;
    const std::expected<std::string, Error> six = three | twice | text;
    EXPECT_EQ(six, "6");
    // keep returns nothing, so the chain ends as std::expected<void, Error> holding a value.
    const std::expected<void, Error> kept = three | twice | text | keep;
    EXPECT_TRUE(kept.has_value());
    EXPECT_EQ(seen, "6");

    ran = 0;
    // Only refuse runs, so ran is 1. The error that comes out is the same one refuse returned, and
    // it prints as its message.
    const auto stopped = three | refuse | twice | text | keep;
    EXPECT_EQ(ran, 1);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), failure);
    std::ostringstream printed;
    printed << stopped.error();
    EXPECT_EQ(printed.str(), "Cannot open x.");
}

}  // namespace
