#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/ui/view.h>
#include <letterpad/platform/ui/view_controller.h>

namespace platform {

class UIScreen {
  public:
    static UIScreen& mainScreen();
    CGRect bounds() const { return bounds_; }
    // Phone-like proportions by default; the desktop sets its window's size.
    void setBounds(CGRect bounds) { bounds_ = bounds; }

  private:
    CGRect bounds_{0, 0, 390, 844};
};

class UIWindowScene;

class UIWindow : public UIView {
  public:
    explicit UIWindow(UIWindowScene* scene);
    const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
    // Replaces the root; the new root's view fills the window.
    void setRootViewController(std::shared_ptr<UIViewController> controller);
    void makeKeyAndVisible();
    bool isKeyWindow() const { return key_; }
    UIWindowScene* windowScene() const { return scene_; }
    // The undo manager of the screen in front: the top of a navigation
    // stack at the root, or the root; none while a controller is presented
    // over it (an alert, a sheet), since its steps are not in view.
    NSUndoManager* undoManagerInFront() const;

  private:
    UIWindowScene* scene_;
    std::shared_ptr<UIViewController> root_;
    bool key_ = false;
};

struct UISceneSession {
    std::string role = "UIWindowSceneSessionRoleApplication";
};

// A connected scene. Its delegate is made from the scene configuration's
// delegate class when the scene connects.
class UIScene {
  public:
    virtual ~UIScene() = default;
    std::shared_ptr<UIResponder> delegate;
};

class UIWindowScene : public UIScene {
  public:
    UIWindowScene() = default;
    const UISceneSession& session() const { return session_; }
    // The scene delegate's window, which the scene keeps for its life.
    std::shared_ptr<UIWindow> window;

  private:
    UISceneSession session_;
};

class UIApplication {
  public:
    static UIApplication& shared();

    const std::vector<std::shared_ptr<UIWindowScene>>& connectedScenes() const { return scenes_; }
    // The application delegate, made by the application main function.
    UIResponder* delegate() const { return delegate_.get(); }
    void setDelegate(std::shared_ptr<UIResponder> delegate) { delegate_ = std::move(delegate); }
    void connectScene(std::shared_ptr<UIWindowScene> scene);
    void disconnectAll();

    // Renderers listen for screen changes (root replaced, presentations).
    void setChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }
    void notifyChanged() const {
        if (observer_) {
            observer_();
        }
    }

  private:
    std::vector<std::shared_ptr<UIWindowScene>> scenes_;
    std::shared_ptr<UIResponder> delegate_;
    std::function<void()> observer_;
};

// The general pasteboard. In memory unless a front end binds it to the
// system clipboard.
class UIPasteboard {
  public:
    static UIPasteboard& generalPasteboard();
    std::optional<std::string> string() const;
    void setString(const std::string& text);

    struct Backend {
        std::function<std::optional<std::string>()> read;
        std::function<void(const std::string&)> write;
    };
    void setBackend(Backend backend) { backend_ = std::move(backend); }
    // Empties the in-memory pasteboard (tests).
    void clear() { memory_.reset(); }

  private:
    std::optional<std::string> memory_;
    Backend backend_;
};

}  // namespace platform
