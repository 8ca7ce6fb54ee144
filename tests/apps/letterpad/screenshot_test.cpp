// The program's own screenshot mode, run as a person would run it.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <QImage>
#include <fstream>
#include <iterator>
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

// The letter page of a failed request: the picture shows the failure line,
// and the reason goes to standard error.
TEST(Screenshot, AFailedLetterGivesItsReasonOnStandardError) {
    TempDir dir;
    const auto file = dir.path() / "failed.png";
    const auto err = dir.path() / "err.txt";
    const std::string command =
        std::string("QT_QPA_PLATFORM=offscreen LETTERPAD_ENDPOINT=127.0.0.1:1 ") +
        "LETTERPAD_ATTESTATION_KEY_FILE=/dev/null '" + LETTERPAD_BINARY + "' --screenshot '" +
        file.string() + "' --page 3 >/dev/null 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nletterpad: letterpad could not verify this request with the letter "
                        "service\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(notBlank(QImage(QString::fromStdString(file.string()))));
}

}  // namespace
}  // namespace desktop_testing
