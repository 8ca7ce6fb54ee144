/*
 * Turns each animation transaction into one QVariantAnimation that runs from 0 to 1 over the
 * transaction's delay plus duration, both divided by the speed factor. On each tick the shared
 * progress is mapped back into the duration window and eased. The interpolated alpha, frame and
 * offset values then go to the renderer, tagged with the transaction's token. When the animation
 * finishes, the renderer drops the presentation values that still hold that token, and the
 * completion runs with true. The running count rises in play and falls in finish, and context_
 * parents every animation and queued call, so they go away with the animator.
 */
#include "qt_animator.h"

#include <QEasingCurve>
#include <QObject>
#include <QPointF>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "renderer.h"

namespace letterpad::desktop {

namespace {

using platform::AnimatedChange;
using platform::UIViewAnimationCurve;

// Linear needs no Bézier and returns a plain linear curve; EaseInOut and any value no case catches
// break out to the shared segment after the switch.
QEasingCurve easing(UIViewAnimationCurve curve) {
    QEasingCurve bezier(QEasingCurve::BezierSpline);
    switch (curve) {
        case UIViewAnimationCurve::Linear:
            return QEasingCurve(QEasingCurve::Linear);
        case UIViewAnimationCurve::EaseIn:
            bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
            return bezier;
        case UIViewAnimationCurve::EaseOut:
            bezier.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
            return bezier;
        case UIViewAnimationCurve::EaseInOut:
            break;
    }
    bezier.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return bezier;
}

// Straight interpolation: t = 0 gives a and t = 1 gives b, so mix(10, 30, 0.25) = 15.
double mix(double a, double b, double t) {
    return a + (b - a) * t;
}

}  // namespace

QtAnimator::QtAnimator(Renderer& renderer)
    : renderer_(renderer), context_(std::make_unique<QObject>()) {}

QtAnimator::~QtAnimator() = default;

void QtAnimator::play(platform::AnimationTransaction transaction) {
    // A fresh token per transaction lets the renderer clear only this transaction's values; a
    // later animation on the same property overwrites the token, and this one's end then leaves
    // that property alone.
    const std::uint64_t token = nextToken_++;
    ++running_;
    // Negative values count as zero. At speed 4, a 0.2 s delay and a 0.3 s duration become 0.05 s
    // and 0.075 s, for a total of 0.125 s.
    const double delay = std::max(0.0, transaction.delay) / speed_;
    const double duration = std::max(0.0, transaction.duration) / speed_;
    const double total = delay + duration;
    const QEasingCurve curve = easing(transaction.curve);
    // Shared pointers let the show and finish lambdas, which are copied into Qt connections, all
    // use one change list and one completion.
    auto changes = std::make_shared<std::vector<AnimatedChange>>(std::move(transaction.changes));
    auto completion =
        std::make_shared<std::function<void(bool)>>(std::move(transaction.completion));

    // Shows every change at eased progress `t` (0..1).
    auto show = [this, changes, token](double t) {
        for (const auto& change : *changes) {
            // The change list holds views only weakly, so a view destroyed mid-animation is
            // skipped rather than kept alive.
            auto view = change.view.lock();
            if (!view) {
                continue;
            }
            switch (change.property) {
                case AnimatedChange::Property::Alpha:
                    renderer_.presentAlpha(view, mix(change.fromAlpha, change.toAlpha, t), token);
                    break;
                case AnimatedChange::Property::Frame:
                    renderer_.presentFrame(
                        view,
                        {mix(change.fromFrame.origin.x, change.toFrame.origin.x, t),
                         mix(change.fromFrame.origin.y, change.toFrame.origin.y, t),
                         mix(change.fromFrame.width(), change.toFrame.width(), t),
                         mix(change.fromFrame.height(), change.toFrame.height(), t)},
                        token);
                    break;
                case AnimatedChange::Property::ContentOffset:
                    renderer_.presentOffset(view,
                                            {mix(change.fromOffset.x, change.toOffset.x, t),
                                             mix(change.fromOffset.y, change.toOffset.y, t)},
                                            token);
                    break;
            }
        }
    };
    auto finish = [this, changes, completion, token] {
        for (const auto& change : *changes) {
            if (auto view = change.view.lock()) {
                renderer_.endPresentation(view.get(), token);
            }
        }
        --running_;
        if (*completion) {
            // Moved out first: the completion may start another animation.
            auto run = std::move(*completion);
            run(true);
        }
    };

    // With no time to animate, no presentation value is set; finish is queued on context_ so it
    // runs from the event loop.
    if (total <= 0) {
        QMetaObject::invokeMethod(context_.get(), finish, Qt::QueuedConnection);
        return;
    }
    // The start values are presented at once, so during the delay the views show where they begin
    // rather than the model's final values.
    show(0);
    auto* animation = new QVariantAnimation(context_.get());
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // The duration is in milliseconds and at least 1: a total of 0.125 s gives 125, and 0.0004 s
    // would round to 0 and is raised to 1.
    animation->setDuration(std::max(1, static_cast<int>(std::lround(total * 1000))));
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [show, curve, delay, duration, total](const QVariant& value) {
                         // The 0..1 value spans delay plus duration. With delay 0.1, duration 0.3
                         // and value 0.5, elapsed is 0.2 and local progress is (0.2 − 0.1) / 0.3 ≈
                         // 0.33; progress stays 0 throughout the delay.
                         const double elapsed = value.toDouble() * total;
                         const double local =
                             duration > 0 ? std::clamp((elapsed - delay) / duration, 0.0, 1.0)
                                          : (elapsed >= delay ? 1.0 : 0.0);
                         show(curve.valueForProgress(local));
                     });
    // deleteLater defers the deletion because the animation is still emitting finished when this
    // lambda runs.
    QObject::connect(animation, &QVariantAnimation::finished, animation, [finish, animation] {
        animation->deleteLater();
        finish();
    });
    animation->start();
}

}  // namespace letterpad::desktop
