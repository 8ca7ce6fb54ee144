#pragma once

#include <memory>
#include <optional>
#include <string>

#include <letterpad/composer/slides.h>
#include <letterpad/platform/error.h>
#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>

namespace composer {

// The four-page composer: CV, job description, comments, letter.
class MainViewController final : public platform::UIViewController,
                                 public platform::UIScrollViewDelegate {
  public:
    // Loads the four page nibs from the main bundle.
    MainViewController();

    // Outlets, connected by the storyboard.
    std::shared_ptr<platform::UIPageControl> pageControl;
    std::shared_ptr<platform::UIScrollView> scrollView;
    std::shared_ptr<platform::UIButton> btnContinue;

    std::string cvText;
    std::string jdText;
    std::string comments;
    const long max_tokens = 750;

    const std::shared_ptr<CVSlide> slide1;
    const std::shared_ptr<JobDescriptionSlide> slide2;
    const std::shared_ptr<CommentsSlide> slide3;
    const std::shared_ptr<OutputSlide> slide4;

    void viewDidLoad() override;

    // Actions.
    void btnContinueTapped(platform::UIButton* sender);
    void pageControlChanged(platform::UIPageControl* sender);
    void pageControlTouchupInside(platform::UIPageControl* sender);
    void doneButtonTapped();

    void scrollViewDidScroll(platform::UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(platform::UIScrollView* scrollView) override;

    void setupSlideScrollView();
    void showToast(const std::string& message, platform::UIFont font);

    void generateLetter();
    void showLetterResult(std::optional<std::string> letter, std::optional<platform::Error> error);

    // How many times a generation has written its outcome to the output
    // page; lets a headless driver tell when its letter has arrived.
    int outcomesShown() const { return outcomesShown_; }

    static constexpr const char* kVerificationFailedText =
        "There was an issue verifying the request. Please try again later.";
    static constexpr const char* kRequestFailedText =
        "Sorry, there was an error processing your request.";
    // What the overlay says while a letter is awaited.
    static constexpr const char* kWritingText = "Writing your letter…";

  private:
    void scrollToPage(long page);
    int outcomesShown_ = 0;
};

// Gives a text view the keyboard bar with one button at its right end.
void addDoneButton(platform::UITextView& textView, const std::string& title,
                   std::function<void()> action);

}  // namespace composer
