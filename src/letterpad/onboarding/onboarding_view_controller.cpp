/*
 * Runs the first-run tour. A flag in the standard user defaults records when the tour is done, and
 * each slide's image view gets clipped rounded corners. The controller loads three slides from
 * nibs and lays them into a paged scroll view. The page control holds the current page: Continue,
 * page-control events and a settled swipe update it, and scrollToCurrentPage moves the scroll view
 * to match. Moving onto page 1 asks for a review, and Continue on the last page stores the flag
 * and replaces the first scene's root controller with the home stack.
 */
#include <letterpad/onboarding/onboarding_view_controller.h>

#include <cmath>
#include <utility>

#include <letterpad/engagement/review_app.h>
#include <letterpad/platform/defaults.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/platform/ui/paging.h>

namespace onboarding {

namespace {
constexpr const char* kAlertTitle = "Please help us grow 🙏";
constexpr const char* kAlertMessage = "Can you show us some love?";
}  // namespace

// Registering false first makes a never-written key read false, while a value stored by
// markIntroShown still wins because stored values are looked up before registered ones.
bool isIntroShown() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.registerDefaults({{kIntroShowedKey, false}});
    return defaults.boolForKey(kIntroShowedKey);
}

// The flag is flushed at once through synchronize rather than left only in the in-memory stored
// values.
void markIntroShown() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(true, kIntroShowedKey);
    defaults.synchronize();
}

// Styling happens when the view is set, so a null view is stored without styling and a replacement
// view is styled in turn.
void TourSlide::setImageView(std::shared_ptr<platform::UIImageView> imageView) {
    imageView_ = std::move(imageView);
    if (imageView_) {
        imageView_->setCornerRadius(kImageCornerRadius);
        imageView_->setMasksToBounds(true);
    }
}

// The slides exist before any outlet is connected; setupSlideScrollView places them once the view
// has loaded.
OnBoardingViewController::OnBoardingViewController() {
    auto& bundle = platform::Bundle::mainBundle();
    slide1 = bundle.loadFirstNibObject<Slide1>("Slide1");
    slide2 = bundle.loadFirstNibObject<Slide2>("Slide2");
    slide3 = bundle.loadFirstNibObject<Slide3>("Slide3");
}

// Each outlet may be missing and is then skipped. The page control is raised above the scroll view
// so the slide pages laid out later do not cover it.
void OnBoardingViewController::viewDidLoad() {
    platform::UIViewController::viewDidLoad();
    if (scrollView) {
        scrollView->setDelegate(this);
    }
    if (btnContinue) {
        btnContinue->setMasksToBounds(true);
    }
    if (pageControl) {
        pageControl->setNumberOfPages(kNumberOfPages);
        pageControl->setCurrentPage(0);
        view()->bringSubviewToFront(pageControl.get());
    }
    setupSlideScrollView();
}

// The array order gives slide1, slide2 and slide3 the page indices 0, 1 and 2, matching kLastPage
// = 2, and each page is sized from the controller's view frame.
void OnBoardingViewController::setupSlideScrollView() {
    if (!scrollView) {
        return;
    }
    const std::shared_ptr<platform::UIView> pages[] = {slide1, slide2, slide3};
    platform::layOutPages(*scrollView, view()->frame(), pages);
}

void OnBoardingViewController::scrollToCurrentPage() {
    if (!scrollView || !pageControl) {
        return;
    }
    platform::scrollToPage(*scrollView, pageControl->currentPage());
}

void OnBoardingViewController::pageChanged(platform::UIControl* /*sender*/) {
    scrollToCurrentPage();
}

// The sender's page is copied into the outlet first, so the scroll follows the page that was
// touched.
void OnBoardingViewController::pageTouched(platform::UIPageControl* sender) {
    if (sender != nullptr && pageControl) {
        pageControl->setCurrentPage(sender->currentPage());
    }
    scrollToCurrentPage();
}

// Trace: on page 0, Continue sets page 1, scrolls, and shows the review alert. On page 1 it moves
// to page 2. On page 2 it ends the tour and leaves the page unchanged.
void OnBoardingViewController::btnContinueTapped(platform::UIButton* /*sender*/) {
    if (!pageControl) {
        return;
    }
    if (pageControl->currentPage() == kLastPage) {
        finishTour();
        return;
    }
    pageControl->setCurrentPage(pageControl->currentPage() + 1);
    scrollToCurrentPage();
    // Checked after the increment, so the alert appears on arriving at page 1, not on leaving it.
    if (pageControl->currentPage() == kReviewAlertPage) {
        showReviewAlert();
    }
}

void OnBoardingViewController::finishTour() {
    // Stored first, so the tour counts as finished even without a window.
    markIntroShown();
    auto home =
        platform::UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
            "HomeNavigationController");
    // Only the first connected scene's window is changed. With no scene, the flag is still stored
    // but the tour stays on screen.
    const auto& scenes = platform::UIApplication::shared().connectedScenes();
    if (scenes.empty()) {
        return;
    }
    if (const auto& window = scenes.front()->window) {
        // This controller may go with the old root: the caller keeps it alive.
        window->setRootViewController(std::move(home));
    }
}

void OnBoardingViewController::showReviewAlert() {
    auto alert = std::make_shared<platform::UIAlertController>(
        kAlertTitle, kAlertMessage, platform::UIAlertController::Style::Alert);
    // "Next time" has no handler and only closes the alert. "Sure!" hands the decision to
    // engagement::ReviewApp::requestReviewIfDue.
    alert->addAction({"Next time", platform::UIAlertAction::Style::Default, nullptr});
    alert->addAction(
        {"Sure!", platform::UIAlertAction::Style::Default,
         [](const platform::UIAlertAction&) { engagement::ReviewApp::requestReviewIfDue(); }});
    presentViewController(std::move(alert), true, nullptr);
}

// After a swipe settles, the page control is brought in line with the scroll view's resting
// position, using the view's width as the page width.
void OnBoardingViewController::scrollViewDidEndDecelerating(platform::UIScrollView* scroll) {
    if (scroll == nullptr || !pageControl) {
        return;
    }
    platform::followRestingPage(*scroll, *pageControl, view()->frame().width());
}

// Runs on every offset change, not only when scrolling ends.
void OnBoardingViewController::scrollViewDidScroll(platform::UIScrollView* scroll) {
    if (scroll == nullptr) {
        return;
    }
    platform::keepHorizontal(*scroll);
}

}  // namespace onboarding
