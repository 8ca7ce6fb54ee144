#include <letterpad/composer/slides.h>

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/platform/ui/application.h>

namespace composer {

using platform::UIPasteboard;

platform::UIViewController* Slide::owningController() const {
    for (auto* r = nextResponder(); r; r = r->nextResponder()) {
        if (auto vc = dynamic_cast<platform::UIViewController*>(r)) {
            return vc;
        }
    }
    return nullptr;
}

void PasteSlide::btnPasteTapped(platform::UIButton* /*sender*/) {
    if (auto text = UIPasteboard::generalPasteboard().string()) {
        textView->setText(*text);
    }
}

void OutputSlide::btnCopyTapped(platform::UIButton* /*sender*/) {
    UIPasteboard::generalPasteboard().setString(textView->text());
    if (auto composer = dynamic_cast<MainViewController*>(owningController())) {
        composer->showToast("Copied to clipboard", platform::UIFont::systemFontOfSize(16));
    }
}

void OutputSlide::btnShareTapped(platform::UIButton* sender) {
    auto sheet = std::make_shared<platform::UIActivityViewController>(
        std::vector<std::string>{textView->text()});
    if (auto popover = sheet->popoverPresentationController()) {
        popover->sourceView = sender;
    }
    if (auto controller = owningController()) {
        controller->presentViewController(sheet, true, nullptr);
    }
}

void OutputSlide::btnDeleteTapped(platform::UIButton* /*sender*/) {
    if (auto composer = dynamic_cast<MainViewController*>(owningController())) {
        composer->deleteShownLetter();
    }
}

}  // namespace composer
