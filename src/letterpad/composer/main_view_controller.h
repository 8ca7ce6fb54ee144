#pragma once

#include <memory>
#include <optional>
#include <string>

#include <letterpad/composer/letter_outcome.h>
#include <letterpad/composer/slides.h>
#include <letterpad/platform/error.h>
#include <letterpad/platform/runloop.h>
#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>
#include <letterpad/shell/letter_history.h>

namespace platform {
class UIWindow;
}
namespace shell {
class SideMenuViewController;
}

namespace composer {

// The four-page composer: CV, job description, comments, letter. With the
// app delegate's data store loaded, it keeps the three texts as a draft
// while they are typed (saved at most once a second, and with the rest of
// the store at background), restores them when it loads, keeps every letter
// it shows in the history, and shows the history in the side menu.
class MainViewController final : public platform::UIViewController,
                                 public platform::UIScrollViewDelegate,
                                 public platform::UITextViewDelegate {
  public:
    // Loads the four page nibs from the main bundle.
    MainViewController();
    ~MainViewController() override;
    MainViewController(const MainViewController&) = delete;
    MainViewController& operator=(const MainViewController&) = delete;

    // Outlets, connected by the storyboard.
    std::shared_ptr<platform::UIPageControl> pageControl;
    std::shared_ptr<platform::UIScrollView> scrollView;
    std::shared_ptr<platform::UIButton> btnContinue;
    std::shared_ptr<platform::UIButton> btnHistory;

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
    void btnHistoryTapped(platform::UIButton* sender);

    void scrollViewDidScroll(platform::UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(platform::UIScrollView* scrollView) override;
    void textViewDidChange(platform::UITextView* textView) override;

    void setupSlideScrollView();
    void showToast(const std::string& message, platform::UIFont font);

    void generateLetter();
    void showLetterResult(std::optional<std::string> letter, std::optional<platform::Error> error);

    // How many times a generation has written its outcome to the output
    // page; lets a headless driver tell when its letter has arrived.
    int outcomesShown() const { return outcomesShown_; }
    // The outcome the letter page shows, once a generation has ended.
    const std::optional<LetterOutcome>& lastOutcome() const { return lastOutcome_; }
    // Sends the request that failed last again (fresh token, same texts),
    // from the letter page's Retry.
    void retryLetter();

    // The undo steps of the page in view: none while the history is open.
    platform::NSUndoManager* undoManager() override;

    // The side menu over the composer, listing the history.
    void showSideMenu();
    void hideSideMenu();
    void toggleSideMenu();
    const std::shared_ptr<shell::SideMenuViewController>& sideMenu() const { return sideMenu_; }

    // Puts a stored letter on the letter page and moves there.
    void showStoredLetter(platform::NSManagedObjectID id);
    // The stored letter the letter page shows, if it shows one.
    std::optional<platform::NSManagedObjectID> shownLetter() const { return shownLetter_; }
    // Asks, then removes the shown letter from the history and the page.
    void deleteShownLetter();

    // Whether composers keep and restore the draft (on by default; a front
    // end that fills the pages itself turns it off).
    static void setKeepsDrafts(bool keeps);
    static constexpr double kDraftSaveInterval = 1.0;

    static constexpr const char* kDeleteTitle = "Delete this letter?";
    static constexpr const char* kDeleteMessage = "It will be removed from your history.";

    static constexpr const char* kVerificationFailedText =
        "There was an issue verifying the request. Please try again later.";
    static constexpr const char* kRequestFailedText =
        "Sorry, there was an error processing your request.";
    // What the overlay says while a letter is awaited.
    static constexpr const char* kWritingText = "Writing your letter…";

  private:
    struct LetterRequest {
        std::string prompt;
        shell::Draft texts;
    };
    void startRequest(const LetterRequest& request);
    void showOutcome(const LetterOutcome& outcome, const LetterRequest& request);
    // The failure line under the letter box: a failure's reason, or none.
    void showFailureLine(const std::optional<LetterFailure>& failure);
    // Writes the letter box as the app (not the user) does.
    void setOutputText(const std::string& text);
    void keepLetterEdit();
    void scheduleSave();
    void scrollToPage(long page);
    void restoreDraft();
    void keepLetter(const std::string& letter);
    void setShownLetter(std::optional<platform::NSManagedObjectID> id);
    void removeShownLetter();

    int outcomesShown_ = 0;
    std::shared_ptr<shell::SideMenuViewController> sideMenu_;
    std::optional<platform::NSManagedObjectID> shownLetter_;
    std::optional<platform::TimerId> draftSave_;
    // The texts of the generation whose result is being shown.
    std::optional<shell::Draft> resultTexts_;
    std::optional<LetterOutcome> lastOutcome_;
    // What Retry sends: the request whose failure the letter page shows.
    std::optional<LetterRequest> failedRequest_;
    // The failure the line under the letter box gives, if it shows one.
    std::optional<LetterFailure> lineFailure_;
    bool settingOutput_ = false;
};

// Hears every letter request's outcome, from every composer, for as long as
// the returned handle lives. For front ends that report it (a command's
// exit status, a window's title).
class LetterOutcomeObservation {
  public:
    using Observer = std::function<void(const LetterOutcome&)>;
    explicit LetterOutcomeObservation(Observer observer);
    ~LetterOutcomeObservation();
    LetterOutcomeObservation(const LetterOutcomeObservation&) = delete;
    LetterOutcomeObservation& operator=(const LetterOutcomeObservation&) = delete;

  private:
    friend class MainViewController;
    static void notify(const LetterOutcome& outcome);
    long id_;
};

// Composers are known by identity, so that a front end reaches the one a
// screen holds without asking the type system.
//
// The composer `screen` is, or the one at the top of the home stack
// `screen` is; none for the tour or another screen.
MainViewController* composerShownBy(const platform::UIViewController& screen);
// The composer of the home stack `home` (or `home` itself), whatever is
// pushed over it; none when `home` holds no composer (the tour).
std::shared_ptr<MainViewController> homeComposer(const platform::UIViewController& home);
// The composer a window shows at the top of its home stack, if any.
MainViewController* composerOnScreen(platform::UIWindow& window);

// Gives a text view the keyboard bar with one button at its right end.
void addDoneButton(platform::UITextView& textView, const std::string& title,
                   std::function<void()> action);

}  // namespace composer
