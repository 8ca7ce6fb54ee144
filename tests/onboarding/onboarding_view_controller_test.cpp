/*
 * Exercises the onboarding tour controller on a headless test platform with a 375-by-812 screen.
 * The fixture either builds the controller from its storyboard or launches the app and connects a
 * scene. Tests then drive it with simulated taps, swipes, drags and page-control picks. Assertions
 * read back the page control, scroll offset, presented alert, platform log, analytics events and
 * persisted defaults. The store state and TestPlatform are per-test members, and TearDown
 * terminates the application so every test starts from a fresh launch. A final group checks the
 * free function that turns a scroll offset into a page index.
 */
#include <letterpad/onboarding/onboarding_view_controller.h>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <letterpad/platform/testing/in_memory_persistence.h>
#include <letterpad/platform/testing/test_platform.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/resources/resources.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/scene_delegate.h>

namespace {

using onboarding::OnBoardingViewController;
using platform::CGPoint;
using platform::UIAlertController;

// The app's resources on a 375-point-wide screen, with a headless platform.
class Tour : public ::testing::Test {
  protected:
    // Terminating after each test stops one test's launch from leaking into the next; the
    // last-page test also terminates mid-test so it can relaunch.
    void TearDown() override { platform::applicationTerminate(); }

    // A tour straight from its storyboard, its view loaded.
    std::shared_ptr<OnBoardingViewController> makeTour() {
        // The cast yields null if the identifier produces another class, and the next line
        // dereferences it, so these tests rely on the storyboard matching.
        auto tour = std::dynamic_pointer_cast<OnBoardingViewController>(
            platform::UIStoryboard::storyboardWithName("OnBoarding")
                .instantiateViewControllerWithIdentifier("OnBoardingViewController"));
        // Loading the view runs the controller's setup, so the slides, scroll view and page
        // control are laid out before any test reads them.
        tour->loadViewIfNeeded();
        return tour;
    }

    // Launches the app and connects its scene, as a first run does.
    std::shared_ptr<platform::UIWindowScene> connect() {
        // EXPECT rather than ASSERT because this helper returns a value; a failed launch is
        // recorded and the scene connection is still attempted.
        EXPECT_TRUE(platform::applicationLaunch(shell::appDelegateClass(), {}));
        return platform::applicationConnectScene({});
    }

    // Null when nothing is presented or the presented controller is not an alert, so callers
    // assert non-null before tapping.
    static UIAlertController* presentedAlert(OnBoardingViewController& tour) {
        return dynamic_cast<UIAlertController*>(tour.presentedViewController().get());
    }

    // Shared so that the in-memory store factory and the test see the same state.
    std::shared_ptr<platform::testing::InMemoryStoreState> store_ =
        std::make_shared<platform::testing::InMemoryStoreState>();
    // store_ is declared first, so it is built before platform_ captures it. The 375-point width
    // makes each page 375 wide, and every offset in these tests is a multiple or fraction of that.
    platform::testing::TestPlatform platform_{
        {.steps = {resources::registrationStep(), shell::sceneManifestStep(),
                   shell::AppDelegate::storeFactoryStep(
                       platform::testing::inMemoryStoreFactory(store_))},
         .screenBounds = platform::CGRect{0, 0, 375, 812}}};
};

TEST_F(Tour, LoadsItsThreePagesWithRoundedClippedPictures) {
    auto tour = makeTour();
    const std::vector<std::shared_ptr<onboarding::TourSlide>> slides = {tour->slide1, tour->slide2,
                                                                        tour->slide3};
    const std::vector<std::string> pictures = {"tour-1", "tour-2", "tour-3"};
    for (std::size_t k = 0; k < slides.size(); ++k) {
        ASSERT_NE(slides[k], nullptr);
        ASSERT_NE(slides[k]->imageView(), nullptr);
        EXPECT_EQ(slides[k]->imageView()->layer().cornerRadius, 20);
        EXPECT_TRUE(slides[k]->imageView()->layer().masksToBounds);
        EXPECT_EQ(slides[k]->imageView()->imageName(), pictures[k]);
        const std::string nib = "Slide" + std::to_string(k + 1);
        // For slide k this looks up the labels named "Slide<k+1>" plus each suffix; for k = 0 that
        // is "Slide1.title" and "Slide1.sentence".
        for (const std::string part : {".title", ".sentence"}) {
            auto* label = dynamic_cast<platform::UILabel*>(slides[k]->findByIdentifier(nib + part));
            ASSERT_NE(label, nullptr) << nib + part;
            EXPECT_FALSE(label->text().empty());
        }
    }
}

TEST_F(Tour, ViewDidLoadSetsUpThePagedScrollView) {
    auto tour = makeTour();
    EXPECT_EQ(tour->scrollView->delegate(), tour.get());
    EXPECT_TRUE(tour->btnContinue->layer().masksToBounds);
    EXPECT_EQ(tour->pageControl->numberOfPages(), 3);
    EXPECT_EQ(tour->pageControl->currentPage(), 0);
    // The page control must be the last subview so it sits above the scroll view.
    EXPECT_EQ(tour->view()->subviews().back(), tour->pageControl);

    EXPECT_EQ(tour->scrollView->frame(), platform::CGRect(0, 0, 375, 812));
    // Three pages of 375 give a content width of 1125.
    EXPECT_EQ(tour->scrollView->contentSize(), (platform::CGSize{1125, 812}));
    EXPECT_TRUE(tour->scrollView->isPagingEnabled());
    const std::vector<std::shared_ptr<platform::UIView>> pages = {tour->slide1, tour->slide2,
                                                                  tour->slide3};
    EXPECT_EQ(tour->scrollView->subviews(), pages);
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // Page k sits at x = 375k: 0, 375 and 750.
        EXPECT_EQ(pages[k]->frame(), platform::CGRect(375.0 * k, 0, 375, 812));
    }
}

TEST_F(Tour, ContinueOnTheFirstPageScrollsOnAndAsksForSupport) {
    auto tour = makeTour();
    tour->btnContinue->tap();
    EXPECT_EQ(tour->pageControl->currentPage(), 1);
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{375, 0}));
    // The scroll is animated through a timer; the alert is checked only after advancing the
    // platform clock, so it appears once the animation has run.
    EXPECT_TRUE(platform_.loop.hasPendingTimers());  // the scroll is animated
    platform_.advance(1);

    auto* alert = presentedAlert(*tour);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Please help us grow 🙏");
    EXPECT_EQ(alert->message(), "Can you show us some love?");
    EXPECT_EQ(alert->preferredStyle(), UIAlertController::Style::Alert);
    // Action order matters: later tests tap index 0 to decline and index 1 to accept.
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "Next time");
    EXPECT_EQ(alert->actions()[0].style, platform::UIAlertAction::Style::Default);
    EXPECT_EQ(alert->actions()[1].title, "Sure!");
    EXPECT_EQ(alert->actions()[1].style, platform::UIAlertAction::Style::Default);
}

TEST_F(Tour, NextTimeClosesTheAlertAndChangesNothingElse) {
    auto tour = makeTour();
    tour->btnContinue->tap();
    // The tap happens before the scroll timer has run; runUntilIdle then drains both the animation
    // and the dismissal.
    presentedAlert(*tour)->tapAction(0);
    platform_.runUntilIdle();
    EXPECT_EQ(tour->presentedViewController(), nullptr);
    EXPECT_EQ(tour->pageControl->currentPage(), 1);
    // An empty log shows that declining makes no platform request.
    EXPECT_TRUE(platform_.log->empty());
}

TEST_F(Tour, SureClosesTheAlertAndRunsTheReviewPrompt) {
    auto tour = makeTour();
    tour->btnContinue->tap();
    presentedAlert(*tour)->tapAction(1);
    platform_.runUntilIdle();
    EXPECT_EQ(tour->presentedViewController(), nullptr);
    // Accepting appends one platform request entry and records exactly one analytics event, with
    // the name and parameter checked below.
    ASSERT_FALSE(platform_.log->empty());
    EXPECT_EQ(platform_.log->back(), "review.request");
    ASSERT_EQ(platform_.backendAnalytics->events.size(), 1u);
    EXPECT_EQ(platform_.backendAnalytics->events[0].first, "Review");
    EXPECT_EQ(platform_.backendAnalytics->events[0].second["Asked:"], "First_Time");
}

TEST_F(Tour, ContinueOnTheSecondPageShowsNoAlert) {
    auto tour = makeTour();
    // The page is set directly, without scrolling, so this shows that Continue reads the page
    // control's current page: 1 goes to 2, at offset 750.
    tour->pageControl->setCurrentPage(1);
    tour->btnContinue->tap();
    EXPECT_EQ(tour->pageControl->currentPage(), 2);
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{750, 0}));
    EXPECT_EQ(tour->presentedViewController(), nullptr);
}

// On this fresh launch the scene's root is expected to be the tour.
TEST_F(Tour, ContinueOnTheLastPageFinishesTheTourInTheFirstScene) {
    auto scene = connect();
    ASSERT_NE(scene, nullptr);
    auto tour =
        std::dynamic_pointer_cast<OnBoardingViewController>(scene->window->rootViewController());
    ASSERT_NE(tour, nullptr);

    tour->btnContinue->tap();
    // The first Continue raises the alert, which must be declined; the next two taps go from page
    // 1 to 2 and then finish from the last page.
    presentedAlert(*tour)->tapAction(0);
    tour->btnContinue->tap();
    tour->btnContinue->tap();
    platform_.runUntilIdle();

    // The flag is both readable now and included in what the defaults last persisted.
    EXPECT_TRUE(platform_.defaults->boolForKey("introShowed"));
    EXPECT_EQ(platform_.defaults->lastPersisted()["introShowed"], true);
    EXPECT_EQ(scene->window->rootViewController()->storyboardIdentifier(),
              "HomeNavigationController");
    EXPECT_NE(
        dynamic_cast<platform::UINavigationController*>(scene->window->rootViewController().get()),
        nullptr);

    // The next connection starts on the storyboard's own screen.
    platform::applicationTerminate();
    auto next = connect();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->window->rootViewController()->storyboardIdentifier(),
              "HomeNavigationController");
}

// With no connected scene, finishing only stores the flag; the page stays at 2.
TEST_F(Tour, FinishingWithoutAConnectedSceneStoresTheFlagOnly) {
    auto tour = makeTour();
    tour->pageControl->setCurrentPage(2);
    tour->btnContinue->tap();
    EXPECT_TRUE(platform_.defaults->boolForKey("introShowed"));
    EXPECT_EQ(tour->pageControl->currentPage(), 2);
}

// One swipe: the offset where scrolling came to rest and the page expected.
struct SwipeCase {
    std::string name;
    double offsetX;
    long page;
};

// gtest calls PrintTo, so failures show each case by its name.
void PrintTo(const SwipeCase& c, std::ostream* os) {
    *os << c.name;
}

class TourSwipe : public Tour, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(TourSwipe, SetsThePageFromTheRestingOffset) {
    auto tour = makeTour();
    tour->scrollView->userEndDecelerating({GetParam().offsetX, 0});
    EXPECT_EQ(tour->pageControl->currentPage(), GetParam().page);
    EXPECT_EQ(tour->presentedViewController(), nullptr);
}

// With 375-wide pages: 562.5 / 375 = 1.5 rounds to 2; 187.5 gives 0.5 and rounds to 1; 187.4 gives
// about 0.4997 and rounds to 0. 5000 gives about 13.3, but the page stays at 2.
INSTANTIATE_TEST_SUITE_P(
    Offsets, TourSwipe,
    ::testing::Values(SwipeCase{"LastPage", 750, 2}, SwipeCase{"PageAndAHalfRoundsUp", 562.5, 2},
                      SwipeCase{"HalfPageRoundsUp", 187.5, 1}, SwipeCase{"JustUnderHalf", 187.4, 0},
                      SwipeCase{"SecondPage", 375, 1}, SwipeCase{"FirstPage", 0, 0},
                      SwipeCase{"PastTheEndClamps", 5000, 2}),
    [](const auto& info) { return info.param.name; });

// The page is offset / width rounded half away from zero: -0.5 gives -1 and -0.4997 gives 0. A
// zero or negative width or a NaN offset gives nullopt, and a huge quotient such as 1e300 / 375
// comes back capped at 1000000000.
TEST(PageForScrollOffset, RoundsHalvesAwayFromZeroAndRefusesWidthsWithoutPages) {
    EXPECT_EQ(platform::pageForScrollOffset(562.5, 375), 2);
    EXPECT_EQ(platform::pageForScrollOffset(-187.5, 375), -1);
    EXPECT_EQ(platform::pageForScrollOffset(-187.4, 375), 0);
    EXPECT_EQ(platform::pageForScrollOffset(100, 0), std::nullopt);
    EXPECT_EQ(platform::pageForScrollOffset(100, -375), std::nullopt);
    EXPECT_EQ(platform::pageForScrollOffset(std::nan(""), 375), std::nullopt);
    EXPECT_EQ(platform::pageForScrollOffset(1e300, 375), 1000000000);
}

// A swipe changes the page without an alert. Continue from page 0 raises the alert again even
// after it was once declined, so the prompt is not one-shot.
TEST_F(Tour, ASwipeShowsNoAlertButContinueOntoTheSecondPageAlwaysDoes) {
    auto tour = makeTour();
    tour->scrollView->userEndDecelerating({375, 0});
    EXPECT_EQ(tour->pageControl->currentPage(), 1);
    EXPECT_EQ(tour->presentedViewController(), nullptr);
    tour->scrollView->userEndDecelerating({0, 0});
    tour->btnContinue->tap();
    ASSERT_NE(presentedAlert(*tour), nullptr);
    presentedAlert(*tour)->tapAction(0);
    tour->scrollView->userEndDecelerating({0, 0});
    tour->btnContinue->tap();
    EXPECT_NE(presentedAlert(*tour), nullptr);
}

TEST_F(Tour, VerticalDragsSnapBackKeepingTheHorizontalOffset) {
    auto tour = makeTour();
    // The vertical part of a drag is dropped while the horizontal offset is kept.
    tour->scrollView->userDrag({120, 10});
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{120, 0}));
    tour->scrollView->userDrag({80, -4});
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{80, 0}));
}

TEST_F(Tour, ThePageControlScrollsWithoutAnAlert) {
    auto tour = makeTour();
    // Selecting page p moves the offset to 375p without going through Continue.
    tour->pageControl->userSelectPage(2);
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{750, 0}));
    tour->pageControl->userSelectPage(1);
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{375, 0}));
    EXPECT_EQ(tour->presentedViewController(), nullptr);
}

TEST_F(Tour, PageTouchedCopiesTheSendersPage) {
    auto tour = makeTour();
    platform::UIPageControl other;
    other.setNumberOfPages(3);
    other.setCurrentPage(2);
    // pageTouched copies the sender's current page even when the sender is not the tour's own
    // control, then scrolls to match.
    tour->pageTouched(&other);
    EXPECT_EQ(tour->pageControl->currentPage(), 2);
    EXPECT_EQ(tour->scrollView->contentOffset(), (CGPoint{750, 0}));
}

}  // namespace
