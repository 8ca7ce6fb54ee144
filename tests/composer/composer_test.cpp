// The composer's pages, paging, keyboard bars, paste, copy with the toast,
// and share, driven through the view model.

#include <gmock/gmock.h>

#include <letterpad/platform/ui/application.h>
#include "composer_fixture.h"

namespace {

using namespace platform;

TEST_F(ComposerTest, LaysOutFourPagesSideBySide) {
    // Each slide is one full view wide, laid out left to right: slide i starts at x = i × width,
    // so the content is four widths across.
    auto frame = composer->view()->frame();
    EXPECT_EQ(composer->scrollView->frame(), CGRect(0, 0, frame.width(), frame.height()));
    EXPECT_EQ(composer->scrollView->contentSize(), (CGSize{4 * frame.width(), frame.height()}));
    EXPECT_TRUE(composer->scrollView->isPagingEnabled());
    ASSERT_EQ(composer->scrollView->subviews().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(composer->scrollView->subviews()[i].get(), slide(i));
        EXPECT_EQ(slide(i)->frame(), CGRect(i * frame.width(), 0, frame.width(), frame.height()));
    }
    EXPECT_EQ(composer->pageControl->numberOfPages(), 4);
    // The page control is the last subview, so it draws over the scroll view.
    EXPECT_EQ(composer->view()->subviews().back().get(), composer->pageControl.get());
    EXPECT_TRUE(composer->btnContinue->layer().masksToBounds);
    EXPECT_EQ(composer->scrollView->delegate(), composer.get());
}

TEST_F(ComposerTest, ContinueWalksThePagesAndStopsOnTheLetter) {
    const double w = composer->view()->frame().width();
    // Each press moves one page and sets the offset to page × width; for example, the second press
    // gives page 2 at x = 2w.
    for (long expected : {1, 2, 3}) {
        pressContinue();
        EXPECT_EQ(page(), expected);
        EXPECT_EQ(composer->scrollView->contentOffset(), (CGPoint{w * expected, 0}));
    }
    // The third press, from the comments page, also posted the letter request.
    p.runUntilIdle();
    ASSERT_EQ(p.http->sent().size(), 1u);
    pressContinue();
    p.runUntilIdle();
    EXPECT_EQ(page(), 3);
    EXPECT_EQ(p.http->sent().size(), 1u) << "Continue on the letter page sends nothing";
}

TEST_F(ComposerTest, PageControlMovesToTheChosenPage) {
    // Choosing a dot scrolls the content too, not only the control's own page.
    composer->pageControl->userSelectPage(2);
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(composer->scrollView->contentOffset().x, 2 * composer->view()->frame().width());
}

struct SwipeCase {
    const char* name;
    double pages;  // offset in page widths
    // The page the control should show once deceleration ends.
    long expected;
};

// Names the case in test listings instead of dumping its bytes.
[[maybe_unused]] void PrintTo(const SwipeCase& c, std::ostream* os) {
    *os << c.name;
}
class SwipeTable : public ComposerTest, public ::testing::WithParamInterface<SwipeCase> {};

// Starting from page 1 makes any change visible. The page is the resting offset divided by the
// width, rounded half away from zero and clamped to 0–3.
TEST_P(SwipeTable, RestingSwipeRoundsHalvesAwayFromZero) {
    const double w = composer->view()->frame().width();
    composer->pageControl->setCurrentPage(1);
    composer->scrollView->userDrag({GetParam().pages * w, 0});
    EXPECT_EQ(page(), 1) << "the page control does not follow a moving swipe";
    composer->scrollView->userEndDecelerating({GetParam().pages * w, 0});
    EXPECT_EQ(page(), GetParam().expected);
}

// Worked cases: 2.49 rounds to 2 and 2.5 to 3; −0.4 rounds to 0; −0.5 rounds away to −1 and clamps
// to 0; 3.6 rounds to 4 and clamps to 3.
INSTANTIATE_TEST_SUITE_P(
    Swipes, SwipeTable,
    ::testing::Values(SwipeCase{"exact", 2.0, 2}, SwipeCase{"below_half", 2.49, 2},
                      SwipeCase{"half_rounds_up", 2.5, 3}, SwipeCase{"above_half", 0.51, 1},
                      SwipeCase{"overscroll_left", -0.4, 0}, SwipeCase{"half_left_clamps", -0.5, 0},
                      SwipeCase{"past_the_end_clamps", 3.6, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposerTest, VerticalDragSnapsBackToZero) {
    // Only the horizontal part of a drag is kept: y is forced back to 0 whether the drag went down
    // (35) or up (−12).
    composer->scrollView->userDrag({120, 35});
    EXPECT_EQ(composer->scrollView->contentOffset(), (CGPoint{120, 0}));
    composer->scrollView->userDrag({80, -12});
    EXPECT_EQ(composer->scrollView->contentOffset(), (CGPoint{80, 0}));
}

TEST_F(ComposerTest, InputPagesCarryTheDoneBarAndItEndsEditing) {
    for (int i = 0; i < 3; ++i) {
        auto bar = std::dynamic_pointer_cast<UIToolbar>(slide(i)->textView->inputAccessoryView());
        ASSERT_TRUE(bar) << "page " << i;
        // The bar spans the screen width and is 44 high; the flexible space first pushes Done to
        // the end.
        EXPECT_EQ(bar->frame(), CGRect(0, 0, UIScreen::mainScreen().bounds().width(), 44));
        ASSERT_EQ(bar->items().size(), 2u);
        EXPECT_EQ(bar->items()[0].kind, UIBarButtonItem::Kind::FlexibleSpace);
        EXPECT_EQ(bar->items()[1].title, "Done");
        EXPECT_EQ(bar->items()[1].style, UIBarButtonItem::Style::Plain);
    }
    EXPECT_EQ(slide(3)->textView->inputAccessoryView(), nullptr);

    slide(1)->textView->becomeFirstResponder();
    auto bar = std::dynamic_pointer_cast<UIToolbar>(slide(1)->textView->inputAccessoryView());
    // Running the Done item's action ends editing on the page that has focus.
    bar->items()[1].action();
    EXPECT_FALSE(slide(1)->textView->isFirstResponder());
}

TEST_F(ComposerTest, PasteReplacesTextOnlyWhenThePasteboardHasSome) {
    typeInto(0, "old CV");
    // With nothing on the pasteboard yet, paste leaves the typed text as it was.
    button("CVSlide.paste")->tap();
    EXPECT_EQ(slide(0)->textView->text(), "old CV");

    UIPasteboard::generalPasteboard().setString("Pasted CV\nline 2");
    button("CVSlide.paste")->tap();
    EXPECT_EQ(slide(0)->textView->text(), "Pasted CV\nline 2");
    // The same pasteboard string fills the job description page; the comments page has no paste
    // button.
    button("JobDescriptionSlide.paste")->tap();
    EXPECT_EQ(slide(1)->textView->text(), "Pasted CV\nline 2");
    EXPECT_EQ(composer->view()->findByIdentifier("CommentsSlide.paste"), nullptr);
}

TEST_F(ComposerTest, CopyShowsAToastThatFadesThenTheSuccessState) {
    // An empty letter still copies: the pasteboard then holds an empty string, not no string.
    typeInto(3, "");
    button("OutputSlide.copy")->tap();
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(), std::optional<std::string>(""));

    // The toast is added as the composer view's last subview.
    auto toast = std::dynamic_pointer_cast<UILabel>(composer->view()->subviews().back());
    ASSERT_TRUE(toast);
    const double w = composer->view()->frame().width();
    // Centred: a 150-wide label at x = w/2 − 75 has its middle at w/2, 200 from the top.
    EXPECT_EQ(toast->frame(), CGRect(w / 2 - 75, 200, 150, 35));
    EXPECT_EQ(toast->text(), "Copied to clipboard");
    EXPECT_EQ(toast->font(), UIFont::systemFontOfSize(16));
    EXPECT_EQ(toast->backgroundColor(), UIColor::blackColor().colorWithAlphaComponent(0.6));
    EXPECT_EQ(toast->textColor(), UIColor::whiteColor());
    EXPECT_EQ(toast->textAlignment(), NSTextAlignment::Center);
    EXPECT_EQ(toast->layer().cornerRadius, 10);
    EXPECT_TRUE(toast->layer().masksToBounds);
    EXPECT_EQ(toast->alpha(), 0.0) << "the final value is recorded at once";

    // Two seconds on, a second copy replaces the pasteboard text while the first toast is still
    // up.
    p.advance(2.0);
    typeInto(3, "Sorry, there was an error processing your request.");
    button("OutputSlide.copy")->tap();
    EXPECT_EQ(UIPasteboard::generalPasteboard().string(),
              std::optional<std::string>("Sorry, there was an error processing your request."));
    // The first toast is still there 4.09 s after its tap and gone by 4.11 s, and by then one
    // success entry has been logged.
    p.advance(2.09);
    EXPECT_TRUE(toast->superview());
    p.advance(0.02);
    EXPECT_FALSE(toast->superview());
    EXPECT_THAT(*p.log, ::testing::ElementsAre("overlay.showSuccess nil interaction"));
    // At 6.21 s the second copy, made at 2.0 s, has logged its own success entry.
    p.advance(2.1);
    EXPECT_EQ(std::count(p.log->begin(), p.log->end(), "overlay.showSuccess nil interaction"), 2);
}

TEST_F(ComposerTest, SharePresentsTheTextAnchoredAtTheButton) {
    typeInto(3, "");
    auto* share = button("OutputSlide.share");
    // The sheet is presented by the navigation controller, and on a popover it points at the share
    // button.
    share->tap();
    auto sheet =
        std::dynamic_pointer_cast<UIActivityViewController>(nav->presentedViewController());
    ASSERT_TRUE(sheet) << "presented on the navigation stack above the composer";
    EXPECT_EQ(sheet->activityItems(), std::vector<std::string>{""});
    EXPECT_EQ(sheet->popoverPresentationController()->sourceView, share);
}

}  // namespace

// Front ends reach the composer a screen holds by identity: the home stack
// and the composer give it, the tour and a composer gone give none.
TEST_F(ComposerTest, AFrontEndFindsTheComposerAScreenHolds) {
    // composerShownBy gives a raw pointer and homeComposer the shared owner; both accept the
    // navigation stack or the composer itself.
    EXPECT_EQ(composer::composerShownBy(*nav), composer.get());
    EXPECT_EQ(composer::composerShownBy(*composer), composer.get());
    EXPECT_EQ(composer::homeComposer(*nav), composer);
    EXPECT_EQ(composer::homeComposer(*composer), composer);

    auto tour = UIStoryboard::storyboardWithName("OnBoarding")
                    .instantiateViewControllerWithIdentifier("OnBoardingViewController");
    // The onboarding tour holds no composer, so both lookups give null.
    EXPECT_EQ(composer::composerShownBy(*tour), nullptr);
    EXPECT_EQ(composer::homeComposer(*tour), nullptr);

    auto other = UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
        "HomeNavigationController");
    // A second home stack has its own composer, distinct from the fixture's.
    auto otherComposer = composer::homeComposer(*other);
    ASSERT_NE(otherComposer, nullptr);
    EXPECT_NE(otherComposer, composer);
    // Releasing the test's references to the second stack must not change what the first stack's
    // lookup returns.
    otherComposer.reset();
    other.reset();
    EXPECT_EQ(composer::homeComposer(*nav), composer) << "a composer gone is forgotten";
}
