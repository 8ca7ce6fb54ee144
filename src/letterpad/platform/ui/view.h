#pragma once

// The retained view model: the part of the screen that the app's code sees.
// Values change at once; animated changes record their final value
// immediately and ask the animator to play them.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/ui/geometry.h>

namespace platform {

class UIViewController;

struct UIColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    static UIColor blackColor() { return {0, 0, 0, 1}; }
    static UIColor whiteColor() { return {1, 1, 1, 1}; }
    static UIColor clearColor() { return {0, 0, 0, 0}; }
    UIColor colorWithAlphaComponent(double a) const { return {red, green, blue, a}; }
    friend bool operator==(const UIColor&, const UIColor&) = default;
};

struct UIFont {
    double pointSize = 17;
    bool bold = false;
    static UIFont systemFontOfSize(double size) { return {size, false}; }
    static UIFont boldSystemFontOfSize(double size) { return {size, true}; }
    friend bool operator==(const UIFont&, const UIFont&) = default;
};

enum class NSTextAlignment { Left, Center, Right };

class NSUndoManager;

class UIResponder {
  public:
    virtual ~UIResponder() = default;
    virtual UIResponder* nextResponder() const { return nullptr; }
    // The undo manager of the nearest responder up the chain that has one.
    virtual NSUndoManager* undoManager() {
        auto* next = nextResponder();
        return next != nullptr ? next->undoManager() : nullptr;
    }
};

struct CALayer {
    double cornerRadius = 0;
    bool masksToBounds = false;
};

enum class UIViewAnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

// Lets a view take files dropped onto it. The renderer offers a drop to the
// topmost view under the pointer that has one; only local files are offered.
class UIDropInteraction final {
  public:
    using Handler = std::function<void(const std::vector<std::filesystem::path>& files)>;
    explicit UIDropInteraction(Handler handler) : handler_(std::move(handler)) {}
    void performDrop(const std::vector<std::filesystem::path>& files) const {
        if (handler_ && !files.empty()) {
            handler_(files);
        }
    }

  private:
    Handler handler_;
};

class UIView : public UIResponder, public std::enable_shared_from_this<UIView> {
  public:
    UIView() = default;
    explicit UIView(CGRect frame) : frame_(frame) {}
    ~UIView() override;

    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    const CGRect& frame() const { return frame_; }
    void setFrame(const CGRect& frame);
    CGRect bounds() const { return {0, 0, frame_.width(), frame_.height()}; }

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::optional<UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<UIColor> color);

    CALayer& layer() { return layer_; }
    const CALayer& layer() const { return layer_; }
    void setMasksToBounds(bool masks);
    // The storyboard-inspectable corner radius of every view.
    double cornerRadius() const { return layer_.cornerRadius; }
    void setCornerRadius(double radius);

    // A name the renderer and tests can find the view by; not shown.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }

    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    UIView* superview() const { return superview_; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void removeFromSuperview();
    void bringSubviewToFront(UIView* view);
    bool isDescendantOf(const UIView* ancestor) const;
    UIView* findByIdentifier(const std::string& id);

    void addInteraction(std::shared_ptr<UIDropInteraction> interaction) {
        interactions_.push_back(std::move(interaction));
    }
    const std::vector<std::shared_ptr<UIDropInteraction>>& interactions() const {
        return interactions_;
    }

    // Resigns the first responder inside this view. Returns whether one resigned.
    virtual bool endEditing(bool force);

    // The view controller whose root view this is, if any.
    UIViewController* owningViewController() const { return owner_; }
    void setOwningViewController(UIViewController* owner) { owner_ = owner; }
    UIResponder* nextResponder() const override;

    static void animate(double duration, double delay, UIViewAnimationCurve curve,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion);

  protected:
    void changed();

  private:
    CGRect frame_;
    double alpha_ = 1;
    bool hidden_ = false;
    std::optional<UIColor> backgroundColor_;
    CALayer layer_;
    std::string identifier_;
    std::vector<std::shared_ptr<UIView>> subviews_;
    UIView* superview_ = nullptr;
    UIViewController* owner_ = nullptr;
    std::vector<std::shared_ptr<UIDropInteraction>> interactions_;
};

// One animated change of a view property, for renderers that play them.
struct AnimatedChange {
    std::weak_ptr<UIView> view;
    enum class Property { Alpha, Frame, ContentOffset } property = Property::Alpha;
    double fromAlpha = 0, toAlpha = 0;
    CGRect fromFrame{}, toFrame{};
    CGPoint fromOffset{}, toOffset{};
};

struct AnimationTransaction {
    double duration = 0;
    double delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    std::vector<AnimatedChange> changes;
    std::function<void(bool finished)> completion;
};

// Plays animations. The default one ends each animation on the main loop's
// clock after its delay and duration; a renderer may install its own.
class Animator {
  public:
    virtual ~Animator() = default;
    virtual void play(AnimationTransaction transaction) = 0;
};
void setAnimator(std::shared_ptr<Animator> animator);
Animator& animator();
// Records a change into the open transaction, if any. Used by setters.
void recordAnimatedChange(AnimatedChange change);

// Called after any model change, so a renderer can refresh.
void setViewChangeObserver(std::function<void(UIView*)> observer);

}  // namespace platform
