/*
 * Checks that DebugCapture objects nest: while the inner capture exists, it alone receives
 * debugLine output in order, and once it is destroyed the outer capture receives lines again.
 */
#include <letterpad/platform/debug_log.h>

#include <gtest/gtest.h>

#include <letterpad/platform/testing/debug_capture.h>

namespace {

TEST(DebugLog, CaptureSeesLinesInOrderAndRestoresPreviousSink) {
    platform::testing::DebugCapture outer;
    {
        platform::testing::DebugCapture inner;
        platform::debugLine("one");
        platform::debugLine("two");
        EXPECT_EQ(inner.lines(), (std::vector<std::string>{"one", "two"}));
    }
    platform::debugLine("three");
    EXPECT_EQ(outer.lines(), std::vector<std::string>{"three"});
}

}  // namespace
