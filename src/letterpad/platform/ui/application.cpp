/*
 * Process-wide screen, application and pasteboard singletons, plus window root management:
 * replacing a root moves its view into the window and tells the application's change observer.
 */
#include <letterpad/platform/ui/application.h>

namespace platform {

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

// The window takes the screen bounds at construction; a later setBounds does not resize it.
UIWindow::UIWindow(UIWindowScene* scene) : UIView(UIScreen::mainScreen().bounds()), scene_(scene) {}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    if (root_ && root_->isViewLoaded()) {
        root_->view()->removeFromSuperview();
    }
    root_ = std::move(controller);
    if (root_) {
        auto& v = root_->view();
        v->setFrame(bounds());
        addSubview(v);
    }
    UIApplication::shared().notifyChanged();
}

NSUndoManager* UIWindow::undoManagerInFront() const {
    if (!root_ || root_->presentedViewController()) {
        return nullptr;
    }
    UIViewController* front = root_.get();
    // Only one navigation level is unwrapped; a presentation over the top controller hides its
    // undo manager as well.
    if (auto* stack = dynamic_cast<UINavigationController*>(front)) {
        front = stack->topViewController();
        if (front == nullptr || front->presentedViewController()) {
            return nullptr;
        }
    }
    return front->undoManager();
}

void UIWindow::makeKeyAndVisible() {
    key_ = true;
    setHidden(false);
    UIApplication::shared().notifyChanged();
}

UIApplication& UIApplication::shared() {
    static UIApplication app;
    return app;
}

void UIApplication::connectScene(std::shared_ptr<UIWindowScene> scene) {
    scenes_.push_back(std::move(scene));
}

void UIApplication::disconnectAll() {
    scenes_.clear();
}

UIPasteboard& UIPasteboard::generalPasteboard() {
    static UIPasteboard board;
    return board;
}

std::optional<std::string> UIPasteboard::string() const {
    // A bound read hook wins. setString with a write hook never touches memory_, so clear() then
    // has no effect on what is read.
    if (backend_.read) {
        return backend_.read();
    }
    return memory_;
}

void UIPasteboard::setString(const std::string& text) {
    if (backend_.write) {
        backend_.write(text);
        return;
    }
    memory_ = text;
}

}  // namespace platform
