#pragma once

// The composer's four page views. Their nibs build the layout, set the
// texts and connect `textView` and the buttons' actions.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>

namespace composer {

class MainViewController;

class Slide : public platform::UIView {
  public:
    using UIView::UIView;
    std::shared_ptr<platform::UITextView> textView;
    // The page's name ("Your CV"), which a window's title repeats.
    std::shared_ptr<platform::UILabel> titleLabel;

  protected:
    // The first view controller up the responder chain, if any.
    platform::UIViewController* owningController() const;
    // That controller, when it is a composer.
    MainViewController* owningComposer() const;
};

// Pages that fill their text from the clipboard or from a file (chosen with
// Open… or dropped onto the page).
class PasteSlide : public Slide {
  public:
    using Slide::Slide;
    void btnPasteTapped(platform::UIButton* sender);
    // Asks the platform's file chooser for a file, then opens it; a cancelled
    // chooser changes nothing.
    void btnOpenTapped(platform::UIButton* sender);
    // Opens the first of the files dropped onto the page.
    void filesDropped(const std::vector<std::filesystem::path>& files);
    // Replaces the page's text with the file's, as one undo step named
    // `stepName`. A file that cannot be used leaves the text as it was and
    // shows an alert that names the file and says why.
    void openFile(const std::filesystem::path& file, const std::string& stepName = kOpenStep);

    // The chooser's title, from the nib ("Open your CV").
    std::string openTitle;

    static constexpr const char* kOpenFailedTitle = "The file could not be opened";
    // The names of the undo steps: "Undo Paste".
    static constexpr const char* kPasteStep = "Paste";
    static constexpr const char* kOpenStep = "Open File";
    static constexpr const char* kDropStep = "Drop";
};

class CVSlide final : public PasteSlide {
  public:
    using PasteSlide::PasteSlide;
};

class JobDescriptionSlide final : public PasteSlide {
  public:
    using PasteSlide::PasteSlide;
};

class CommentsSlide final : public Slide {
  public:
    using Slide::Slide;
};

class OutputSlide final : public Slide {
  public:
    using Slide::Slide;
    void btnCopyTapped(platform::UIButton* sender);
    void btnShareTapped(platform::UIButton* sender);
    // Shown while the page holds a letter of the history.
    std::shared_ptr<platform::UIButton> btnDelete;
    void btnDeleteTapped(platform::UIButton* sender);

    // Under the letter box after a failed request: why, and a button that
    // sends the same request again.
    std::shared_ptr<platform::UILabel> failureLabel;
    std::shared_ptr<platform::UIButton> btnRetry;
    void btnRetryTapped(platform::UIButton* sender);
    // Shows the reason (with Retry where sending again may help), or (no
    // reason) hides both; the letter box makes room for the line.
    void showFailure(const std::optional<std::string>& reason, bool offersRetry = true);
    bool showsFailure() const;
    // Between the failure line's place and the buttons under it.
    static constexpr double kFailureGap = 4;
};

}  // namespace composer
