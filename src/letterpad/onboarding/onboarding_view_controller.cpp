#include <letterpad/onboarding/onboarding_view_controller.h>

#include <cmath>
#include <utility>

#include <letterpad/engagement/review_app.h>
#include <letterpad/platform/defaults.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/scene_delegate.h>

namespace engagement {

namespace {
constexpr const char* kIntroShowedKey = "introShowed";
constexpr const char* kAlertTitle = "Please help us grow 🙏";
constexpr const char* kAlertMessage = "Can you show us some love?";
}  // namespace

void TourSlide::setImageView(std::shared_ptr<platform::UIImageView> imageView) {
    imageView_ = std::move(imageView);
    if (imageView_) {
        imageView_->setCornerRadius(kImageCornerRadius);
        imageView_->setMasksToBounds(true);
    }
}

OnBoardingViewController::OnBoardingViewController() {
    auto& bundle = platform::Bundle::mainBundle();
    slide1 = bundle.loadFirstNibObject<Slide1>("Slide1");
    slide2 = bundle.loadFirstNibObject<Slide2>("Slide2");
    slide3 = bundle.loadFirstNibObject<Slide3>("Slide3");
}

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

void OnBoardingViewController::setupSlideScrollView() {
    if (!scrollView) {
        return;
    }
    const platform::CGRect viewFrame = view()->frame();
    const double W = viewFrame.width();
    const double H = viewFrame.height();
    scrollView->setFrame({0, 0, W, H});
    scrollView->setContentSize({kNumberOfPages * W, H});
    scrollView->setPagingEnabled(true);
    const double w = scrollView->frame().width();
    const double h = scrollView->frame().height();
    const std::shared_ptr<platform::UIView> pages[] = {slide1, slide2, slide3};
    for (int k = 0; k < kNumberOfPages; ++k) {
        if (pages[k]) {
            pages[k]->setFrame({k * w, 0, w, h});
        }
    }
    for (const auto& page : pages) {
        if (page) {
            scrollView->addSubview(page);
        }
    }
}

void OnBoardingViewController::scrollToCurrentPage() {
    if (!scrollView || !pageControl) {
        return;
    }
    const double w = scrollView->frame().width();
    scrollView->setContentOffset({static_cast<double>(pageControl->currentPage()) * w, 0}, true);
}

void OnBoardingViewController::pageChanged(platform::UIControl* /*sender*/) {
    scrollToCurrentPage();
}

void OnBoardingViewController::pageTouched(platform::UIPageControl* sender) {
    if (sender != nullptr && pageControl) {
        pageControl->setCurrentPage(sender->currentPage());
    }
    scrollToCurrentPage();
}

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
    if (pageControl->currentPage() == kReviewAlertPage) {
        showReviewAlert();
    }
}

void OnBoardingViewController::finishTour() {
    // Stored first, so the tour counts as finished even without a window.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(true, kIntroShowedKey);
    defaults.synchronize();
    auto home =
        platform::UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
            "HomeNavigationController");
    const auto& scenes = platform::UIApplication::shared().connectedScenes();
    if (scenes.empty()) {
        return;
    }
    auto* sceneDelegate = dynamic_cast<shell::SceneDelegate*>(scenes.front()->delegate.get());
    if (sceneDelegate == nullptr) {
        return;
    }
    if (auto window = sceneDelegate->window()) {
        // This controller may go with the old root: the caller keeps it alive.
        window->setRootViewController(std::move(home));
    }
}

void OnBoardingViewController::showReviewAlert() {
    auto alert = std::make_shared<platform::UIAlertController>(
        kAlertTitle, kAlertMessage, platform::UIAlertController::Style::Alert);
    alert->addAction({"Next time", platform::UIAlertAction::Style::Default, nullptr});
    alert->addAction({"Sure!", platform::UIAlertAction::Style::Default,
                      [](const platform::UIAlertAction&) { ReviewApp::requestReviewIfDue(); }});
    presentViewController(std::move(alert), true, nullptr);
}

void OnBoardingViewController::scrollViewDidEndDecelerating(platform::UIScrollView* scroll) {
    if (scroll == nullptr || !pageControl) {
        return;
    }
    if (auto page =
            platform::pageForScrollOffset(scroll->contentOffset().x, view()->frame().width())) {
        pageControl->setCurrentPage(*page);
    }
}

void OnBoardingViewController::scrollViewDidScroll(platform::UIScrollView* scroll) {
    if (scroll == nullptr) {
        return;
    }
    const platform::CGPoint offset = scroll->contentOffset();
    if (offset.y != 0) {
        scroll->setContentOffset({offset.x, 0}, false);
    }
}

}  // namespace engagement
