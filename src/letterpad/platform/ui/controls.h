#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/ui/undo_manager.h>
#include <letterpad/platform/ui/view.h>

namespace platform {

enum class UIControlEvent { TouchUpInside, ValueChanged };

class UIControl : public UIView {
  public:
    using UIView::UIView;
    using Action = std::function<void(UIControl* sender)>;

    void addTarget(Action action, UIControlEvent event);
    void sendActionsForControlEvents(UIControlEvent event);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

  private:
    std::multimap<UIControlEvent, Action> actions_;
    bool enabled_ = true;
};

class UIButton : public UIControl {
  public:
    using UIControl::UIControl;
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // A picture by resource name, for buttons that show an icon.
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name);
    // What a user's tap does.
    void tap() { sendActionsForControlEvents(UIControlEvent::TouchUpInside); }
    // The title's colour; unset: the platform's for the button's background.
    const std::optional<UIColor>& titleColor() const { return titleColor_; }
    void setTitleColor(std::optional<UIColor> color);
    // Where the title sits along the button (centred by default).
    NSTextAlignment contentHorizontalAlignment() const { return alignment_; }
    void setContentHorizontalAlignment(NSTextAlignment alignment);

  private:
    std::string title_;
    std::string imageName_;
    std::optional<UIColor> titleColor_;
    NSTextAlignment alignment_ = NSTextAlignment::Center;
};

class UILabel : public UIView {
  public:
    using UIView::UIView;
    const std::string& text() const { return text_; }
    void setText(std::string text);
    UIFont font() const { return font_; }
    void setFont(UIFont font);
    UIColor textColor() const { return textColor_; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);

  private:
    std::string text_;
    UIFont font_;
    UIColor textColor_ = UIColor::blackColor();
    NSTextAlignment alignment_ = NSTextAlignment::Left;
    int lines_ = 1;
};

class UITextView;

class UITextViewDelegate {
  public:
    virtual ~UITextViewDelegate() = default;
    virtual void textViewDidChange(UITextView* /*textView*/) {}
};

class UITextView : public UIView {
  public:
    using UIView::UIView;
    const std::string& text() const { return text_; }
    // The delegate hears of every change of the text, typed or set, after
    // it is made; setting the same text again is no change.
    void setText(std::string text);
    // Replaces the whole text as one step the undo manager can take back,
    // named `actionName` ("Paste"). The same text again is no step.
    void replaceText(std::string text, const std::string& actionName);
    // The text view's own undo manager: its named steps.
    NSUndoManager* undoManager() override { return &undoManager_; }
    UITextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITextViewDelegate* delegate) { delegate_ = delegate; }
    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    UIFont font() const { return font_; }
    void setFont(UIFont font);
    // Shown in place of an empty text: what belongs there.
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    // Shown above the keyboard while the text view is being edited.
    const std::shared_ptr<UIView>& inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(std::shared_ptr<UIView> view);

    bool isFirstResponder() const { return firstResponder_; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool endEditing(bool force) override;

  private:
    std::string text_;
    UITextViewDelegate* delegate_ = nullptr;
    std::string placeholder_;
    bool editable_ = true;
    UIFont font_;
    std::shared_ptr<UIView> accessory_;
    bool firstResponder_ = false;
    NSUndoManager undoManager_;
};

class UIScrollView;

class UIScrollViewDelegate {
  public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView*) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView*) {}
};

class UIScrollView : public UIView {
  public:
    using UIView::UIView;
    static constexpr double kAnimatedScrollDuration = 0.3;

    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    CGPoint contentOffset() const { return contentOffset_; }
    // Tells the delegate of every movement, animated or not.
    void setContentOffset(CGPoint offset, bool animated = false);
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool paging);
    UIScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UIScrollViewDelegate* delegate) { delegate_ = delegate; }

    // A user's drag moving the content to `offset`, without coming to rest.
    void userDrag(CGPoint offset);
    // The swipe's deceleration coming to rest at `offset`.
    void userEndDecelerating(CGPoint offset);

  private:
    CGSize contentSize_;
    CGPoint contentOffset_;
    bool paging_ = false;
    UIScrollViewDelegate* delegate_ = nullptr;
};

// The page a paging scroll view rests on: the offset divided by the page
// width, rounded half away from zero. None for a width that is not positive
// or an offset that is not finite; bounded to +/-1e9 so that it converts.
std::optional<long> pageForScrollOffset(double offsetX, double pageWidth);

class UIPageControl : public UIControl {
  public:
    using UIControl::UIControl;
    long numberOfPages() const { return pages_; }
    void setNumberOfPages(long pages);
    long currentPage() const { return current_; }
    // Clamped to the pages there are, as the platform does.
    void setCurrentPage(long page);
    // A user's tap on a dot: the page changes, then value-changed and
    // touch-up-inside actions are sent.
    void userSelectPage(long page);

  private:
    long pages_ = 0;
    long current_ = 0;
};

class UIImageView : public UIView {
  public:
    using UIView::UIView;
    const std::string& imageName() const { return imageName_; }
    void setImageName(std::string name);

  private:
    std::string imageName_;
};

struct UIBarButtonItem {
    enum class Kind { FlexibleSpace, Title } kind = Kind::Title;
    std::string title;
    enum class Style { Plain, Done } style = Style::Plain;
    std::function<void()> action;

    static UIBarButtonItem flexibleSpace() { return {Kind::FlexibleSpace, {}, Style::Plain, {}}; }
    static UIBarButtonItem titled(std::string title, Style style, std::function<void()> action) {
        return {Kind::Title, std::move(title), style, std::move(action)};
    }
};

class UIToolbar : public UIView {
  public:
    using UIView::UIView;
    const std::vector<UIBarButtonItem>& items() const { return items_; }
    void setItems(std::vector<UIBarButtonItem> items, bool animated);

  private:
    std::vector<UIBarButtonItem> items_;
};

}  // namespace platform
