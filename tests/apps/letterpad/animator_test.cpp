// Animations on the desktop play over time, show their values on the widgets
// and call their completion when they end.

#include <QGraphicsOpacityEffect>

#include "desktop_fixture.h"

namespace desktop_testing {
namespace {

// The model takes the final alpha as soon as animate returns, but the widget still shows the start
// value and has no effect yet. The completion only records its finished flag, so a second call or
// a false flag would show up in the vector compared further down.
TEST_F(DesktopTest, AnAnimationShowsItsValuesThenCompletesWhenItEnds) {
    runApp([&] {
        auto label = std::make_shared<platform::UILabel>(platform::CGRect{20, 20, 100, 30});
        label->setText("fading");
        label->setIdentifier("test.fading");
        composer().view()->addSubview(label);
        settle();
        std::vector<bool> completions;
        platform::UIView::animate(
            1.0, 0.2, platform::UIViewAnimationCurve::EaseOut, [&] { label->setAlpha(0); },
            [&](bool finished) { completions.push_back(finished); });
        EXPECT_TRUE(completions.empty()) << "the completion waits for the end";
        EXPECT_EQ(label->alpha(), 0) << "the model holds the final value at once";
        QWidget* widget = app().renderer().widgetFor(label.get());
        ASSERT_NE(widget, nullptr);
        // Before the delay has passed the widget still shows the start value.
        EXPECT_EQ(widget->graphicsEffect(), nullptr);

        // The ASSERT stops the test if waitUntil reports false, that is, if no completion arrived
        // within its 5000 limit.
        ASSERT_TRUE(
            letterpad::desktop::DesktopApp::waitUntil([&] { return !completions.empty(); }, 5000));
        EXPECT_EQ(completions, std::vector<bool>{true});
        // The end value reaches the widget as an opacity effect. qobject_cast gives null for any
        // other effect type, and the ASSERT catches that before opacity is read.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->opacity(), 0);
    });
}

TEST_F(DesktopTest, AnAnimationWithoutDurationCompletesOnALaterTurn) {
    runApp([&] {
        int completions = 0;
        // Zero duration, zero delay and an empty animation block. Even so, the completion must not
        // run inside animate itself, as the check right after it shows.
        platform::UIView::animate(0, 0, platform::UIViewAnimationCurve::Linear, {},
                                  [&](bool) { ++completions; });
        EXPECT_EQ(completions, 0);
        // The count must reach exactly 1 on a later turn, within the 5000 limit; a second call
        // would keep it from staying at 1.
        ASSERT_TRUE(
            letterpad::desktop::DesktopApp::waitUntil([&] { return completions == 1; }, 5000));
    });
}

}  // namespace
}  // namespace desktop_testing
