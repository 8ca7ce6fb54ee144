#pragma once

// What the storyboards and nibs share: the palette, labels and buttons in
// the app's style, the paged scene (scroll view, page control, Continue),
// and actions that reach their controller without keeping it alive.

#include <memory>
#include <string>

#include <letterpad/platform/ui/controls.h>
#include <letterpad/platform/ui/view_controller.h>

namespace resources::kit {

inline const platform::UIColor kInk{0.11, 0.12, 0.16, 1};
inline const platform::UIColor kMuted{0.36, 0.38, 0.45, 1};
inline const platform::UIColor kAccent{0.20, 0.36, 0.85, 1};
inline const platform::UIColor kPaper{0.97, 0.97, 0.99, 1};
inline const platform::UIColor kField{1, 1, 1, 1};
// Text that reports a failure: a dark red, 7:1 on the paper.
inline const platform::UIColor kAlert{0.60, 0.09, 0.09, 1};
inline const platform::UIColor kDanger{0.72, 0.11, 0.11, 1};

// What a button does, and so how it looks: the one main action of a screen,
// an ordinary one, one that destroys, or an entry of a list.
enum class ButtonStyle { Primary, Secondary, Destructive, ListItem };

std::shared_ptr<platform::UILabel> makeLabel(
    platform::CGRect frame, const std::string& text, platform::UIFont font, platform::UIColor color,
    const std::string& id, platform::NSTextAlignment alignment = platform::NSTextAlignment::Left);

std::shared_ptr<platform::UIButton> makeButton(platform::CGRect frame, const std::string& title,
                                               const std::string& id,
                                               ButtonStyle style = ButtonStyle::Primary);

// A full-screen scene with a paging scroll view, a page control above the
// bottom and a Continue button under it; identifiers start with `prefix`.
struct PagedScene {
    std::shared_ptr<platform::UIView> view;
    std::shared_ptr<platform::UIScrollView> scroll;
    std::shared_ptr<platform::UIPageControl> pages;
    std::shared_ptr<platform::UIButton> next;
};
PagedScene makePagedScene(const std::string& prefix);

// A control action that calls `body(target, sender)` while the target lives;
// the target is held for the call, so an action may replace the screen that
// owns it. `Target` names the class the body expects (a controller reached
// through its base's weak pointer is cast to it).
template <typename Target, typename Owner, typename Body>
platform::UIControl::Action actionOn(const std::weak_ptr<Owner>& weak, Body body) {
    return [weak, body](platform::UIControl* sender) {
        if (auto self = weak.lock()) {
            body(static_cast<Target&>(*self), sender);
        }
    };
}

}  // namespace resources::kit
