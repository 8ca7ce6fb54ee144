#include <letterpad/base/error.h>

#include <gtest/gtest.h>

namespace platform = letterpad;

namespace {

TEST(Error, UserInfoDescriptionListsKeysInOrder) {
    platform::Error empty;
    EXPECT_EQ(empty.userInfoDescription(), "{\n}");
    platform::Error e{"", 1, "x", {{"b", "2"}, {"a", "1"}}};
    EXPECT_EQ(e.userInfoDescription(), "{\n    a = 1;\n    b = 2;\n}");
}

}  // namespace
