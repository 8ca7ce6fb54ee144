#pragma once

// The shared progress overlay, told by kind: show, dismiss, show success,
// and a wait the user may abandon. Implementations are class-level through
// `services().progressOverlay`.

#include <functional>
#include <optional>
#include <string>

namespace platform {

class ProgressOverlay {
  public:
    virtual ~ProgressOverlay() = default;
    static constexpr double kDefaultSuccessDelay = 1.0;

    virtual void show(const std::optional<std::string>& text, bool interaction) = 0;
    virtual void dismiss() = 0;
    virtual void showSuccess(const std::optional<std::string>& text, bool interaction,
                             double delay = kDefaultSuccessDelay) = 0;
    // Makes the shown wait one the user may abandon: the overlay says
    // `message` and offers to cancel; `cancel` runs when the user takes the
    // offer. The offer ends with the next dismiss or success.
    virtual void offerCancel(const std::string& message, std::function<void()> cancel) = 0;

    static void Show(const std::optional<std::string>& text, bool interaction);
    static void Dismiss();
    static void ShowSuccess(const std::optional<std::string>& text, bool interaction,
                            double delay = kDefaultSuccessDelay);
    static void OfferCancel(const std::string& message, std::function<void()> cancel);
};

}  // namespace platform
