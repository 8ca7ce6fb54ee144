#pragma once

// Plays the view model's animations with Qt: each transaction becomes one
// QVariantAnimation over its delay and duration; its alpha, frame and
// content-offset changes are shown as presentation values through the
// renderer, eased with the UIKit curves (cubic Béziers), and the
// transaction's completion runs, on the event loop, when the animation
// ends. A transaction with no duration completes on the next turn of the
// loop, never inside the call that started it.

#include <cstdint>
#include <memory>

#include <letterpad/platform/ui/view.h>

class QObject;

namespace letterpad::desktop {

class Renderer;

class QtAnimator final : public platform::Animator {
  public:
    explicit QtAnimator(Renderer& renderer);
    ~QtAnimator() override;

    void play(platform::AnimationTransaction transaction) override;

    // Animations started and not yet ended.
    int running() const { return running_; }
    // Plays every animation this many times faster (tests and screenshots).
    void setSpeed(double factor) { speed_ = factor > 0 ? factor : 1; }

  private:
    Renderer& renderer_;
    std::unique_ptr<QObject> context_;
    std::uint64_t nextToken_ = 1;
    int running_ = 0;
    double speed_ = 1;
};

}  // namespace letterpad::desktop
