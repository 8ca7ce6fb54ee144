#pragma once

// The widgets that show model views. Each is thin: it draws what the
// renderer gives it and hands a user's input back to its model view (a
// button's tap, a text view's text and focus, a scroll view's drag and its
// deceleration, a page dot's selection). Geometry is in device-independent
// pixels: model points times the renderer's scale.

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include <letterpad/platform/ui/controls.h>

namespace letterpad::desktop {

// How model points become pixels: horizontal lengths by `x`, vertical ones
// by `y`, so that the column and the height can grow apart; text, corner
// radii and other sizes by the smaller of the two, so nothing stretches.
struct Scale {
    double x = 1, y = 1;
    double uniform() const { return std::min(x, y); }
    friend bool operator==(const Scale&, const Scale&) = default;
};

// Background and rounded corners of a model view.
struct Look {
    std::optional<QColor> background;
    double cornerRadius = 0;  // pixels
    bool masksToBounds = false;
    friend bool operator==(const Look&, const Look&) = default;
};

QColor toQColor(const platform::UIColor& color);
// The system font at `pixelSize`.
QFont systemFont(double pixelSize, bool bold);

class ViewWidget final : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;
    void setLook(const Look& look);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

class LabelWidget final : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;
    void setLook(const Look& look);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Look look_;
};

// The focus ring: 2 pixels of near-black navy around a button, with a
// pixel of gap; at least 3:1 against the light page and against every
// face, the blue one included.
inline const QColor kFocusRing(8, 14, 40);

class ButtonWidget final : public QPushButton {
    Q_OBJECT

  public:
    ButtonWidget(std::weak_ptr<platform::UIButton> model, QWidget* parent);
    void setLook(const Look& look);
    // The title's colour (unset: white on a dark face, ink on a light one)
    // and where it sits; a centred title sits on a face of a desktop
    // control's height, a left one heads a face that fills the frame (a
    // list's entry, with labels below the title). Either ends in "…" where
    // the face is too narrow for it.
    void setTitleLook(std::optional<QColor> color, Qt::Alignment alignment);
    // The face drawn inside the frame.
    QRectF face() const;

    static constexpr int kRingWidth = 2;
    static constexpr int kRingRoom = 3;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    std::weak_ptr<platform::UIButton> model_;
    Look look_;
    std::optional<QColor> titleColor_;
    Qt::Alignment alignment_ = Qt::AlignHCenter;
    bool hovered_ = false;
};

class TextViewWidget final : public QPlainTextEdit {
    Q_OBJECT

  public:
    TextViewWidget(std::weak_ptr<platform::UITextView> model, QWidget* parent);
    // Shows the model's text, editability and first-responder state.
    void showModel(const platform::UITextView& view, double scale);

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    std::weak_ptr<platform::UITextView> model_;
    bool showing_ = false;
    bool modelFirstResponder_ = false;
    QString style_;
};

// A paging scroll area: mouse drags (and touch swipes, through QScroller's
// gesture) move the content, QScroller decelerates and snaps to pages, and
// the model hears a user's drag and the end of its deceleration. The wheel
// and the arrow keys move one page, as a swipe would.
class PagingScrollWidget final : public QWidget {
    Q_OBJECT

  public:
    PagingScrollWidget(std::weak_ptr<platform::UIScrollView> model, QWidget* parent);
    QWidget* content() const { return content_; }
    void setScale(Scale scale) { scale_ = scale; }
    // Moves the content to a model offset; ignored while the user scrolls.
    void showOffset(platform::CGPoint offset);
    bool isUserScrolling() const;
    // Scrolls one or more pages, as a swipe does; stays within the content.
    void pageBy(int delta);

  protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    QPointF contentPos() const { return -QPointF(content_->pos()); }
    int pageCount() const;
    void userScrollEnded();

    std::weak_ptr<platform::UIScrollView> model_;
    QWidget* content_;
    Scale scale_;
    bool moved_ = false;
    bool pressed_ = false;
    int wheelAccumulator_ = 0;
    int targetPage_ = -1;
};

// A colour over the whole window, under the column (the margins of a dimmed
// screen); it takes the clicks that land on it.
class DimWidget final : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;
    void setColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    QColor color_;
};

class PageDotsWidget final : public QWidget {
    Q_OBJECT

  public:
    PageDotsWidget(std::weak_ptr<platform::UIPageControl> model, QWidget* parent);
    void showModel(const platform::UIPageControl& control, double scale);
    long pages() const { return pages_; }
    long current() const { return current_; }
    // The dot under a point, if any.
    std::optional<long> dotAt(QPointF point) const;
    QPointF dotCenter(long page) const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    std::weak_ptr<platform::UIPageControl> model_;
    long pages_ = 0;
    long current_ = 0;
    double scale_ = 1;
};

class ImageWidget final : public QWidget {
    Q_OBJECT

  public:
    using QWidget::QWidget;
    void showModel(const platform::UIImageView& view, const Look& look);
    bool hasPicture() const { return !pixmap_.isNull(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString name_;
    QPixmap pixmap_;
    Look look_;
};

// The picture an image view names: NAME.png among the pictures compiled
// into the program.
QPixmap loadPicture(const QString& name);

// A bar of items: flexible spaces and titled buttons that never take the
// keyboard focus (the Done button must not end editing by itself).
class ToolbarWidget final : public QWidget {
    Q_OBJECT

  public:
    ToolbarWidget(std::weak_ptr<platform::UIToolbar> model, QWidget* parent);
    void showModel(const platform::UIToolbar& toolbar, double scale);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::weak_ptr<platform::UIToolbar> model_;
    std::vector<std::string> titles_;
    double scale_ = 0;
};

}  // namespace letterpad::desktop
