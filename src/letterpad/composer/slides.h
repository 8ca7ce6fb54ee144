#pragma once

// The composer's four page views. Their nibs build the layout, set the
// texts and connect `textView` and the buttons' actions.

#include <memory>

#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>

namespace composer {

class Slide : public platform::UIView {
  public:
    using UIView::UIView;
    std::shared_ptr<platform::UITextView> textView;

  protected:
    // The first view controller up the responder chain, if any.
    platform::UIViewController* owningController() const;
};

// Pages that fill their text from the clipboard.
class PasteSlide : public Slide {
  public:
    using Slide::Slide;
    void btnPasteTapped(platform::UIButton* sender);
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
};

}  // namespace composer
