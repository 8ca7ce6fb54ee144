// The history on the desktop: the side menu opened by mouse, by Ctrl+H and
// from the View menu; modal while open (focus stays in it, the whole window
// dims, Escape closes it); entries that say what each letter was for; the
// wheel pages through it; a stored letter chosen onto the letter page.

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QWheelEvent>

#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/letter_history.h>
#include <letterpad/shell/side_menu_view_controller.h>
#include "desktop_fixture.h"

namespace desktop_testing {
namespace {

// An empty name when nothing has focus makes a comparison fail plainly rather than dereference
// null.
QString focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QString();
}

// Needs a running app, since it reads the delegate's loaded context; call it only inside runApp.
void keepLetters(int count) {
    auto* context = shell::AppDelegate::current()->loadedViewContext();
    ASSERT_NE(context, nullptr);
    shell::LetterHistory history(*context);
    for (int i = 0; i < count; ++i) {
        // Letters are stored 60 seconds apart, so letter i is newer than letter i-1 and the
        // highest index is the newest row.
        history.add(platform::Clock::from_time_t(1709647629 + 60 * i), "CV",
                    "Baker " + std::to_string(i) + " at Crumb", "",
                    "Dear Crumb,\nLetter " + std::to_string(i) + ".");
    }
    // Saving before the menu opens makes the stored letters visible to it.
    shell::AppDelegate::current()->saveChanges();
}

TEST_F(DesktopTest, HistoryEntriesSayWhatEachLetterWasForNewestFirst) {
    runApp([&] {
        auto* context = shell::AppDelegate::current()->loadedViewContext();
        ASSERT_NE(context, nullptr);
        shell::LetterHistory history(*context);
        history.add(platform::Clock::from_time_t(1709647629), "CV", "Baker at Crumb", "",
                    "Dear Crumb,\nI bake bread at dawn.");
        // This entry is 86,400 seconds after the first one, so it is the newest and becomes row0.
        history.add(platform::Clock::from_time_t(1709734029), "CV",
                    "Senior Tailor - Stitch & Sons Bespoke Outfitters of Savile Row, London, "
                    "Paris, Milan and Rome",
                    "", "Dear Stitch");
        shell::AppDelegate::current()->saveChanges();

        click(find("Main.history"));
        ASSERT_NE(find("SideMenu.panel"), nullptr);
        EXPECT_EQ(window()->windowTitle(), "History — letterpad");
        auto* newest = find<QAbstractButton>("SideMenu.row0");
        auto* older = find<QAbstractButton>("SideMenu.row1");
        ASSERT_TRUE(newest && older);
        // The stored title's " - " separator reads as " at " on the row.
        EXPECT_EQ(newest->text(),
                  "Senior Tailor at Stitch & Sons Bespoke Outfitters of Savile Row, London, Paris, "
                  "Milan and Rome");
        EXPECT_EQ(older->text(), "Baker at Crumb");
        const QStringList texts = visibleTexts(window());
        EXPECT_TRUE(texts.contains("6 Mar 2024, 14:07"));
        EXPECT_TRUE(texts.contains("5 Mar 2024, 14:07"));
        EXPECT_TRUE(texts.contains("I bake bread at dawn.")) << "the letter's first line";
        // Only two letters were stored, so a third row must not show.
        EXPECT_EQ(find("SideMenu.row2"), nullptr) << "rows without a letter are hidden";
        // The long title is shortened to the row's width, not to a count.
        EXPECT_GT(newest->fontMetrics().horizontalAdvance(newest->text()), newest->width());

        click(older);
        EXPECT_EQ(find("SideMenu.panel"), nullptr) << "choosing closes the menu";
        // Page 3 (zero-based) is the letter page, the one holding OutputSlide.
        EXPECT_EQ(page(), 3);
        EXPECT_EQ(find<QPlainTextEdit>("OutputSlide.textView")->toPlainText(),
                  "Dear Crumb,\nI bake bread at dawn.");
        EXPECT_NE(find("OutputSlide.delete"), nullptr);
        EXPECT_EQ(window()->windowTitle(), "Your letter — Baker — letterpad")
            << "the title names the page and the role of the letter shown";
    });
}

TEST_F(DesktopTest, HistoryIsModalWhileOpen) {
    runApp([&] {
        keepLetters(2);
        // A wide window leaves margins beside the page column, and the dimmer has to cover those
        // too.
        window()->resize(1200, 860);
        settle();
        QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier);
        settle();
        QWidget* panel = find("SideMenu.panel");
        ASSERT_NE(panel, nullptr);
        // The focus moves into the menu and Tab goes round it only.
        QStringList round;
        // Focus is sampled before each Tab, so a fourth sample equal to the first proves the round
        // wraps after exactly three stops.
        for (int i = 0; i < 4; ++i) {
            round << focusName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(round, QStringList({"SideMenu.close", "SideMenu.row0", "SideMenu.row1",
                                      "SideMenu.close"}));
        // Typing goes nowhere, least of all into the hidden CV box.
        QTest::keyClicks(QApplication::focusWidget(), "lost");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "");
        EXPECT_EQ(page(), 0) << "the arrows leave the pages under the menu alone";
        // The dimming covers the whole window, margins beside the column too.
        QWidget* dimmer = window()->findChild<QWidget*>("dimmer");
        ASSERT_NE(dimmer, nullptr);
        EXPECT_TRUE(dimmer->isVisible());
        EXPECT_EQ(dimmer->geometry(), window()->rect());
        // x=10 at half height lands in the left margin of the 1200-wide window, outside the panel.
        clickAt(QPoint(10, window()->height() / 2));
        EXPECT_NE(find("SideMenu.panel"), nullptr) << "a click on the margin does nothing";

        // Enter presses the focused entry.
        find("SideMenu.row1")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();
        EXPECT_EQ(find("SideMenu.panel"), nullptr);
        // row1 is the older of the two, which is letter 0 from keepLetters.
        EXPECT_EQ(composer().slide4->textView->text(), "Dear Crumb,\nLetter 0.");

        // Escape closes it, and the focus comes back to the page.
        QAction* history = window()->findChild<QAction*>("view.history");
        ASSERT_NE(history, nullptr);
        // The View menu action opens the same menu, and its checked state follows whether the menu
        // is open.
        history->trigger();
        settle();
        ASSERT_NE(find("SideMenu.panel"), nullptr);
        EXPECT_TRUE(history->isChecked());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        EXPECT_EQ(find("SideMenu.panel"), nullptr);
        EXPECT_FALSE(window()->findChild<QWidget*>("dimmer")->isVisible());
        EXPECT_FALSE(history->isChecked());
        EXPECT_EQ(focusName(), "Main.history");
        QTest::keyClick(window(), Qt::Key_H, Qt::ControlModifier);
        settle();
        EXPECT_NE(find("SideMenu.panel"), nullptr);
        // The second Ctrl+H is sent to the widget focused inside the menu, so the shortcut must
        // work from within the modal menu as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier);
        settle();
        EXPECT_EQ(find("SideMenu.panel"), nullptr) << "Ctrl+H toggles";
    });
}

TEST_F(DesktopTest, TheWheelPagesThroughTheHistory) {
    runApp([&] {
        keepLetters(30);
        click(find("Main.history"));
        auto& menu = *composer().sideMenu();
        // A page holds as many entries as there are row buttons, and 30 letters must need more
        // than one page.
        const auto perPage = static_cast<long>(menu.rowButtons.size());
        ASSERT_LT(perPage, 30);
        QWidget* row = find("SideMenu.row0");
        ASSERT_NE(row, nullptr);
        // A delta of 120 is one wheel notch. A negative delta (scrolling down) goes to the next
        // page, and a positive one goes back.
        const auto turn = [&](int delta) {
            const QPointF at = row->rect().center();
            QWheelEvent wheel(at, row->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(row, &wheel);
            settle();
        };
        EXPECT_EQ(find<QAbstractButton>("SideMenu.row0")->text(), "Baker 29 at Crumb");
        turn(-120);
        EXPECT_EQ(menu.currentPage(), 1);
        // With perPage rows per page, page 1 starts at letter 29 - perPage; with 10 rows that is
        // "Baker 19 at Crumb".
        EXPECT_EQ(find<QAbstractButton>("SideMenu.row0")->text(),
                  QString("Baker %1 at Crumb").arg(29 - perPage));
        turn(120);
        EXPECT_EQ(menu.currentPage(), 0);
        turn(120);
        // A further notch up on page 0 does not go below the first page.
        EXPECT_EQ(menu.currentPage(), 0) << "stays within the pages";
        EXPECT_EQ(page(), 0) << "the composer's pages never turn under the menu";
    });
}

}  // namespace
}  // namespace desktop_testing
