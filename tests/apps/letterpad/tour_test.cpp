// The first run on the desktop: the tour with its rating invitation, then
// the composer; and the scene's background transitions.

#include <QDialog>
#include <QPushButton>

#include <letterpad/platform/defaults.h>
#include "desktop_fixture.h"
#include "overlay_widgets.h"
#include "presentations.h"

namespace desktop_testing {
namespace {

// The titles come out in findChildren order; the test below expects "Next time" before "Sure!".
QStringList buttonTitles(QDialog* dialog) {
    QStringList titles;
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        titles << button->text();
    }
    return titles;
}

// The first Continue opens a modal rating alert. Its second button, "Sure!", closes it and shows
// the review notice. Two more Continues reach the composer, where the tour's Continue no longer
// exists and introShowed has been saved as true.
TEST_F(DesktopTest, TheTourInvitesARatingAndEndsOnTheComposer) {
    tourFinished = false;
    runApp([&] {
        EXPECT_TRUE(visibleTexts(window()).contains("Start with your CV"));
        click(find("OnBoarding.continue"));
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->isVisible());
        EXPECT_TRUE(alert->isModal());
        EXPECT_TRUE(visibleTexts(alert).contains("Please help us grow 🙏"));
        EXPECT_TRUE(visibleTexts(alert).contains("Can you show us some love?"));
        EXPECT_EQ(buttonTitles(alert), QStringList({"Next time", "Sure!"}));

        click(alert->findChild<QPushButton*>("alert.action.1"));  // "Sure!"
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        EXPECT_TRUE(app().reviewNotice().isVisible());

        click(find("OnBoarding.continue"));
        EXPECT_TRUE(visibleTexts(window()).contains("Get your letter"));
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        click(find("OnBoarding.continue"));
        EXPECT_TRUE(visibleTexts(window()).contains("Your CV"));
        EXPECT_EQ(find("OnBoarding.continue"), nullptr);
        EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("introShowed"));
    });
}

// "Next time", the first button, only closes the alert. No notice appears, and the tour moves on
// to the job page.
TEST_F(DesktopTest, NextTimeJustClosesTheInvitation) {
    tourFinished = false;
    runApp([&] {
        click(find("OnBoarding.continue"));
        QDialog* alert = app().renderer().presenter().alertDialog();
        ASSERT_NE(alert, nullptr);
        click(alert->findChild<QPushButton*>("alert.action.0"));  // "Next time"
        EXPECT_EQ(app().renderer().presenter().alertDialog(), nullptr);
        EXPECT_FALSE(app().reviewNotice().isVisible());
        EXPECT_TRUE(visibleTexts(window()).contains("Add the job"));
    });
}

// The store must already exist while the composer is shown. It must still exist after hiding the
// window, which puts the app in the background; showing the window brings it back.
TEST_F(DesktopTest, HidingTheWindowSendsTheSceneToTheBackgroundAndSavesTheStore) {
    runApp([&] {
        const auto store = data.path() / "Pennow.sqlite";
        EXPECT_TRUE(std::filesystem::exists(store)) << "the composer restores its draft from it";
        window()->hide();
        EXPECT_TRUE(app().inBackground());
        EXPECT_TRUE(std::filesystem::exists(store));
        window()->show();
        EXPECT_FALSE(app().inBackground());
    });
}

}  // namespace
}  // namespace desktop_testing
