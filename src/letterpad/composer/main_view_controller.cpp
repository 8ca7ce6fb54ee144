#include <letterpad/composer/main_view_controller.h>

#include <cmath>

#include <letterpad/composer/send_letter_request.h>
#include <letterpad/engagement/review_app.h>
#include <letterpad/platform/attestation.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/progress_overlay.h>
#include <letterpad/platform/runloop.h>
#include <letterpad/platform/ui/application.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/platform/ui/paging.h>
#include <letterpad/text/prompt.h>
#include <letterpad/text/text.h>

namespace composer {

using namespace platform;

MainViewController::MainViewController()
    : slide1(Bundle::mainBundle().loadFirstNibObject<CVSlide>("CVSlide")),
      slide2(Bundle::mainBundle().loadFirstNibObject<JobDescriptionSlide>("JobDescriptionSlide")),
      slide3(Bundle::mainBundle().loadFirstNibObject<CommentsSlide>("CommentsSlide")),
      slide4(Bundle::mainBundle().loadFirstNibObject<OutputSlide>("OutputSlide")) {}

void MainViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    scrollView->setDelegate(this);
    btnContinue->setMasksToBounds(true);
    pageControl->setNumberOfPages(4);
    pageControl->setCurrentPage(0);
    view()->bringSubviewToFront(pageControl.get());
    // The actions hold the composer weakly: the text views outlive nothing
    // of it, but a cycle would keep both alive for ever.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    auto done = [weak] {
        if (auto self = weak.lock()) {
            static_cast<MainViewController*>(self.get())->doneButtonTapped();
        }
    };
    addDoneButton(*slide1->textView, "Done", done);
    addDoneButton(*slide2->textView, "Done", done);
    addDoneButton(*slide3->textView, "Done", done);
    setupSlideScrollView();
}

void MainViewController::setupSlideScrollView() {
    const std::shared_ptr<UIView> pages[] = {slide1, slide2, slide3, slide4};
    layOutPages(*scrollView, view()->frame(), pages);
}

void MainViewController::scrollToPage(long page) {
    platform::scrollToPage(*scrollView, page);
}

void MainViewController::btnContinueTapped(UIButton* /*sender*/) {
    long p = pageControl->currentPage();
    if (p == 3) {
        return;
    }
    pageControl->setCurrentPage(p + 1);
    scrollToPage(pageControl->currentPage());
    if (p == 2) {
        generateLetter();
    }
}

void MainViewController::pageControlChanged(UIPageControl* sender) {
    pageControl->setCurrentPage(sender->currentPage());
    scrollToPage(pageControl->currentPage());
}

void MainViewController::pageControlTouchupInside(UIPageControl* /*sender*/) {
    scrollToPage(pageControl->currentPage());
}

void MainViewController::doneButtonTapped() {
    view()->endEditing(true);
}

void MainViewController::scrollViewDidScroll(UIScrollView* sv) {
    keepHorizontal(*sv);
}

void MainViewController::scrollViewDidEndDecelerating(UIScrollView* sv) {
    followRestingPage(*sv, *pageControl, view()->frame().width());
}

void MainViewController::showToast(const std::string& message, UIFont font) {
    double w = view()->frame().width();
    auto label = std::make_shared<UILabel>(CGRect{w / 2 - 75, 200, 150, 35});
    label->setBackgroundColor(UIColor::blackColor().colorWithAlphaComponent(0.6));
    label->setTextColor(UIColor::whiteColor());
    label->setFont(font);
    label->setTextAlignment(NSTextAlignment::Center);
    label->setText(message);
    label->setAlpha(1.0);
    label->layer().cornerRadius = 10;
    label->setMasksToBounds(true);
    view()->addSubview(label);
    UIView::animate(
        4.0, 0.1, UIViewAnimationCurve::EaseOut, [label] { label->setAlpha(0.0); },
        [label](bool /*finished*/) {
            label->removeFromSuperview();
            ProgressOverlay::ShowSuccess(std::nullopt, true);
        });
}

void MainViewController::generateLetter() {
    cvText = slide1->textView->text();
    jdText = slide2->textView->text();
    comments = slide3->textView->text();
    std::string prompt = letterPrompt(cvText, jdText, comments);
    auto self = std::static_pointer_cast<MainViewController>(shared_from_this());
    AppCheck::shared().tokenForcingRefresh(
        false, [self, prompt](std::optional<AppCheckToken> token, std::optional<Error> error) {
            if (error) {
                debugLine("Failed to fetch attestation token: " + error->localizedDescription);
                self->slide4->textView->setText(kVerificationFailedText);
                ++self->outcomesShown_;
                return;
            }
            if (!token) {
                return;
            }
            ProgressOverlay::Show(std::nullopt, true);
            // The user may stop waiting: the overlay goes, the output page keeps
            // what it had, and this request's reply is then ignored.
            auto abandoned = std::make_shared<bool>(false);
            ProgressOverlay::OfferCancel(kWritingText, [abandoned] {
                *abandoned = true;
                ProgressOverlay::Dismiss();
                debugLine("Letter request abandoned; its reply will be ignored.");
            });
            sendLetterRequest(
                prompt, self->max_tokens, token->token,
                [self, abandoned](std::optional<std::string> letter, std::optional<Error> failure) {
                    MainQueue::async([self, abandoned, letter = std::move(letter),
                                      failure = std::move(failure)] {
                        if (*abandoned) {
                            debugLine("Ignored the reply to an abandoned letter request.");
                            return;
                        }
                        self->showLetterResult(letter, failure);
                    });
                });
        });
}

void MainViewController::showLetterResult(std::optional<std::string> letter,
                                          std::optional<Error> error) {
    ProgressOverlay::Dismiss();
    if (letter) {
        debugLine("word count " + std::to_string(wordCount(*letter)));
        slide4->textView->setText(*letter);
        ++outcomesShown_;
        engagement::ReviewApp::requestReviewIfDue();
    } else if (error) {
        slide4->textView->setText(kRequestFailedText);
        ++outcomesShown_;
        debugLine("Error: " + error->description());
    }
}

void addDoneButton(UITextView& textView, const std::string& title, std::function<void()> action) {
    auto toolbar =
        std::make_shared<UIToolbar>(CGRect{0, 0, UIScreen::mainScreen().bounds().width(), 44});
    toolbar->setItems(
        {UIBarButtonItem::flexibleSpace(),
         UIBarButtonItem::titled(title, UIBarButtonItem::Style::Plain, std::move(action))},
        false);
    textView.setInputAccessoryView(toolbar);
}

}  // namespace composer
