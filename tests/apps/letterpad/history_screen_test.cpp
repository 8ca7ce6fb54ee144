// The history on the desktop: the side menu opened by mouse and by Ctrl+H,
// closed by Escape, and a stored letter chosen onto the letter page.

#include <QAbstractButton>
#include <QKeyEvent>

#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/letter_history.h>
#include <letterpad/shell/side_menu_view_controller.h>
#include "desktop_fixture.h"

namespace desktop_testing {
namespace {

TEST_F(DesktopTest, SideMenuListsTheHistoryAndShowsAChosenLetter) {
    runApp([&] {
        auto* context = shell::AppDelegate::current()->loadedViewContext();
        ASSERT_NE(context, nullptr);
        shell::LetterHistory history(*context);
        history.add(platform::Clock::from_time_t(1709647629), "CV", "Baker at Crumb", "",
                    "Dear Crumb,\nHire me.");
        history.add(platform::Clock::from_time_t(1709734029), "CV", "Tailor at Stitch", "",
                    "Dear Stitch");
        shell::AppDelegate::current()->saveChanges();

        click(find("Main.history"));
        ASSERT_NE(find("SideMenu.panel"), nullptr);
        EXPECT_TRUE(visibleTexts(window()).contains("History"));
        auto* newest = find<QAbstractButton>("SideMenu.row0");
        auto* older = find<QAbstractButton>("SideMenu.row1");
        ASSERT_TRUE(newest && older);
        EXPECT_EQ(newest->text(), "Tailor at Stitch");
        EXPECT_EQ(older->text(), "Baker at Crumb");
        EXPECT_TRUE(visibleTexts(window()).contains("2024-03-06 14:07"));
        EXPECT_EQ(find("SideMenu.row2"), nullptr) << "rows without a letter are hidden";

        click(older);
        EXPECT_EQ(find("SideMenu.panel"), nullptr) << "choosing closes the menu";
        EXPECT_EQ(page(), 3);
        EXPECT_EQ(find<QPlainTextEdit>("OutputSlide.textView")->toPlainText(),
                  "Dear Crumb,\nHire me.");
        EXPECT_NE(find("OutputSlide.delete"), nullptr);

        // The keyboard: Ctrl+H opens, Escape closes, Ctrl+H toggles.
        QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier);
        settle();
        ASSERT_NE(find("SideMenu.panel"), nullptr);
        QTest::keyClick(window(), Qt::Key_Right);
        settle();
        EXPECT_EQ(page(), 3) << "the arrows leave the pages under the menu alone";
        QTest::keyClick(window(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(find("SideMenu.panel"), nullptr);
        QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier);
        settle();
        EXPECT_NE(find("SideMenu.panel"), nullptr);
        QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier);
        settle();
        EXPECT_EQ(find("SideMenu.panel"), nullptr);
    });
}

}  // namespace
}  // namespace desktop_testing
