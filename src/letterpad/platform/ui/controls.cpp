/*
 * Implements the concrete views and controls: each setter stores its value and then calls
 * changed(), so the view's change observer hears of it. UIControl keeps its actions in a multimap
 * keyed by event and runs them only while enabled; UIPageControl clamps its page and then fires
 * value-changed and touch-up-inside. UITextView pairs setText, which tells the delegate only of
 * real changes, with replaceText, which also registers an undo step in its own NSUndoManager.
 * UIScrollView reports each offset change to its delegate after storing it, and an animated move
 * also hands a transaction to the current animator.
 */
#include <letterpad/platform/ui/controls.h>

#include <algorithm>
#include <cmath>

namespace platform {

void UIControl::addTarget(Action action, UIControlEvent event) {
    actions_.emplace(event, std::move(action));
}

void UIControl::sendActionsForControlEvents(UIControlEvent event) {
    if (!enabled_) {
        return;
    }
    // Copied so that an action may add targets or release this control.
    auto keep = shared_from_this();
    // Actions are snapshotted first, so ones added while running wait for the next send and the
    // map is never walked while it changes.
    std::vector<Action> toRun;
    // Equal keys in a multimap keep insertion order, so actions run in the order they were added.
    for (auto [it, end] = actions_.equal_range(event); it != end; ++it) {
        toRun.push_back(it->second);
    }
    for (auto& action : toRun) {
        action(this);
    }
}

void UIControl::setEnabled(bool enabled) {
    enabled_ = enabled;
    changed();
}

void UIButton::setTitle(std::string title) {
    title_ = std::move(title);
    changed();
}

void UIButton::setImageName(std::string name) {
    imageName_ = std::move(name);
    changed();
}

void UIButton::setTitleColor(std::optional<UIColor> color) {
    titleColor_ = color;
    changed();
}

void UIButton::setContentHorizontalAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    changed();
}

void UILabel::setText(std::string text) {
    text_ = std::move(text);
    changed();
}
void UILabel::setFont(UIFont font) {
    font_ = font;
    changed();
}
void UILabel::setTextColor(UIColor color) {
    textColor_ = color;
    changed();
}
void UILabel::setTextAlignment(NSTextAlignment alignment) {
    alignment_ = alignment;
    changed();
}
void UILabel::setNumberOfLines(int lines) {
    lines_ = lines;
    changed();
}

void UITextView::setText(std::string text) {
    // Compared before the move, since the moved-from argument is no longer usable.
    const bool same = text == text_;
    text_ = std::move(text);
    changed();
    if (!same && delegate_ != nullptr) {
        delegate_->textViewDidChange(this);
    }
}
void UITextView::replaceText(std::string text, const std::string& actionName) {
    if (text == text_) {
        return;
    }
    // Kept before setText overwrites text_, so the inverse can restore it.
    std::string previous = text_;
    setText(std::move(text));
    // The step's inverse holds the view weakly: a manager never keeps its
    // own view alive.
    std::weak_ptr<UIView> weak = weak_from_this();
    undoManager_.registerUndo([weak, previous = std::move(previous), actionName] {
        if (auto self = std::static_pointer_cast<UITextView>(weak.lock())) {
            // Run during undo, this call registers while the manager is Undoing, so it becomes the
            // redo step, and each further undo or redo builds the next inverse in turn.
            self->replaceText(previous, actionName);
        }
    });
    // While undoing, this names the step just pushed onto the redo stack.
    undoManager_.setActionName(actionName);
}

void UITextView::setPlaceholder(std::string placeholder) {
    placeholder_ = std::move(placeholder);
    changed();
}
void UITextView::setEditable(bool editable) {
    editable_ = editable;
    changed();
}
void UITextView::setFont(UIFont font) {
    font_ = font;
    changed();
}
void UITextView::setInputAccessoryView(std::shared_ptr<UIView> view) {
    accessory_ = std::move(view);
    changed();
}

bool UITextView::becomeFirstResponder() {
    firstResponder_ = true;
    changed();
    return true;
}

bool UITextView::resignFirstResponder() {
    bool was = firstResponder_;
    firstResponder_ = false;
    changed();
    return was;
}

bool UITextView::endEditing(bool force) {
    bool resigned = UIView::endEditing(force);
    if (firstResponder_) {
        // resignFirstResponder is evaluated first, so it runs even when a subview already
        // resigned.
        resigned = resignFirstResponder() || resigned;
    }
    return resigned;
}

void UIScrollView::setContentSize(CGSize size) {
    contentSize_ = size;
    changed();
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (animated) {
        AnimationTransaction t;
        t.duration = kAnimatedScrollDuration;
        t.curve = UIViewAnimationCurve::EaseInOut;
        AnimatedChange c;
        c.view = weak_from_this();
        c.property = AnimatedChange::Property::ContentOffset;
        c.fromOffset = contentOffset_;
        c.toOffset = offset;
        t.changes.push_back(c);
        // The stored offset jumps at once; the transaction only carries the from and to values for
        // the animator.
        contentOffset_ = offset;
        changed();
        animator().play(std::move(t));
    } else {
        contentOffset_ = offset;
        changed();
    }
    // Called once per call, after the offset is stored, animated or not.
    if (delegate_) {
        delegate_->scrollViewDidScroll(this);
    }
}

void UIScrollView::setPagingEnabled(bool paging) {
    paging_ = paging;
    changed();
}

void UIScrollView::userDrag(CGPoint offset) {
    contentOffset_ = offset;
    changed();
    if (delegate_) {
        delegate_->scrollViewDidScroll(this);
    }
}

void UIScrollView::userEndDecelerating(CGPoint offset) {
    // The delegate hears didScroll first, then didEndDecelerating.
    userDrag(offset);
    if (delegate_) {
        delegate_->scrollViewDidEndDecelerating(this);
    }
}

std::optional<long> pageForScrollOffset(double offsetX, double pageWidth) {
    // The negated test also rejects a NaN width, since NaN > 0 is false.
    if (!(pageWidth > 0) || !std::isfinite(pageWidth) || !std::isfinite(offsetX)) {
        return std::nullopt;
    }
    constexpr double kBound = 1e9;
    // Example: offset 750, width 320 gives 2.34, so page 2; offset 480 gives exactly 1.5, which
    // rounds to 2.
    const double page = std::round(offsetX / pageWidth);
    // Clamped in double before the cast, because converting an out-of-range double to long is
    // undefined.
    return static_cast<long>(std::fmax(-kBound, std::fmin(kBound, page)));
}

void UIPageControl::setNumberOfPages(long pages) {
    // A negative count becomes zero.
    pages_ = std::max(0L, pages);
    // Re-clamps the current page to the new count: with page 4 of 5, cutting to 3 pages leaves
    // page 2.
    setCurrentPage(current_);
}

void UIPageControl::setCurrentPage(long page) {
    // With zero pages the upper bound is max(0, -1) = 0, so the page becomes 0.
    current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1));
    changed();
}

void UIPageControl::userSelectPage(long page) {
    setCurrentPage(page);
    // Both sends return at once if the control is disabled, though the page still changes.
    sendActionsForControlEvents(UIControlEvent::ValueChanged);
    sendActionsForControlEvents(UIControlEvent::TouchUpInside);
}

void UIImageView::setImageName(std::string name) {
    imageName_ = std::move(name);
    changed();
}

void UIToolbar::setItems(std::vector<UIBarButtonItem> items, bool /*animated*/) {
    items_ = std::move(items);
    changed();
}

}  // namespace platform
