// The composer on the desktop: what is on screen, paging by every input a
// person has, the clipboard, typing and the Done bar, the overlay, resizing.

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QWheelEvent>

#include <letterpad/platform/progress_overlay.h>
#include "desktop_fixture.h"
#include "overlay_widgets.h"
#include "screenshot.h"
#include "widgets.h"

namespace desktop_testing {
namespace {

using letterpad::desktop::PageDotsWidget;
using letterpad::desktop::PagingScrollWidget;
using letterpad::desktop::ProgressOverlayWidget;

// The first page's title, hint and three buttons must all be among the visible texts. The other
// pages' titles must not be, though those pages exist off screen.
TEST_F(DesktopTest, ShowsTheCvPageWithItsTextsAndButtons) {
    runApp([&] {
        const QStringList texts = visibleTexts(window());
        for (const char* expected : {"Your CV", "Paste or open your CV or résumé, or type it in.",
                                     "Paste", "Open…", "Continue"}) {
            EXPECT_TRUE(texts.contains(expected)) << expected;
        }
        // The other pages wait off screen.
        EXPECT_FALSE(texts.contains("The job"));
        EXPECT_FALSE(texts.contains("Your letter"));
        // The capture must not be blank, which catches a window that reports the right texts but
        // draws nothing.
        EXPECT_TRUE(notBlank(letterpad::desktop::captureWindow(window(), 1)));
        auto* dots = find<PageDotsWidget>("Main.pageControl");
        ASSERT_NE(dots, nullptr);
        // Four pages, so userSelectPage(3) elsewhere selects the last one.
        EXPECT_EQ(dots->pages(), 4);
        EXPECT_EQ(dots->current(), 0);
    });
}

TEST_F(DesktopTest, ContinueTurnsThePagesAndTheDotsFollow) {
    runApp([&] {
        click(find("Main.continue"));
        EXPECT_EQ(page(), 1);
        EXPECT_TRUE(visibleTexts(window()).contains("The job"));
        EXPECT_FALSE(visibleTexts(window()).contains("Your CV"));
        EXPECT_EQ(find<PageDotsWidget>("Main.pageControl")->current(), 1);
        // Page n rests at x = 390 * n, so page 1 gives 390.
        EXPECT_EQ(composer().scrollView->contentOffset().x, 390);
    });
}

TEST_F(DesktopTest, ClickingADotScrollsToItsPage) {
    runApp([&] {
        auto* dots = find<PageDotsWidget>("Main.pageControl");
        QTest::mouseClick(dots, Qt::LeftButton, Qt::NoModifier, dots->dotCenter(2).toPoint());
        settle();
        EXPECT_EQ(page(), 2);
        EXPECT_TRUE(visibleTexts(window()).contains("Anything to add?"));
        // Reaching a page through the dots must leave outcomesShown at 0.
        EXPECT_TRUE(composer().outcomesShown() == 0);  // no generation from the dots
    });
}

TEST_F(DesktopTest, AMouseDragSwipesToTheNextPageAndComesToRestThere) {
    runApp([&] {
        auto* scroll = find<PagingScrollWidget>("Main.scrollView");
        ASSERT_NE(scroll, nullptr);
        // Drag on the page's title (a label lets the press through to the page).
        QWidget* title = find("CVSlide.title");
        ASSERT_NE(title, nullptr);
        // The start point is in window coordinates, as mapTo(window()) produces, offset 120 to the
        // right of the title's centre.
        const QPoint start = title->mapTo(window(), title->rect().center()) + QPoint(120, 0);
        // Two thirds of a page: past the middle, so it rests on the next.
        drag(start, start - QPoint(scroll->width() * 2 / 3, 12), 12);
        EXPECT_EQ(page(), 1);
        EXPECT_EQ(composer().scrollView->contentOffset().x, 390);
        // The vertical part of the drag never sticks.
        EXPECT_EQ(composer().scrollView->contentOffset().y, 0);
        EXPECT_TRUE(visibleTexts(window()).contains("The job"));
    });
}

// One parameterised case: the page to start on, the input to send, and the page it must end on.
struct PageTurn {
    const char* name;
    long startPage;
    std::function<void(QWidget* window, PagingScrollWidget* scroll)> input;
    long endPage;
};

// Names the case in gtest's output.
void PrintTo(const PageTurn& turn, std::ostream* os) {
    *os << turn.name;
}

class PageTurnTest : public DesktopTest, public ::testing::WithParamInterface<PageTurn> {};

// Sends one wheel event at (10, 10) inside the scroll widget, with no pixel delta and the given
// angle delta. 120 is one standard notch, and a negative y means the wheel turned down.
void wheel(PagingScrollWidget* scroll, QPoint angle) {
    QWheelEvent event(QPointF(10, 10), scroll->mapToGlobal(QPointF(10, 10)), QPoint(), angle,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll, &event);
}

TEST_P(PageTurnTest, TurnsOnePageAsASwipeWould) {
    runApp([&] {
        // Continue takes the focus, so the arrow-key cases send their key to that button rather
        // than to whatever had focus before.
        composer().pageControl->userSelectPage(GetParam().startPage);
        settle();
        auto* scroll = find<PagingScrollWidget>("Main.scrollView");
        find("Main.continue")->setFocus();
        GetParam().input(window(), scroll);
        settle();
        EXPECT_EQ(page(), GetParam().endPage);
        // The offset must land exactly on the page boundary; for example, endPage 2 gives x = 780.
        EXPECT_EQ(composer().scrollView->contentOffset().x, 390.0 * GetParam().endPage);
    });
}

INSTANTIATE_TEST_SUITE_P(Inputs, PageTurnTest,
                         ::testing::Values(PageTurn{"WheelDown", 0,
                                                    [](QWidget*, PagingScrollWidget* s) {
                                                        // One notch down from page 0 lands on page 1, and
                                                        // one notch up from page 2 comes back to page 1, so
                                                        // one notch turns exactly one page.
                                                        wheel(s, {0, -120});
                                                    },
                                                    1},
                                           PageTurn{"WheelUp", 2,
                                                    [](QWidget*, PagingScrollWidget* s) {
                                                        wheel(s, {0, 120});
                                                    },
                                                    1},
                                           PageTurn{"RightArrow", 1,
                                                    [](QWidget* w, PagingScrollWidget*) {
                                                        // The key goes to the focused widget if there is
                                                        // one, otherwise to the window.
                                                        QTest::keyClick(
                                                            QApplication::focusWidget()
                                                                ? QApplication::focusWidget()
                                                                : w,
                                                            Qt::Key_Right);
                                                    },
                                                    2},
                                           PageTurn{"LeftArrowOnTheFirstPage", 0,
                                                    [](QWidget* w, PagingScrollWidget*) {
                                                        // Page 0 has no page before it, so Left must leave
                                                        // the page at 0.
                                                        QTest::keyClick(
                                                            QApplication::focusWidget()
                                                                ? QApplication::focusWidget()
                                                                : w,
                                                            Qt::Key_Left);
                                                    },
                                                    0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DesktopTest, PasteTakesTheSystemClipboardsTextAndIgnoresAnEmptyOne) {
    runApp([&] {
        // The text holds a newline, so the paste must keep the line break both in the model's text
        // and in the widget's.
        QGuiApplication::clipboard()->setText("Ada Lovelace\nAnalyst, 1843");
        click(find("CVSlide.paste"));
        EXPECT_EQ(composer().slide1->textView->text(), "Ada Lovelace\nAnalyst, 1843");
        EXPECT_EQ(find<QPlainTextEdit>("CVSlide.textView")->toPlainText(),
                  "Ada Lovelace\nAnalyst, 1843");

        // An empty clipboard must leave the earlier text as it was rather than clear the box.
        QGuiApplication::clipboard()->clear();
        click(find("CVSlide.paste"));
        EXPECT_EQ(composer().slide1->textView->text(), "Ada Lovelace\nAnalyst, 1843");
    });
}

TEST_F(DesktopTest, TypingReachesThePageAndNoPhoneKeyboardBarFloatsUnderIt) {
    runApp([&] {
        auto* text = find<QPlainTextEdit>("CVSlide.textView");
        ASSERT_NE(text, nullptr);
        click(text);
        // The click must make the model's view first responder. The typed keys must then reach the
        // model's text, not just the widget.
        EXPECT_TRUE(composer().slide1->textView->isFirstResponder());
        QTest::keyClicks(text, "Grace Hopper");
        settle();
        EXPECT_EQ(composer().slide1->textView->text(), "Grace Hopper");

        // A desktop has a keyboard: no Done bar stands in for one.
        EXPECT_FALSE(visibleTexts(window()).contains("Done"));
        // Tab leaves the box, and editing ends.
        QTest::keyClick(text, Qt::Key_Tab);
        settle();
        // Tab moves the focus away, so both the model's first-responder state and the widget's
        // focus must drop.
        EXPECT_FALSE(composer().slide1->textView->isFirstResponder());
        EXPECT_FALSE(text->hasFocus());
    });
}

TEST_F(DesktopTest, TheOutputPageHasNoDoneBar) {
    runApp([&] {
        // Page 3 is the last of the four, the output page.
        composer().pageControl->userSelectPage(3);
        settle();
        click(find("OutputSlide.textView"));
        EXPECT_TRUE(composer().slide4->textView->isFirstResponder());
        EXPECT_FALSE(visibleTexts(window()).contains("Done"));
    });
}

TEST_F(DesktopTest, TheSpinningOverlayBlocksInputAndTheCheckMarkLetsItThrough) {
    runApp([&] {
        // The spinning overlay must cover the window's whole rect, so that a click anywhere lands
        // on it.
        platform::ProgressOverlay::Show(std::nullopt, true);
        settle();
        auto& overlay = app().progressOverlay();
        EXPECT_TRUE(overlay.isVisible());
        EXPECT_EQ(overlay.geometry(), window()->rect());
        QWidget* next = find("Main.continue");
        // The click at Continue's centre, in window coordinates, is taken by the overlay, so the
        // page stays at 0.
        clickAt(next->mapTo(window(), next->rect().center()));
        EXPECT_EQ(page(), 0);

        platform::ProgressOverlay::Dismiss();
        EXPECT_FALSE(overlay.isVisible());
        // After Dismiss, ShowSuccess puts up the check-mark phase. A click through it must reach
        // Continue and turn to page 1.
        platform::ProgressOverlay::ShowSuccess(std::nullopt, true, 30);
        EXPECT_EQ(overlay.phase(), ProgressOverlayWidget::Phase::Success);
        clickAt(next->mapTo(window(), next->rect().center()));
        EXPECT_EQ(page(), 1);
    });
}

TEST_F(DesktopTest, EmptyTextBoxesSayWhatBelongsThere) {
    runApp([&] {
        const std::pair<const char*, const char*> expected[] = {
            {"CVSlide.textView", "Your experience, skills and education…"},
            {"JobDescriptionSlide.textView", "The role, the company and what they ask for…"},
            {"CommentsSlide.textView", "For example: keep it to one page."},
            {"OutputSlide.textView", "Your letter appears here."}};
        // Each id must match exactly one box, so a duplicated object name fails the ASSERT before
        // the placeholder is compared.
        for (const auto& [id, placeholder] : expected) {
            auto boxes = window()->findChildren<QPlainTextEdit*>(id);
            ASSERT_EQ(boxes.size(), 1) << id;
            EXPECT_EQ(boxes.front()->placeholderText(), QString(placeholder)) << id;
            // A placeholder only shows while the real text is empty, so the box must start empty
            // too.
            EXPECT_TRUE(boxes.front()->toPlainText().isEmpty()) << id;
        }
    });
}

}  // namespace
}  // namespace desktop_testing
