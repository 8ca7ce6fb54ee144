// The program's own screenshot mode, run as a person would run it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QImage>
#include <string>

#include "desktop_fixture.h"

namespace desktop_testing {
namespace {

int runLetterpad(const std::string& arguments) {
    const std::string command = std::string("QT_QPA_PLATFORM=offscreen '") + LETTERPAD_BINARY +
                                "' " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Screenshot, WritesANonBlankPictureOfTheRequestedPage) {
    TempDir dir;
    const auto file = dir.path() / "job.png";
    ASSERT_EQ(runLetterpad("--screenshot '" + file.string() + "' --page 1"), 0);
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    // A desktop window's size, at twice the pixels.
    EXPECT_EQ(image.size(), letterpad::desktop::kDesktopWindowSize * 2);
    EXPECT_TRUE(notBlank(image));
}

}  // namespace
}  // namespace desktop_testing
