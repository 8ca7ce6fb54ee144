/*
 * Drives a four-page composer: three text pages for the CV, the job description and comments, and
 * an output page for the letter. Continuing past the third page captures the texts, builds a
 * prompt and calls startRequest. startRequest fetches an attestation token, shows a cancellable
 * progress overlay and calls requestLetter. Back on the main queue, the reply stores a letter in
 * the history, sets the failure line and notifies the outcome observers. Drafts and edits to the
 * shown letter go into the data store at once, while the timer in scheduleSave spaces out the
 * writes to the file. File-local lists hold the live composers and the outcome observers.
 */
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
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/side_menu_view_controller.h>
#include <letterpad/text/prompt.h>
#include <letterpad/text/text.h>

namespace composer {

using namespace platform;

namespace {

// Process-wide switch read by restoreDraft and textViewDidChange; true until setKeepsDrafts turns
// it off.
bool& keepsDrafts() {
    static bool keeps = true;
    return keeps;
}

// The app's data store, when there is an app delegate whose store loaded.
NSManagedObjectContext* dataStore() {
    auto* app = shell::AppDelegate::current();
    return app != nullptr ? app->loadedViewContext() : nullptr;
}

void saveDataStore() {
    if (auto* app = shell::AppDelegate::current()) {
        app->saveChanges();
    }
}

// nextId only grows, so an id freed when an observation is destroyed is never handed to a later
// one.
struct OutcomeObservers {
    long nextId = 0;
    std::vector<std::pair<long, LetterOutcomeObservation::Observer>> list;
};

OutcomeObservers& outcomeObservers() {
    static OutcomeObservers observers;
    return observers;
}

// Every composer alive, for finding the one a screen holds.
std::vector<MainViewController*>& liveComposers() {
    static std::vector<MainViewController*> composers;
    return composers;
}

}  // namespace

// Ids start at 1, as nextId is incremented before use.
LetterOutcomeObservation::LetterOutcomeObservation(Observer observer)
    : id_(++outcomeObservers().nextId) {
    outcomeObservers().list.emplace_back(id_, std::move(observer));
}

LetterOutcomeObservation::~LetterOutcomeObservation() {
    // Matched by id rather than by function, since std::function values cannot be compared.
    std::erase_if(outcomeObservers().list,
                  [this](const auto& entry) { return entry.first == id_; });
}

void LetterOutcomeObservation::notify(const LetterOutcome& outcome) {
    // A copy: an observer may end its own observation.
    const auto observers = outcomeObservers().list;
    for (const auto& [id, observer] : observers) {
        observer(outcome);
    }
}

void MainViewController::setKeepsDrafts(bool keeps) {
    keepsDrafts() = keeps;
}

MainViewController::MainViewController()
    : slide1(Bundle::mainBundle().loadFirstNibObject<CVSlide>("CVSlide")),
      slide2(Bundle::mainBundle().loadFirstNibObject<JobDescriptionSlide>("JobDescriptionSlide")),
      slide3(Bundle::mainBundle().loadFirstNibObject<CommentsSlide>("CommentsSlide")),
      slide4(Bundle::mainBundle().loadFirstNibObject<OutputSlide>("OutputSlide")) {
    // Registered so composerShownBy and homeComposer can map a screen back to its composer; the
    // destructor removes it, so the list never holds a destroyed composer.
    liveComposers().push_back(this);
}

MainViewController::~MainViewController() {
    std::erase(liveComposers(), this);
}

void MainViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    scrollView->setDelegate(this);
    btnContinue->setMasksToBounds(true);
    // Four pages, 0 to 3: CV, job description, comments, output; undoManager and btnContinueTapped
    // rely on these indices.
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
    // Starts with no stored letter shown, which also hides the delete button.
    setShownLetter(std::nullopt);
    // Restored before the composer listens, so restoring is no typing.
    restoreDraft();
    slide1->textView->setDelegate(this);
    slide2->textView->setDelegate(this);
    slide3->textView->setDelegate(this);
    // The output page gets the delegate too: edits there go to keepLetterEdit, not into the draft.
    slide4->textView->setDelegate(this);
}

void MainViewController::restoreDraft() {
    if (!keepsDrafts()) {
        return;
    }
    auto* store = dataStore();
    if (store == nullptr) {
        return;
    }
    // Only the three input texts are restored; the output page stays empty until a letter is
    // written or chosen.
    if (auto draft = shell::LetterHistory(*store).draft()) {
        slide1->textView->setText(draft->cvText);
        slide2->textView->setText(draft->jdText);
        slide3->textView->setText(draft->comments);
    }
}

void MainViewController::textViewDidChange(UITextView* textView) {
    if (textView == slide4->textView.get()) {
        // settingOutput_ is true while setOutputText runs, so text the code puts on the output
        // page is not taken for a user's edit of the stored letter.
        if (!settingOutput_) {
            keepLetterEdit();
        }
        return;
    }
    if (!keepsDrafts()) {
        return;
    }
    auto* store = dataStore();
    if (store == nullptr) {
        return;
    }
    // The context holds the draft at once, so a move to the background saves
    // the latest text; the timer bounds how often typing writes the file.
    shell::LetterHistory(*store).keepDraft(
        {slide1->textView->text(), slide2->textView->text(), slide3->textView->text()});
    scheduleSave();
}

void MainViewController::keepLetterEdit() {
    auto* store = dataStore();
    // Edits are not kept while no stored letter is shown, e.g. when the output page holds the text
    // of a failed request.
    if (store == nullptr || !shownLetter_) {
        return;
    }
    // Only an edit that editLetter accepts schedules a save and refreshes an open side menu.
    if (shell::LetterHistory(*store).editLetter(*shownLetter_, slide4->textView->text())) {
        scheduleSave();
        if (sideMenu_) {
            sideMenu_->reloadLetters();
        }
    }
}

void MainViewController::setOutputText(const std::string& text) {
    settingOutput_ = true;
    slide4->textView->setText(text);
    settingOutput_ = false;
}

NSUndoManager* MainViewController::undoManager() {
    // No undo while the side menu or a presented controller covers the pages, or before the page
    // control exists; otherwise the current page's text view answers, e.g. page 2 gives the
    // comments view's manager.
    if (sideMenu_ || presentedViewController() || !pageControl) {
        return nullptr;
    }
    const std::shared_ptr<Slide> pages[] = {slide1, slide2, slide3, slide4};
    const long page = pageControl->currentPage();
    return page >= 0 && page < 4 ? pages[page]->textView->undoManager() : nullptr;
}

void MainViewController::scheduleSave() {
    // At most one save is pending: changes made before it fires are written by that same save,
    // since it saves the whole store.
    if (draftSave_) {
        return;
    }
    std::weak_ptr<UIViewController> weak = weak_from_this();
    draftSave_ = MainQueue::asyncAfter(kDraftSaveInterval, [weak] {
        if (auto self = weak.lock()) {
            // Cleared before saving, so the next change can schedule a new save.
            static_cast<MainViewController*>(self.get())->draftSave_.reset();
            saveDataStore();
        }
    });
}

void MainViewController::btnHistoryTapped(UIButton* /*sender*/) {
    toggleSideMenu();
}

void MainViewController::showSideMenu() {
    if (sideMenu_) {
        return;
    }
    // A new menu on each show, dropped again on hide; its callbacks hold the composer weakly, as
    // the Done actions do.
    auto menu = std::dynamic_pointer_cast<shell::SideMenuViewController>(
        UIStoryboard::storyboardWithName("Main").instantiateViewControllerWithIdentifier(
            "SideMenuViewController"));
    std::weak_ptr<UIViewController> weak = weak_from_this();
    menu->onChoose = [weak](NSManagedObjectID id) {
        if (auto self = weak.lock()) {
            static_cast<MainViewController*>(self.get())->showStoredLetter(id);
        }
    };
    menu->onClose = [weak] {
        if (auto self = weak.lock()) {
            static_cast<MainViewController*>(self.get())->hideSideMenu();
        }
    };
    // Editing ends first so the keyboard goes before the menu covers the composer's whole frame.
    view()->endEditing(true);
    const auto& menuView = menu->view();
    menuView->setFrame({0, 0, view()->frame().width(), view()->frame().height()});
    view()->addSubview(menuView);
    sideMenu_ = std::move(menu);
}

void MainViewController::hideSideMenu() {
    if (!sideMenu_) {
        return;
    }
    sideMenu_->view()->removeFromSuperview();
    sideMenu_.reset();
}

void MainViewController::toggleSideMenu() {
    if (sideMenu_) {
        hideSideMenu();
    } else {
        showSideMenu();
    }
}

void MainViewController::showStoredLetter(NSManagedObjectID id) {
    auto* store = dataStore();
    if (store == nullptr) {
        return;
    }
    // An id that no longer names a letter leaves everything as it was, the menu included.
    auto letter = shell::LetterHistory(*store).letter(id);
    if (!letter) {
        return;
    }
    hideSideMenu();
    // The stored letter is shown without counting as an edit, any failure line is cleared, and the
    // view moves to page 3.
    setOutputText(letter->letter);
    showFailureLine(std::nullopt);
    setShownLetter(id);
    pageControl->setCurrentPage(3);
    scrollToPage(pageControl->currentPage());
}

void MainViewController::setShownLetter(std::optional<NSManagedObjectID> id) {
    shownLetter_ = id;
    // btnDelete may be null, hence the check.
    if (slide4->btnDelete) {
        slide4->btnDelete->setHidden(!id.has_value());
    }
}

void MainViewController::deleteShownLetter() {
    if (!shownLetter_) {
        return;
    }
    auto alert = std::make_shared<UIAlertController>(kDeleteTitle, kDeleteMessage,
                                                     UIAlertController::Style::Alert);
    alert->addAction({"Cancel", UIAlertAction::Style::Cancel, nullptr});
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // The id is captured now and compared when Delete is chosen, so confirming only removes the
    // letter the alert was raised for.
    const NSManagedObjectID id = *shownLetter_;
    alert->addAction({"Delete", UIAlertAction::Style::Destructive, [weak, id](const auto&) {
                          auto self = weak.lock();
                          auto* composer = static_cast<MainViewController*>(self.get());
                          // Another letter may have arrived while the alert was up.
                          if (composer != nullptr && composer->shownLetter_ == id) {
                              composer->removeShownLetter();
                          }
                      }});
    presentViewController(alert, true, nullptr);
}

void MainViewController::removeShownLetter() {
    // Without a store or a shown letter, the output page is still cleared and the delete button
    // hidden.
    if (auto* store = dataStore(); store != nullptr && shownLetter_) {
        shell::LetterHistory(*store).remove(*shownLetter_);
        saveDataStore();
    }
    setOutputText("");
    setShownLetter(std::nullopt);
    if (sideMenu_) {
        sideMenu_->reloadLetters();
    }
}

void MainViewController::keepLetter(const std::string& letter) {
    auto* store = dataStore();
    if (store == nullptr) {
        // Without a store, the letter is shown but not kept, so there is nothing to delete.
        setShownLetter(std::nullopt);
        return;
    }
    // resultTexts_ is set by the reply handler around this call, so a retried request stores the
    // texts it was sent with; the member fields from the last generateLetter are the fallback.
    const shell::Draft texts = resultTexts_.value_or(shell::Draft{cvText, jdText, comments});
    auto id = shell::LetterHistory(*store).add(mainLoop().now(), texts.cvText, texts.jdText,
                                               texts.comments, letter);
    // Stored at once: a letter is worth more than a second of typing.
    saveDataStore();
    setShownLetter(id);
    if (sideMenu_) {
        sideMenu_->reloadLetters();
    }
}

void MainViewController::setupSlideScrollView() {
    const std::shared_ptr<UIView> pages[] = {slide1, slide2, slide3, slide4};
    layOutPages(*scrollView, view()->frame(), pages);
}

void MainViewController::scrollToPage(long page) {
    platform::scrollToPage(*scrollView, page);
}

void MainViewController::btnContinueTapped(UIButton* /*sender*/) {
    // Continue does nothing on the output page; moving from page 2 (comments) to the output page
    // starts a letter request.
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
    // Sets the page control to the page the scroll settled on, in widths of the view.
    followRestingPage(*sv, *pageControl, view()->frame().width());
}

void MainViewController::showToast(const std::string& message, UIFont font) {
    double w = view()->frame().width();
    // A 150 by 35 label centred across the view, 200 points from the top, e.g. x = 125 on a
    // 400-wide view; it fades out, and when the animation finishes it is removed and the success
    // overlay shows.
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
    // These members keep the texts of the latest generated request; keepLetter falls back to them
    // when resultTexts_ is unset.
    cvText = slide1->textView->text();
    jdText = slide2->textView->text();
    comments = slide3->textView->text();
    startRequest({letterPrompt(cvText, jdText, comments), shell::Draft{cvText, jdText, comments}});
}

void MainViewController::retryLetter() {
    // Only after a failure: showOutcome keeps the request for failures and clears it on success,
    // so a retry sends the original prompt and texts.
    if (!failedRequest_) {
        return;
    }
    debugLine("Retrying the letter request.");
    startRequest(*failedRequest_);
}

void MainViewController::startRequest(const LetterRequest& request) {
    // The token and reply callbacks hold the composer strongly, so it lives until the request
    // ends; only the cancel action holds it weakly.
    auto self = std::static_pointer_cast<MainViewController>(shared_from_this());
    // The old reason does not hold for the new request; a wait given up
    // brings it back, as the letter box keeps what it had.
    const std::optional<LetterFailure> lineBefore = lineFailure_;
    showFailureLine(std::nullopt);
    AppCheck::shared().tokenForcingRefresh(
        false, [self, request, lineBefore](std::optional<AppCheckToken> token,
                                           std::optional<Error> error) {
            // An attestation failure ends the request here with a NotVerified outcome, and no
            // letter request is sent.
            if (error) {
                debugLine("Failed to fetch attestation token: " + error->localizedDescription);
                self->setOutputText(kVerificationFailedText);
                self->setShownLetter(std::nullopt);
                // outcomesShown_ counts each outcome put on the output page: a letter, a request
                // error or a failed verification.
                ++self->outcomesShown_;
                self->showOutcome(std::unexpected(LetterFailure{LetterFailureKind::NotVerified,
                                                                notVerifiedReason(), *error}),
                                  request);
                return;
            }
            // Neither token nor error: nothing is shown, and the failure line stays cleared.
            if (!token) {
                return;
            }
            ProgressOverlay::Show(std::nullopt, true);
            // The user may stop waiting: the overlay goes, the output page keeps
            // what it had, and this request's reply is then ignored.
            auto abandoned = std::make_shared<bool>(false);
            std::weak_ptr<MainViewController> weak = self;
            ProgressOverlay::OfferCancel(kWritingText, [abandoned, weak, lineBefore] {
                *abandoned = true;
                ProgressOverlay::Dismiss();
                debugLine("Letter request abandoned; its reply will be ignored.");
                if (auto composer = weak.lock()) {
                    composer->showFailureLine(lineBefore);
                }
            });
            requestLetter(
                request.prompt, self->max_tokens, token->token,
                [self, abandoned, request](LetterOutcome outcome) {
                    // All view and store updates for the reply run on the main queue, after the
                    // abandoned flag is checked.
                    MainQueue::async([self, abandoned, request, outcome = std::move(outcome)] {
                        if (*abandoned) {
                            debugLine("Ignored the reply to an abandoned letter request.");
                            return;
                        }
                        // resultTexts_ is set only for the length of showLetterResult, whose
                        // keepLetter stores the letter with this request's texts; it is reset
                        // before the observers run.
                        self->resultTexts_ = request.texts;
                        if (outcome) {
                            // showLetterResult writes the output page and the history; showOutcome
                            // then sets the failure line, keeps or clears failedRequest_ and
                            // notifies the observers.
                            self->showLetterResult(*outcome, std::nullopt);
                        } else {
                            self->showLetterResult(std::nullopt, outcome.error().error);
                        }
                        self->resultTexts_.reset();
                        self->showOutcome(outcome, request);
                    });
                });
        });
}

void MainViewController::showOutcome(const LetterOutcome& outcome, const LetterRequest& request) {
    lastOutcome_ = outcome;
    if (outcome) {
        failedRequest_.reset();
        showFailureLine(std::nullopt);
    } else {
        failedRequest_ = request;
        showFailureLine(outcome.error());
    }
    LetterOutcomeObservation::notify(outcome);
}

void MainViewController::showFailureLine(const std::optional<LetterFailure>& failure) {
    lineFailure_ = failure;
    if (failure) {
        // The second argument is retryMayHelp's answer for this failure, e.g. false after a 422.
        slide4->showFailure(failure->reason, retryMayHelp(*failure));
    } else {
        slide4->showFailure(std::nullopt);
    }
}

void MainViewController::showLetterResult(std::optional<std::string> letter,
                                          std::optional<Error> error) {
    // The overlay is dismissed for both results; with neither a letter nor an error, nothing else
    // changes.
    ProgressOverlay::Dismiss();
    if (letter) {
        debugLine("word count " + std::to_string(wordCount(*letter)));
        setOutputText(*letter);
        keepLetter(*letter);
        ++outcomesShown_;
        // Only a received letter, never a failure, gives the review request a chance.
        engagement::ReviewApp::requestReviewIfDue();
    } else if (error) {
        setOutputText(kRequestFailedText);
        setShownLetter(std::nullopt);
        ++outcomesShown_;
        debugLine("Error: " + error->description());
    }
}

// A screen shows a composer when it is that composer or the navigation stack the composer tops; a
// composer with another screen above it in its stack is not returned.
MainViewController* composerShownBy(const UIViewController& screen) {
    for (auto* composer : liveComposers()) {
        if (composer == &screen) {
            return composer;
        }
        const UIViewController* stack = composer->navigationController();
        if (stack == &screen && composer->navigationController()->topViewController() == composer) {
            return composer;
        }
    }
    return nullptr;
}

// Unlike composerShownBy, this also finds a composer that is lower in its stack.
std::shared_ptr<MainViewController> homeComposer(const UIViewController& home) {
    for (auto* composer : liveComposers()) {
        const UIViewController* stack = composer->navigationController();
        if (composer == &home || stack == &home) {
            // The composer's own control block, without a cast.
            return {composer->shared_from_this(), composer};
        }
    }
    return nullptr;
}

// A window without a root controller shows no composer.
MainViewController* composerOnScreen(UIWindow& window) {
    const auto& root = window.rootViewController();
    return root ? composerShownBy(*root) : nullptr;
}

void addDoneButton(UITextView& textView, const std::string& title, std::function<void()> action) {
    // A 44-point toolbar as wide as the main screen, with a flexible space ahead of its one titled
    // button.
    auto toolbar =
        std::make_shared<UIToolbar>(CGRect{0, 0, UIScreen::mainScreen().bounds().width(), 44});
    toolbar->setItems(
        {UIBarButtonItem::flexibleSpace(),
         UIBarButtonItem::titled(title, UIBarButtonItem::Style::Plain, std::move(action))},
        false);
    textView.setInputAccessoryView(toolbar);
}

}  // namespace composer
