/*
 * Holds the actions of the composer's pages: pasting and opening files into the text pages, and
 * copying, sharing, deleting and retrying on the letter page, plus the failure line under the
 * letter box. A page finds its controller by walking the responder chain and reaches its composer
 * through composerShownBy on that controller. Actions that need either one do nothing when the
 * page has none. lineOfReason fits a failure reason into the line before showFailure lays the
 * letter box out around it.
 */
#include <letterpad/composer/slides.h>

#include <algorithm>

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/documents/document.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/file_chooser.h>
#include <letterpad/platform/services.h>
#include <letterpad/platform/ui/application.h>

namespace composer {

using platform::UIPasteboard;

namespace {

// The reason as one paragraph that fits the line's three rows: line breaks
// become spaces, and a long reason ends at a word with an ellipsis (the
// whole reason is in the outcome and the debug lines).
std::string lineOfReason(const std::string& reason) {
    // Counts characters by UTF-8 lead bytes, not bytes. Once a 161st character arrives, the text
    // is cut at the last space kept, trailing spaces are dropped and "…" is added. A reason of
    // exactly 160 characters is returned whole.
    constexpr std::size_t kMaxCharacters = 160;
    std::string flat;
    std::size_t characters = 0;
    std::size_t lastSpace = std::string::npos;
    for (std::size_t i = 0; i < reason.size(); ++i) {
        char c = reason[i];
        if (c == '\n' || c == '\r' || c == '\t') {
            c = ' ';
        }
        // Drops leading spaces and every space after another one, so "a\n\n b" becomes "a b".
        if (c == ' ' && (flat.empty() || flat.back() == ' ')) {
            continue;
        }
        // Continuation bytes of UTF-8 do not start a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            if (characters == kMaxCharacters) {
                // With no space so far, the cut falls right after the 160th character, which can
                // split a word.
                const std::size_t cut = lastSpace != std::string::npos ? lastSpace : flat.size();
                flat.resize(cut);
                while (!flat.empty() && flat.back() == ' ') {
                    flat.pop_back();
                }
                return flat + "…";
            }
            ++characters;
            if (c == ' ') {
                lastSpace = flat.size();
            }
        }
        flat.push_back(c);
    }
    while (!flat.empty() && flat.back() == ' ') {
        flat.pop_back();
    }
    return flat;
}

}  // namespace

MainViewController* Slide::owningComposer() const {
    auto* controller = owningController();
    return controller != nullptr ? composerShownBy(*controller) : nullptr;
}

platform::UIViewController* Slide::owningController() const {
    // Starts at the page's next responder and returns the first view controller found, or nullptr
    // when none is on the chain.
    for (auto* r = nextResponder(); r; r = r->nextResponder()) {
        if (auto vc = dynamic_cast<platform::UIViewController*>(r)) {
            return vc;
        }
    }
    return nullptr;
}

void PasteSlide::btnPasteTapped(platform::UIButton* /*sender*/) {
    // Does nothing when the pasteboard holds no string.
    if (auto text = UIPasteboard::generalPasteboard().string()) {
        textView->replaceText(*text, kPasteStep);
    }
}

void PasteSlide::btnOpenTapped(platform::UIButton* /*sender*/) {
    const auto& chooser = platform::services().fileChooser;
    // Without a file chooser the button only writes a debug line.
    if (!chooser) {
        platform::debugLine("No file chooser on this platform.");
        return;
    }
    // The weak pointer means a page that is gone before the chooser answers is not touched; a
    // cancelled choice (no file) does nothing.
    std::weak_ptr<UIView> weak = weak_from_this();
    chooser->chooseFileToOpen(
        {openTitle, "Documents", {"*.pdf", "*.docx", "*.odt", "*.txt", "*.md", "*.markdown"}},
        [weak](std::optional<std::filesystem::path> file) {
            auto self = std::static_pointer_cast<PasteSlide>(weak.lock());
            if (self && file) {
                self->openFile(*file);
            }
        });
}

void PasteSlide::filesDropped(const std::vector<std::filesystem::path>& files) {
    // Only the first dropped file is opened; the others are ignored.
    if (!files.empty()) {
        openFile(files.front(), kDropStep);
    }
}

void PasteSlide::openFile(const std::filesystem::path& file, const std::string& stepName) {
    auto document = documents::readDocument(file, file.filename().string());
    if (document) {
        platform::debugLine("Opened " + file.filename().string() + " (" +
                            std::to_string(document->text.size()) + " bytes of text)");
        textView->replaceText(document->text, stepName);
        return;
    }
    // The alert is shown only when the page has a controller; otherwise the debug line is the only
    // trace.
    const std::string& reason = document.error().localizedDescription;
    platform::debugLine("File refused: " + reason);
    auto alert = std::make_shared<platform::UIAlertController>(
        kOpenFailedTitle, reason, platform::UIAlertController::Style::Alert);
    alert->addAction({"OK", platform::UIAlertAction::Style::Cancel, nullptr});
    if (auto controller = owningController()) {
        controller->presentViewController(alert, true, nullptr);
    }
}

void OutputSlide::btnCopyTapped(platform::UIButton* /*sender*/) {
    UIPasteboard::generalPasteboard().setString(textView->text());
    // The text is copied either way; the toast appears only when a composer owns the page.
    if (auto* composer = owningComposer()) {
        composer->showToast("Copied to clipboard", platform::UIFont::systemFontOfSize(16));
    }
}

void OutputSlide::btnShareTapped(platform::UIButton* sender) {
    auto sheet = std::make_shared<platform::UIActivityViewController>(
        std::vector<std::string>{textView->text()});
    // The sheet is anchored to the tapped button only when it has a popover controller.
    if (auto popover = sheet->popoverPresentationController()) {
        popover->sourceView = sender;
    }
    if (auto controller = owningController()) {
        controller->presentViewController(sheet, true, nullptr);
    }
}

void OutputSlide::btnDeleteTapped(platform::UIButton* /*sender*/) {
    if (auto* composer = owningComposer()) {
        composer->deleteShownLetter();
    }
}

void OutputSlide::btnRetryTapped(platform::UIButton* /*sender*/) {
    if (auto* composer = owningComposer()) {
        composer->retryLetter();
    }
}

bool OutputSlide::showsFailure() const {
    return failureLabel && !failureLabel->isHidden();
}

void OutputSlide::showFailure(const std::optional<std::string>& reason, bool offersRetry) {
    // Without both outlets the line is never shown or hidden.
    if (!failureLabel || !btnRetry) {
        return;
    }
    const bool shown = reason.has_value();
    const std::string text = shown ? lineOfReason(*reason) : std::string();
    // Retry's visibility is set before the early return, so a change of offersRetry alone still
    // takes effect.
    btnRetry->setHidden(!shown || !offersRetry);
    // Same state and same text: the label and the frame are left as they are.
    if (shown == showsFailure() && failureLabel->text() == text) {
        return;
    }
    failureLabel->setText(text);
    failureLabel->setHidden(!shown);
    // The letter box ends above the line, or where the line would start.
    auto frame = textView->frame();
    // Shown, the box ends 8 points above the label's top; hidden, it runs to the label's bottom
    // plus kFailureGap. With the label at 500 and the box at 100, the height is 392, and it is
    // clamped at zero.
    const double bottom =
        shown ? failureLabel->frame().minY() - 8 : failureLabel->frame().maxY() + kFailureGap;
    frame.size.height = std::max(0.0, bottom - frame.minY());
    textView->setFrame(frame);
}

}  // namespace composer
