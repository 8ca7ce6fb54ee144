#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/ui/view.h>

namespace platform {

class UINavigationController;

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
  public:
    UIViewController() = default;
    ~UIViewController() override;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;

    // Loads the view on first access, then runs viewDidLoad.
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void loadViewIfNeeded() { view(); }

    virtual void viewDidLoad() {}
    virtual void viewDidAppear(bool /*animated*/) {}

    // Presents modally on top of this controller (or of what it already presents).
    void presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                               const std::function<void()>& completion);
    void dismissViewController(bool animated, const std::function<void()>& completion);
    const std::shared_ptr<UIViewController>& presentedViewController() const { return presented_; }
    UIViewController* presentingViewController() const { return presenting_; }

    UINavigationController* navigationController() const;
    UIViewController* parentViewController() const { return parent_; }

    UIResponder* nextResponder() const override;

    // The storyboard identifier it was instantiated under, if any.
    const std::string& storyboardIdentifier() const { return storyboardIdentifier_; }
    void setStoryboardIdentifier(std::string id) { storyboardIdentifier_ = std::move(id); }

    // A storyboard scene builds the controller's view and connects its
    // outlets when the view is first needed.
    using ViewLoader = std::function<std::shared_ptr<UIView>(UIViewController&)>;
    void setViewLoader(ViewLoader loader) { loader_ = std::move(loader); }
    void setView(std::shared_ptr<UIView> view);
    // The frame a newly loaded view gets (the screen's bounds by default).
    static CGRect defaultViewFrame();

  protected:
    // Builds the view; the default is a plain view filling the screen.
    virtual std::shared_ptr<UIView> loadView();

  private:
    friend class UINavigationController;
    friend class UIWindow;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    UIViewController* presenting_ = nullptr;
    UIViewController* parent_ = nullptr;
    std::string storyboardIdentifier_;
    ViewLoader loader_;
    bool loading_ = false;
};

class UINavigationController : public UIViewController {
  public:
    explicit UINavigationController(std::shared_ptr<UIViewController> root);
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return stack_; }
    UIViewController* topViewController() const {
        return stack_.empty() ? nullptr : stack_.back().get();
    }
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden) { navigationBarHidden_ = hidden; }

  protected:
    std::shared_ptr<UIView> loadView() override;

  private:
    std::vector<std::shared_ptr<UIViewController>> stack_;
    bool navigationBarHidden_ = true;
};

struct UIAlertAction {
    enum class Style { Default, Cancel, Destructive };
    std::string title;
    Style style = Style::Default;
    std::function<void(const UIAlertAction&)> handler;
};

class UIAlertController : public UIViewController {
  public:
    enum class Style { Alert, ActionSheet };
    UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                      Style style)
        : title_(std::move(title)), message_(std::move(message)), style_(style) {}

    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    Style preferredStyle() const { return style_; }
    void addAction(UIAlertAction action) { actions_.push_back(std::move(action)); }
    const std::vector<UIAlertAction>& actions() const { return actions_; }

    // A user's tap on the action at `index`: the alert goes away, then the
    // action's handler runs.
    void tapAction(std::size_t index);

  private:
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    Style style_;
    std::vector<UIAlertAction> actions_;
};

struct UIPopoverPresentationController {
    UIView* sourceView = nullptr;
};

class UIActivityViewController : public UIViewController {
  public:
    explicit UIActivityViewController(std::vector<std::string> activityItems)
        : items_(std::move(activityItems)) {}
    const std::vector<std::string>& activityItems() const { return items_; }
    // Present where sheets show as popovers; on the desktop the share menu
    // is anchored at its source view, so it always has one.
    UIPopoverPresentationController* popoverPresentationController() { return &popover_; }

  private:
    std::vector<std::string> items_;
    UIPopoverPresentationController popover_;
};

}  // namespace platform
