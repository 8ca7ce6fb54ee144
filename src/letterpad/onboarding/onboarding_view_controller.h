#pragma once

#include <memory>
#include <optional>

#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>

namespace onboarding {

// Whether the tour has been seen, kept in the user defaults. Reading
// registers the default false first.
inline constexpr const char* kIntroShowedKey = "introShowed";
bool isIntroShown();
void markIntroShown();

// A page of the tour. Its picture's view gets rounded corners that clip it
// whenever the page's nib connects it.
class TourSlide : public platform::UIView {
  public:
    using UIView::UIView;
    static constexpr double kImageCornerRadius = 20;

    const std::shared_ptr<platform::UIImageView>& imageView() const { return imageView_; }
    void setImageView(std::shared_ptr<platform::UIImageView> imageView);

  private:
    std::shared_ptr<platform::UIImageView> imageView_;
};

class Slide1 final : public TourSlide {
  public:
    using TourSlide::TourSlide;
};
class Slide2 final : public TourSlide {
  public:
    using TourSlide::TourSlide;
};
class Slide3 final : public TourSlide {
  public:
    using TourSlide::TourSlide;
};

// The first-run tour: three pages, a page control and Continue. Continue onto
// the second page asks for a rating; Continue on the last page ends the tour
// and installs the home navigation stack in the first connected scene.
class OnBoardingViewController : public platform::UIViewController,
                                 public platform::UIScrollViewDelegate {
  public:
    static constexpr long kNumberOfPages = 3;
    static constexpr long kLastPage = 2;
    static constexpr long kReviewAlertPage = 1;

    // Loads the nibs "Slide1", "Slide2" and "Slide3" from the main bundle.
    OnBoardingViewController();

    // Outlets, connected by the storyboard.
    std::shared_ptr<platform::UIButton> btnContinue;
    std::shared_ptr<platform::UIScrollView> scrollView;
    std::shared_ptr<platform::UIPageControl> pageControl;

    std::shared_ptr<Slide1> slide1;
    std::shared_ptr<Slide2> slide2;
    std::shared_ptr<Slide3> slide3;

    void viewDidLoad() override;

    void pageChanged(platform::UIControl* sender);
    void pageTouched(platform::UIPageControl* sender);
    void btnContinueTapped(platform::UIButton* sender);

    void scrollViewDidEndDecelerating(platform::UIScrollView* scrollView) override;
    void scrollViewDidScroll(platform::UIScrollView* scrollView) override;

  private:
    void setupSlideScrollView();
    void scrollToCurrentPage();
    void showReviewAlert();
    void finishTour();
};

}  // namespace onboarding
