#include <letterpad/base/diagnostics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <letterpad/base/testing/debug_capture.h>

namespace {

using Lines = std::vector<std::string>;

// A program's own channel beside the library's: each sink sees its own lines
// only, and an empty sink hands the lines back to the fallback.
TEST(DebugChannel, KeepsItsLinesApartFromTheLibrarysAndFallsBackWithoutASink) {
    Lines fallback;
    letterpad::DebugChannel channel([&](std::string_view line) { fallback.emplace_back(line); });
    letterpad::testing::DebugCapture library;
    channel.write("before");
    Lines own;
    EXPECT_FALSE(channel.setSink([&](std::string_view line) { own.emplace_back(line); }));
    channel.write("captured");
    letterpad::debugLine("the library's");
    EXPECT_TRUE(channel.setSink(nullptr));
    channel.write("after");
    letterpad::DebugChannel silent;
    silent.write("nowhere");
    EXPECT_EQ(fallback, (Lines{"before", "after"}));
    EXPECT_EQ(own, (Lines{"captured"}));
    EXPECT_EQ(library.lines(), (Lines{"the library's"}));
}

}  // namespace
