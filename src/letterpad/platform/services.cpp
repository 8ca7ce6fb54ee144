/*
 * Static ProgressOverlay calls forward each argument unchanged to the overlay held in the
 * installed services(), so app code can show, dismiss, mark success or offer a cancel without
 * holding the service itself.
 */
#include <letterpad/platform/services.h>

#include <letterpad/platform/progress_overlay.h>

namespace platform {

void ProgressOverlay::Show(const std::optional<std::string>& text, bool interaction) {
    services().progressOverlay->show(text, interaction);
}

void ProgressOverlay::Dismiss() {
    services().progressOverlay->dismiss();
}

void ProgressOverlay::ShowSuccess(const std::optional<std::string>& text, bool interaction,
                                  double delay) {
    services().progressOverlay->showSuccess(text, interaction, delay);
}

void ProgressOverlay::OfferCancel(const std::string& message, std::function<void()> cancel) {
    services().progressOverlay->offerCancel(message, std::move(cancel));
}

}  // namespace platform
