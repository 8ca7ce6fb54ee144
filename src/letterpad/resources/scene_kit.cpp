/*
 * Builds the app's styled views from the shared palette: labels, buttons whose colours follow
 * their style, and the paged scene. The paged scene combines a full-screen view, a scroll view, a
 * page control and a Continue button. Its Continue button comes from makeButton with the default
 * Primary style, so it looks like any other main action.
 */
#include <letterpad/resources/scene_kit.h>

namespace resources::kit {

using namespace platform;

std::shared_ptr<UILabel> makeLabel(CGRect frame, const std::string& text, UIFont font,
                                   UIColor color, const std::string& id,
                                   NSTextAlignment alignment) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setNumberOfLines(0);
    label->setIdentifier(id);
    return label;
}

std::shared_ptr<UIButton> makeButton(CGRect frame, const std::string& title, const std::string& id,
                                     ButtonStyle style) {
    auto button = std::make_shared<UIButton>(frame);
    button->setTitle(title);
    button->setIdentifier(id);
    // Every style gets corner radius 8. Primary keeps the button's own title colour on the accent
    // background. The others sit on the white field colour with ink or danger-red titles, and a
    // list item's title is aligned left.
    switch (style) {
        case ButtonStyle::Primary:
            button->setBackgroundColor(kAccent);
            button->setCornerRadius(8);
            break;
        case ButtonStyle::Secondary:
            button->setBackgroundColor(kField);
            button->setTitleColor(kInk);
            button->setCornerRadius(8);
            break;
        case ButtonStyle::Destructive:
            button->setBackgroundColor(kField);
            button->setTitleColor(kDanger);
            button->setCornerRadius(8);
            break;
        case ButtonStyle::ListItem:
            button->setBackgroundColor(kField);
            button->setTitleColor(kInk);
            button->setCornerRadius(8);
            button->setContentHorizontalAlignment(NSTextAlignment::Left);
            break;
    }
    return button;
}

PagedScene makePagedScene(const std::string& prefix) {
    const CGRect bounds = UIViewController::defaultViewFrame();
    const double w = bounds.width();
    const double h = bounds.height();
    PagedScene scene;
    scene.view = std::make_shared<UIView>(bounds);
    scene.view->setBackgroundColor(kPaper);
    scene.view->setIdentifier(prefix + ".view");
    scene.scroll = std::make_shared<UIScrollView>(bounds);
    scene.scroll->setIdentifier(prefix + ".scrollView");
    scene.view->addSubview(scene.scroll);
    // The control is centred and 120 wide. For a 390 by 844 frame, x is 195 - 60 = 135 and it
    // spans y 694 to 720.
    scene.pages = std::make_shared<UIPageControl>(CGRect{w / 2 - 60, h - 150, 120, 26});
    scene.pages->setIdentifier(prefix + ".pageControl");
    scene.view->addSubview(scene.pages);
    // The button leaves 24 on each side. At height 844 it spans y 734 to 786, just under the page
    // control and 58 above the bottom.
    scene.next = makeButton({24, h - 110, w - 48, 52}, "Continue", prefix + ".continue");
    scene.view->addSubview(scene.next);
    return scene;
}

}  // namespace resources::kit
