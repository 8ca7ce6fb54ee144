/*
 * Controllers load their view lazily: view() calls loadView, which uses the storyboard loader if
 * set or else builds a plain screen-sized view, attaches the result with setView so the view
 * points back at its owner, then runs viewDidLoad. Presentation first climbs to the outermost
 * parent and then follows the chain of presented controllers, so modals stack on top of each
 * other. Each presenter owns its presented controller, and the presented one keeps only a raw
 * pointer back. Presenting and dismissing both ask the application to refresh before running the
 * completion.
 */
#include <letterpad/platform/ui/view_controller.h>

#include <letterpad/platform/ui/application.h>

namespace platform {

// Clears the back pointer so a view that outlives its controller no longer refers to a destroyed
// owner.
UIViewController::~UIViewController() {
    if (view_) {
        view_->setOwningViewController(nullptr);
    }
}

CGRect UIViewController::defaultViewFrame() {
    return UIScreen::mainScreen().bounds();
}

std::shared_ptr<UIView> UIViewController::loadView() {
    if (loader_) {
        return loader_(*this);
    }
    return std::make_shared<UIView>(defaultViewFrame());
}

const std::shared_ptr<UIView>& UIViewController::view() {
    // loading_ keeps a loader that reads view() from starting a second load; such a read returns
    // null. viewDidLoad runs after the flag is cleared, so it can use view() freely.
    if (!view_ && !loading_) {
        loading_ = true;
        setView(loadView());
        loading_ = false;
        viewDidLoad();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view) {
    // Detaching the old view first keeps each view's owner pointer true when views are swapped.
    if (view_) {
        view_->setOwningViewController(nullptr);
    }
    view_ = std::move(view);
    if (view_) {
        view_->setOwningViewController(this);
    }
}

void UIViewController::presentViewController(std::shared_ptr<UIViewController> controller,
                                             bool /*animated*/,
                                             const std::function<void()>& completion) {
    if (!controller) {
        return;
    }
    // Like the platform, a child presents from its outermost parent.
    UIViewController* host = this;
    while (host->parent_) {
        host = host->parent_;
    }
    // If A already presents B, a call on A lands on B, so the new controller stacks above B
    // instead of replacing it.
    while (host->presented_) {
        host = host->presented_.get();
    }
    controller->presenting_ = host;
    host->presented_ = std::move(controller);
    UIApplication::shared().notifyChanged();
    if (completion) {
        completion();
    }
}

void UIViewController::dismissViewController(bool /*animated*/,
                                             const std::function<void()>& completion) {
    // Called on the presented controller, or on its presenter.
    UIViewController* host = presenting_ ? presenting_ : this;
    if (host->presented_) {
        // keep holds the presented controller until the function returns, so resetting presented_
        // does not destroy it while its pointer is still being cleared.
        auto keep = host->presented_;
        keep->presenting_ = nullptr;
        host->presented_.reset();
        UIApplication::shared().notifyChanged();
    }
    if (completion) {
        completion();
    }
}

UINavigationController* UIViewController::navigationController() const {
    for (auto* p = parent_; p; p = p->parent_) {
        if (auto nav = dynamic_cast<UINavigationController*>(p)) {
            return nav;
        }
    }
    return nullptr;
}

// A child controller answers with its parent's view; otherwise it answers with the superview of
// its own view.
UIResponder* UIViewController::nextResponder() const {
    if (parent_ && parent_->view_) {
        return parent_->view_.get();
    }
    if (view_ && view_->superview()) {
        return view_->superview();
    }
    return nullptr;
}

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root) {
    if (root) {
        root->parent_ = this;
        stack_.push_back(std::move(root));
    }
}

std::shared_ptr<UIView> UINavigationController::loadView() {
    auto container = std::make_shared<UIView>(defaultViewFrame());
    if (auto top = topViewController()) {
        auto& child = top->view();
        child->setFrame(container->bounds());
        container->addSubview(child);
    }
    return container;
}

void UIAlertController::tapAction(std::size_t index) {
    // An out-of-range index does nothing.
    if (index >= actions_.size()) {
        return;
    }
    // Dismissing drops the presenter's strong reference, so keep holds the alert alive; the action
    // is copied so its handler outlives that release.
    auto keep = shared_from_this();
    UIAlertAction action = actions_[index];
    dismissViewController(true, nullptr);
    if (action.handler) {
        action.handler(action);
    }
}

}  // namespace platform
