/*
 * Implements the view tree and its animation hooks. Each view owns its subviews by shared_ptr and
 * points to its superview by a raw pointer, which the destructor and removeFromSuperview clear.
 * Every property setter calls changed(), which passes the view to the one global change observer
 * if one is set. UIView::animate points gOpenTransaction at a local transaction so frame and alpha
 * setters inside the block record before-and-after values, then restores the previous pointer and
 * hands the transaction to the current animator. The default animator only calls the completion
 * after delay plus duration on the main queue.
 */
#include <letterpad/platform/ui/view.h>

#include <algorithm>

#include <letterpad/platform/runloop.h>
#include <letterpad/platform/ui/view_controller.h>

namespace platform {
namespace {

std::function<void(UIView*)>& changeObserver() {
    // Empty until setViewChangeObserver is called, so changed() does nothing by then.
    static std::function<void(UIView*)> observer;
    return observer;
}

// Nested animate blocks join the outermost transaction's list.
AnimationTransaction* gOpenTransaction = nullptr;

class ClockAnimator final : public Animator {
  public:
    void play(AnimationTransaction t) override {
        auto completion = std::move(t.completion);
        // Only timing is kept: the recorded changes are dropped and the completion always gets
        // true.
        MainQueue::asyncAfter(t.delay + t.duration, [completion] {
            if (completion) {
                completion(true);
            }
        });
    }
};

std::shared_ptr<Animator>& currentAnimator() {
    static std::shared_ptr<Animator> a = std::make_shared<ClockAnimator>();
    return a;
}

}  // namespace

void setAnimator(std::shared_ptr<Animator> a) {
    // A null animator puts the clock one back, so animator() always has an object to return.
    currentAnimator() = a ? std::move(a) : std::make_shared<ClockAnimator>();
}
Animator& animator() {
    return *currentAnimator();
}

void recordAnimatedChange(AnimatedChange change) {
    // Outside an animate block nothing is recorded.
    if (gOpenTransaction) {
        gOpenTransaction->changes.push_back(std::move(change));
    }
}

void setViewChangeObserver(std::function<void(UIView*)> observer) {
    changeObserver() = std::move(observer);
}

UIView::~UIView() {
    for (auto& child : subviews_) {
        // Children may outlive this view through other references, so their back pointer is
        // cleared.
        child->superview_ = nullptr;
    }
}

void UIView::changed() {
    if (auto& observer = changeObserver()) {
        observer(this);
    }
}

void UIView::setFrame(const CGRect& frame) {
    if (gOpenTransaction) {
        AnimatedChange c;
        c.view = weak_from_this();
        c.property = AnimatedChange::Property::Frame;
        c.fromFrame = frame_;
        c.toFrame = frame;
        // Recorded before the assignment, so fromFrame is still the old frame.
        recordAnimatedChange(c);
    }
    frame_ = frame;
    changed();
}

void UIView::setAlpha(double alpha) {
    if (gOpenTransaction) {
        AnimatedChange c;
        c.view = weak_from_this();
        c.property = AnimatedChange::Property::Alpha;
        c.fromAlpha = alpha_;
        c.toAlpha = alpha;
        recordAnimatedChange(c);
    }
    alpha_ = alpha;
    changed();
}

void UIView::setHidden(bool hidden) {
    hidden_ = hidden;
    changed();
}

void UIView::setBackgroundColor(std::optional<UIColor> color) {
    backgroundColor_ = color;
    changed();
}

void UIView::setMasksToBounds(bool masks) {
    layer_.masksToBounds = masks;
    changed();
}

void UIView::setCornerRadius(double radius) {
    layer_.cornerRadius = radius;
    changed();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    // Null and the view itself are ignored, which stops a view from becoming its own child.
    if (!view || view.get() == this) {
        return;
    }
    // `view` may refer into the old superview's list, which the removal edits.
    auto keep = view;  // NOLINT(performance-unnecessary-copy-initialization)
    // Removes the view from any old parent first; adding it to the same parent again moves it to
    // the end.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(keep);
    changed();
}

void UIView::removeFromSuperview() {
    if (!superview_) {
        return;
    }
    UIView* parent = superview_;
    // Cleared before the erase, which may destroy this view.
    superview_ = nullptr;
    auto& siblings = parent->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const auto& v) { return v.get() == this; });
    if (it != siblings.end()) {
        // This view may go with its last reference; keep it to the end of the call.
        auto keep = *it;  // NOLINT(performance-unnecessary-copy-initialization)
        siblings.erase(it);
        parent->changed();
    }
}

void UIView::bringSubviewToFront(UIView* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [view](const auto& v) { return v.get() == view; });
    if (it == subviews_.end()) {
        return;
    }
    // Moves the found view to the end, keeping the rest in order: [a, b, c] with a brought forward
    // becomes [b, c, a].
    std::rotate(it, it + 1, subviews_.end());
    changed();
}

bool UIView::isDescendantOf(const UIView* ancestor) const {
    // The walk starts at this view, so a view counts as its own descendant.
    for (const UIView* v = this; v; v = v->superview_) {
        if (v == ancestor) {
            return true;
        }
    }
    return false;
}

UIView* UIView::findByIdentifier(const std::string& id) {
    // Depth-first, parent before children: the first match in that order wins.
    if (identifier_ == id) {
        return this;
    }
    for (auto& child : subviews_) {
        if (auto found = child->findByIdentifier(id)) {
            return found;
        }
    }
    return nullptr;
}

bool UIView::endEditing(bool force) {
    bool resigned = false;
    // Walks a copy, since a child's endEditing may edit this list.
    for (auto& child : std::vector(subviews_)) {
        // The child call comes first, so every child is asked even after one resigns.
        resigned = child->endEditing(force) || resigned;
    }
    return resigned;
}

UIResponder* UIView::nextResponder() const {
    // An owning view controller comes before the superview in the responder chain.
    if (owner_) {
        return owner_;
    }
    return superview_;
}

void UIView::animate(double duration, double delay, UIViewAnimationCurve curve,
                     const std::function<void()>& animations,
                     std::function<void(bool finished)> completion) {
    AnimationTransaction t;
    t.duration = duration;
    t.delay = delay;
    t.curve = curve;
    t.completion = std::move(completion);
    AnimationTransaction* outer = gOpenTransaction;
    gOpenTransaction = &t;
    // A null block still plays an empty transaction, so the completion still fires.
    if (animations) {
        animations();
    }
    // Restored before play, so setters run by the animator are not recorded into the transaction
    // being moved away.
    gOpenTransaction = outer;
    animator().play(std::move(t));
}

}  // namespace platform
