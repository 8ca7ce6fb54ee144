#pragma once

// The shared progress overlay, told by kind: show, dismiss, show success.
// Implementations are class-level through `services().progressOverlay`.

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

    static void Show(const std::optional<std::string>& text, bool interaction);
    static void Dismiss();
    static void ShowSuccess(const std::optional<std::string>& text, bool interaction,
                            double delay = kDefaultSuccessDelay);
};

}  // namespace platform
