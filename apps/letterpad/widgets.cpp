/*
 * Draws the model views as Qt widgets and passes a user's input back to them. Each interactive
 * widget holds a weak pointer to its model view, so input is dropped once the model is gone. The
 * renderer calls setLook or showModel, and these compare against the stored state and repaint or
 * restyle only on a change. PagingScrollWidget connects QScroller to its model: a ScrollPrepare
 * event gives the scroll range and page snaps, each Scroll event moves the content and reports a
 * drag, and the scroller going idle reports the end of deceleration. The widgets share the colours
 * below and one cache of loaded pictures.
 */
#include "widgets.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollEvent>
#include <QScrollPrepareEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QTextBlock>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace letterpad::desktop {

namespace {

// Shared palette: kAccent for the selected dot, the focused text border, selections and toolbar
// titles; kInk for dark text; kMuted for unselected dots; kEdge for the outline of a light button
// face.
const QColor kAccent(51, 92, 217);
const QColor kInk(28, 31, 41);
const QColor kMuted(180, 184, 196);
const QColor kEdge(176, 181, 194);

// Draws nothing when there is no background or it is fully transparent; otherwise fills a square
// or rounded rectangle with no outline, under whatever the caller draws next.
void paintLook(QPainter& painter, const QRectF& rect, const Look& look) {
    if (!look.background || look.background->alpha() == 0) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*look.background);
    if (look.cornerRadius > 0) {
        painter.drawRoundedRect(rect, look.cornerRadius, look.cornerRadius);
    } else {
        painter.drawRect(rect);
    }
}

// Formats a colour for the style sheets built below, with alpha as the 0–1 fraction from alphaF:
// opaque white becomes rgba(255,255,255,1).
QString cssColor(const QColor& c) {
    return QString("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

}  // namespace

QColor toQColor(const platform::UIColor& color) {
    QColor c;
    c.setRgbF(static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
              static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
              static_cast<float>(std::clamp(color.blue, 0.0, 1.0)),
              static_cast<float>(std::clamp(color.alpha, 0.0, 1.0)));
    return c;
}

QFont systemFont(double pixelSize, bool bold) {
    QFont font = QApplication::font();
    // Rounded to whole pixels and at least 1: 17 × 1.25 = 21.25 gives 21, and a size that rounds
    // to 0 gives 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    return font;
}

// ---- plain views and labels ----

void ViewWidget::setLook(const Look& look) {
    // Repaints only when the look actually changed; LabelWidget and ButtonWidget follow the same
    // pattern.
    if (look_ != look) {
        look_ = look;
        update();
    }
}

void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLook(painter, rect(), look_);
}

void LabelWidget::setLook(const Look& look) {
    if (look_ != look) {
        look_ = look;
        update();
    }
}

void LabelWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintLook(painter, rect(), look_);
    const QRect inside = contentsRect();
    if (!wordWrap() && fontMetrics().horizontalAdvance(text()) > inside.width()) {
        // A one-line label too narrow for its text ends in an ellipsis
        // rather than a cut.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(inside, static_cast<int>(alignment()) | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, inside.width()));
        return;
    }
    // QLabel's own paintEvent opens its own painter on this widget, so this one must be ended
    // first; the background stays drawn under the text.
    painter.end();
    QLabel::paintEvent(event);
}

// ---- buttons ----

ButtonWidget::ButtonWidget(std::weak_ptr<platform::UIButton> model, QWidget* parent)
    : QPushButton(parent), model_(std::move(model)) {
    setCursor(Qt::PointingHandCursor);
    // Clicks reach the model only while it still exists; once it is gone the lock fails and the
    // click does nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (auto button = model_.lock()) {
            button->tap();
        }
    });
}

void ButtonWidget::setLook(const Look& look) {
    if (look_ != look) {
        look_ = look;
        update();
    }
}

void ButtonWidget::enterEvent(QEnterEvent* event) {
    // Hover state only changes the face's shade in paintEvent.
    hovered_ = true;
    update();
    QPushButton::enterEvent(event);
}

void ButtonWidget::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QPushButton::leaveEvent(event);
}

void ButtonWidget::setTitleLook(std::optional<QColor> color, Qt::Alignment alignment) {
    if (titleColor_ != color || alignment_ != alignment) {
        titleColor_ = color;
        alignment_ = alignment;
        update();
    }
}

// Example: a 200×60 frame loses 3 pixels on each side, leaving 194×54; with a 16-pixel font line a
// centred face is min(54, 16 × 1.9 + 6) = 36.4 tall, centred vertically in that area.
QRectF ButtonWidget::face() const {
    // The ring's width and a pixel of gap stay free around the face.
    QRectF area = QRectF(rect()).adjusted(kRingRoom, kRingRoom, -kRingRoom, -kRingRoom);
    if (alignment_ & Qt::AlignHCenter) {
        // A desktop control's height, however tall the frame it is given.
        const double tall = std::min(area.height(), fontMetrics().height() * 1.9 + 6);
        area.setTop(area.center().y() - tall / 2);
        area.setHeight(tall);
    }
    return area;
}

void ButtonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF area = face();
    // The radius is capped at half the height, so a large corner radius gives a pill shape rather
    // than overlapping arcs.
    const double radius = std::min(look_.cornerRadius, area.height() / 2);
    QColor text = kAccent;
    if (look_.background) {
        QColor fill = *look_.background;
        // Faces with lightness 0.6 or more count as light: a press darkens them by darker(112) (a
        // dark one by darker(118)), and hover darkens a light face slightly but lightens a dark
        // one.
        const bool light = fill.lightnessF() >= 0.6;
        if (isDown()) {
            fill = fill.darker(light ? 112 : 118);
        } else if (hovered_) {
            fill = light ? fill.darker(104) : fill.lighter(110);
        }
        if (!isEnabled()) {
            // A disabled face keeps 40% of its alpha and a disabled title 45%.
            fill.setAlphaF(fill.alphaF() * 0.4f);
        }
        // Only a light face gets a 1-pixel kEdge outline; the half-pixel inset puts that pen on
        // pixel centres so it stays sharp.
        painter.setPen(light ? QPen(kEdge, 1) : Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // Title contrast follows the face: ink on light, white on dark; with no face, a pressed
        // title darkens the accent instead.
        text = light ? kInk : QColor(Qt::white);
    } else if (isDown()) {
        text = kAccent.darker(130);
    }
    // An explicit title colour overrides the contrast choice, but the disabled dimming below still
    // applies to it.
    if (titleColor_) {
        text = *titleColor_;
    }
    if (!isEnabled()) {
        text.setAlphaF(text.alphaF() * 0.45f);
    }
    if (hasFocus()) {
        // Dark enough to stand out from the light page and the face alike.
        painter.setPen(QPen(kFocusRing, kRingWidth));
        painter.setBrush(Qt::NoBrush);
        const double inset = kRingWidth / 2.0;
        // The ring path lies 2 pixels outside the face, so the 2-pixel stroke covers pixels 0–2 of
        // the frame's margin and leaves 1 pixel of gap before the face at 3; the radius grows by
        // the same 2 so the ring stays concentric.
        const QRectF ring = area.adjusted(-kRingRoom + inset, -kRingRoom + inset, kRingRoom - inset,
                                          kRingRoom - inset);
        painter.drawRoundedRect(ring, radius + kRingRoom - inset, radius + kRingRoom - inset);
    }
    painter.setPen(text);
    const bool centred = (alignment_ & Qt::AlignHCenter) != 0;
    // A list entry's title heads it, in bold, over the lines below it.
    QFont face = font();
    face.setBold(!centred);
    painter.setFont(face);
    const double pad = centred ? 6 : 12;
    // Above a list entry's title, room in proportion to its text, so that
    // the lines under it (placed in proportion to the window) stay clear of
    // it at any size.
    const double above = centred ? 0 : 0.4 * std::max(1, face.pixelSize());
    const QRectF inside = area.adjusted(pad, above, -pad, 0);
    // The title is elided to the padded width, so a long title ends in "…" instead of running
    // under the padding.
    const QString shown = QFontMetrics(face).elidedText(this->text(), Qt::ElideRight,
                                                        static_cast<int>(inside.width()));
    painter.drawText(inside,
                     alignment_ | (centred ? Qt::AlignVCenter : Qt::AlignTop) | Qt::TextSingleLine,
                     shown);
}

// ---- text views ----

TextViewWidget::TextViewWidget(std::weak_ptr<platform::UITextView> model, QWidget* parent)
    : QPlainTextEdit(parent), model_(std::move(model)) {
    // No frame: the border comes from the style sheet set in showModel.
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(false);
    // Every edit is pushed to the model, except while showModel is writing the model's own text,
    // which would otherwise be echoed straight back through textChanged.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (showing_) {
            return;
        }
        if (auto view = model_.lock()) {
            view->setText(toPlainText().toStdString());
        }
    });
}

// showing_ stays set for the whole call, so no change made here is sent back to the model.
void TextViewWidget::showModel(const platform::UITextView& view, double scale) {
    showing_ = true;
    const QString text = QString::fromStdString(view.text());
    // setPlainText resets the cursor and scroll, so it runs only when the text really differs,
    // leaving the user's cursor alone when showModel repeats the same text.
    if (toPlainText() != text) {
        // A change made by the app (a paste, a letter): shown from the top.
        setPlainText(text);
        moveCursor(QTextCursor::Start);
        ensureCursorVisible();
    }
    setReadOnly(!view.isEditable());
    const QString placeholder = QString::fromStdString(view.placeholder());
    if (placeholderText() != placeholder) {
        setPlaceholderText(placeholder);
    }
    const QFont font = systemFont(view.font().pointSize * scale, view.font().bold);
    if (this->font() != font) {
        setFont(font);
    }
    const QColor background =
        toQColor(view.backgroundColor().value_or(platform::UIColor{1, 1, 1, 1}));
    const int radius = static_cast<int>(std::lround(view.layer().cornerRadius * scale));
    const int padding = static_cast<int>(std::lround(6 * scale));
    const QString style =
        QString(
            "QPlainTextEdit { background: %1; color: %2; border: 1px solid %3; border-radius: %4px;"
            " padding: %5px; selection-background-color: %6; selection-color: white; }"
            " QPlainTextEdit:focus { border: 2px solid %6; }"
            " QScrollBar:vertical { width: 8px; background: transparent; margin: 4px 2px; }"
            " QScrollBar::handle:vertical { background: rgba(0,0,0,0.22); border-radius: 2px;"
            " min-height: 24px; }"
            " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(cssColor(background), cssColor(kInk), cssColor(QColor(217, 220, 230)))
            .arg(radius)
            .arg(padding)
            .arg(cssColor(kAccent));
    // The sheet is rebuilt on every call, but reapplying a style sheet restyles the widget, so it
    // is set only when its text changed, for example when the scale changes the radius or padding.
    if (style != style_) {
        style_ = style;
        setStyleSheet(style);
    }
    // Only the model's own transitions move the focus, so that the user's
    // focus is never fought over.
    if (view.isFirstResponder() != modelFirstResponder_) {
        modelFirstResponder_ = view.isFirstResponder();
        if (modelFirstResponder_ && !hasFocus()) {
            setFocus(Qt::OtherFocusReason);
        } else if (!modelFirstResponder_ && hasFocus()) {
            clearFocus();
        }
    }
    showing_ = false;
}

// Focus gained by a click or a Tab makes the model first responder; modelFirstResponder_ is set
// first, so the next showModel sees no transition and does not move the focus again.
void TextViewWidget::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (auto view = model_.lock(); view && !view->isFirstResponder()) {
        modelFirstResponder_ = true;
        view->becomeFirstResponder();
    }
}

// Focus lost to another widget resigns first responder in the model, with the same bookkeeping as
// focusInEvent.
void TextViewWidget::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Another window or a popup taking the focus leaves editing as it is.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    if (auto view = model_.lock(); view && view->isFirstResponder()) {
        modelFirstResponder_ = false;
        view->resignFirstResponder();
    }
}

void TextViewWidget::wheelEvent(QWheelEvent* event) {
    QPlainTextEdit::wheelEvent(event);
    // The wheel over a text box is the text box's, even at the end of its
    // scroll: it never goes on to turn the page under it.
    event->accept();
}

// ---- paging scroll view ----

PagingScrollWidget::PagingScrollWidget(std::weak_ptr<platform::UIScrollView> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), content_(new QWidget(this)) {
    // Touch swipes are turned into scrolling by QScroller. Overshoot is allowed horizontally only
    // when the content is wider than the view and never vertically; snaps settle in 0.3 s; presses
    // are not held back.
    QScroller::grabGesture(this, QScroller::TouchGesture);
    QScroller* scroller = QScroller::scroller(this);
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootWhenScrollable));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::SnapTime, 0.3);
    properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    scroller->setScrollerProperties(properties);
    // The scroller becoming idle after a fling or snap is the end of a deceleration.
    connect(scroller, &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Inactive) {
            userScrollEnded();
        }
    });
}

bool PagingScrollWidget::isUserScrolling() const {
    // A held mouse button counts as scrolling even before the scroller moves, so showOffset cannot
    // pull the content from under a press.
    return pressed_ || QScroller::scroller(this)->state() != QScroller::Inactive;
}

void PagingScrollWidget::showOffset(platform::CGPoint offset) {
    if (isUserScrolling()) {
        return;
    }
    // Model offsets are in points; the content moves the opposite way in pixels, so an offset of
    // 320 at scale x 1.5 puts the content at x = -480.
    const QPoint pos(-static_cast<int>(std::lround(offset.x * scale_.x)),
                     -static_cast<int>(std::lround(offset.y * scale_.y)));
    if (content_->pos() != pos) {
        content_->move(pos);
    }
}

int PagingScrollWidget::pageCount() const {
    if (width() <= 0) {
        return 1;
    }
    // Content width over view width, rounded and at least 1: content 1500 wide in a 500-wide view
    // gives 3 pages; a view of no width gives 1.
    return std::max(
        1, static_cast<int>(std::lround(static_cast<double>(content_->width()) / width())));
}

void PagingScrollWidget::pageBy(int delta) {
    if (width() <= 0) {
        return;
    }
    QScroller* scroller = QScroller::scroller(this);
    // While an animated page turn is still running, the next step counts from its target, so quick
    // wheel notches add up instead of each restarting from the half-way position.
    const bool scrolling = scroller->state() == QScroller::Scrolling && targetPage_ >= 0;
    const int current =
        scrolling ? targetPage_ : static_cast<int>(std::lround(contentPos().x() / width()));
    // Clamped to existing pages; a step past the last page while idle ends at the same page and
    // returns below without scrolling.
    const int target = std::clamp(current + delta, 0, pageCount() - 1);
    if (target == current && !scrolling) {
        return;
    }
    targetPage_ = target;
    // A 300 ms animated scroll to the target page's left edge; targetPage_ remembers it until a
    // press or the scroll's end clears it.
    scroller->scrollTo(QPointF(static_cast<double>(target) * width(), 0), 300);
}

bool PagingScrollWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ScrollPrepare: {
            auto* prepare = static_cast<QScrollPrepareEvent*>(event);
            prepare->setViewportSize(QSizeF(size()));
            // The range is the content's overhang past the view, never below zero, so content
            // smaller than the view cannot scroll.
            prepare->setContentPosRange(QRectF(0, 0, std::max(0, content_->width() - width()),
                                               std::max(0, content_->height() - height())));
            prepare->setContentPos(contentPos());
            auto model = model_.lock();
            QList<qreal> snaps;
            // Snap points are the left edge of each page, set only when the model has paging on;
            // an empty list leaves scrolling free.
            if (model && model->isPagingEnabled()) {
                for (int page = 0; page < pageCount(); ++page) {
                    snaps.append(static_cast<qreal>(page) * width());
                }
            }
            QScroller::scroller(this)->setSnapPositionsX(snaps);
            prepare->accept();
            return true;
        }
        case QEvent::Scroll: {
            auto* scroll = static_cast<QScrollEvent*>(event);
            // Overshoot is added so the content visibly stretches past an edge. moved_ marks that
            // a scroll happened, so its end is reported, and the model hears the offset in points,
            // divided by the scale.
            const QPointF pos = scroll->contentPos() + scroll->overshootDistance();
            content_->move(-pos.toPoint());
            moved_ = true;
            if (auto model = model_.lock()) {
                model->userDrag({pos.x() / scale_.x, pos.y() / scale_.y});
            }
            return true;
        }
        default:
            return QWidget::event(event);
    }
}

void PagingScrollWidget::mousePressEvent(QMouseEvent* event) {
    // Presses other than the left button are ignored, so they pass on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    // A drag replaces any page turn the wheel had started.
    targetPage_ = -1;
    QScroller::scroller(this)->handleInput(QScroller::InputPress, event->position(),
                                           static_cast<qint64>(event->timestamp()));
    event->accept();
}

void PagingScrollWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) {
        event->ignore();
        return;
    }
    QScroller::scroller(this)->handleInput(QScroller::InputMove, event->position(),
                                           static_cast<qint64>(event->timestamp()));
    event->accept();
}

void PagingScrollWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!pressed_ || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = false;
    QScroller::scroller(this)->handleInput(QScroller::InputRelease, event->position(),
                                           static_cast<qint64>(event->timestamp()));
    event->accept();
    // If the release leaves the scroller idle, the end is reported here; moved_ keeps it from
    // being reported a second time when stateChanged has already done so.
    if (QScroller::scroller(this)->state() == QScroller::Inactive) {
        userScrollEnded();
    }
}

void PagingScrollWidget::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // The stronger axis wins, and its sign is flipped so turning the wheel down or swiping left
    // pages forward.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? -delta.x() : -delta.y();
    wheelAccumulator_ += step;
    // One page per 120 units, a standard wheel notch; smaller trackpad deltas add up, so three
    // deltas of 40 make one page, and any remainder carries over.
    while (wheelAccumulator_ >= 120) {
        wheelAccumulator_ -= 120;
        pageBy(1);
    }
    while (wheelAccumulator_ <= -120) {
        wheelAccumulator_ += 120;
        pageBy(-1);
    }
    event->accept();
}

void PagingScrollWidget::userScrollEnded() {
    // Nothing is reported while the button is still down or when the content never moved, as with
    // a plain click.
    if (pressed_ || !moved_) {
        return;
    }
    moved_ = false;
    targetPage_ = -1;
    if (auto model = model_.lock()) {
        const QPointF pos = contentPos();
        model->userEndDecelerating({pos.x() / scale_.x, pos.y() / scale_.y});
    }
}

// ---- dimmed margins ----

void DimWidget::setColor(const QColor& color) {
    if (color != color_) {
        color_ = color;
        update();
    }
}

void DimWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color_);
}

// Accepted so clicks on the dimmed margins go no further to the widgets under them.
void DimWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

// Accepted so the wheel over the margins does not reach the parent either.
void DimWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
}

// ---- page dots ----

PageDotsWidget::PageDotsWidget(std::weak_ptr<platform::UIPageControl> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setCursor(Qt::PointingHandCursor);
}

void PageDotsWidget::showModel(const platform::UIPageControl& control, double scale) {
    if (pages_ != control.numberOfPages() || current_ != control.currentPage() || scale_ != scale) {
        pages_ = control.numberOfPages();
        current_ = control.currentPage();
        scale_ = scale;
        // The accessible name is 1-based: current page 1 of 5 reads "page 2 of 5".
        setAccessibleName(QString("page %1 of %2").arg(current_ + 1).arg(pages_));
        update();
    }
}

QPointF PageDotsWidget::dotCenter(long page) const {
    const double spacing = 18 * scale_;
    // The dots are centred as a row 18 × scale apart: a width of 200 with 3 pages at scale 1 puts
    // them at x = 82, 100 and 118.
    const double first = width() / 2.0 - spacing * static_cast<double>(pages_ - 1) / 2.0;
    return {first + spacing * static_cast<double>(page), height() / 2.0};
}

std::optional<long> PageDotsWidget::dotAt(QPointF point) const {
    const double spacing = 18 * scale_;
    for (long page = 0; page < pages_; ++page) {
        // Only the horizontal distance is tested, within half the spacing, so a press anywhere in
        // a dot's column selects it.
        if (std::abs(point.x() - dotCenter(page).x()) <= spacing / 2) {
            return page;
        }
    }
    return std::nullopt;
}

void PageDotsWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const double radius = 4 * scale_;
    for (long page = 0; page < pages_; ++page) {
        painter.setBrush(page == current_ ? kAccent : kMuted);
        // The current dot is drawn 15% larger as well as in the accent colour.
        const double r = page == current_ ? radius * 1.15 : radius;
        painter.drawEllipse(dotCenter(page), r, r);
    }
}

void PageDotsWidget::mousePressEvent(QMouseEvent* event) {
    auto page = dotAt(event->position());
    auto control = model_.lock();
    // A press between dots, or after the model is gone, is ignored so it can pass to the parent.
    if (!page || !control) {
        event->ignore();
        return;
    }
    event->accept();
    control->userSelectPage(*page);
}

// ---- pictures ----

QPixmap loadPicture(const QString& name) {
    // The cache lives for the whole program and also keeps null pixmaps for names that failed to
    // load, so a missing file is tried only once.
    static QHash<QString, QPixmap> cache;
    if (name.isEmpty()) {
        return {};
    }
    if (auto it = cache.find(name); it != cache.end()) {
        return *it;
    }
    QPixmap pixmap(":/pictures/" + name + ".png");
    cache.insert(name, pixmap);
    return pixmap;
}

void ImageWidget::showModel(const platform::UIImageView& view, const Look& look) {
    const QString name = QString::fromStdString(view.imageName());
    // The picture is reloaded only when the name changes.
    if (name != name_) {
        name_ = name;
        pixmap_ = loadPicture(name);
        update();
    }
    if (look != look_) {
        look_ = look;
        update();
    }
}

void ImageWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The picture keeps its proportions: the view's frame may be stretched
    // wider than tall, and the picture is then centred in it, whole.
    QRectF area(rect());
    if (!pixmap_.isNull()) {
        // Fitted with its proportions kept: a 400×200 picture in a 300×300 view becomes 300×150,
        // centred with 75 pixels above and below.
        const QSizeF fitted = QSizeF(pixmap_.size()).scaled(area.size(), Qt::KeepAspectRatio);
        area = QRectF(area.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
    }
    if (look_.masksToBounds && look_.cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(area, look_.cornerRadius, look_.cornerRadius);
        painter.setClipPath(clip);
    }
    // The background is drawn square; the clip, when set, gives it the rounded corners, so without
    // masksToBounds it stays square.
    paintLook(painter, area, Look{look_.background, 0, false});
    if (pixmap_.isNull()) {
        // A missing picture shows as a quiet tinted panel, not as nothing.
        painter.fillRect(area, QColor(226, 232, 250));
        return;
    }
    painter.drawPixmap(area, pixmap_, QRectF(pixmap_.rect()));
}

// ---- toolbar ----

ToolbarWidget::ToolbarWidget(std::weak_ptr<platform::UIToolbar> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
}

void ToolbarWidget::showModel(const platform::UIToolbar& toolbar, double scale) {
    // Flexible spaces count as empty titles, so the comparison below notices items being added,
    // removed or renamed.
    std::vector<std::string> titles;
    for (const auto& item : toolbar.items()) {
        titles.push_back(item.kind == platform::UIBarButtonItem::Kind::FlexibleSpace ? std::string()
                                                                                     : item.title);
    }
    if (titles == titles_ && scale == scale_) {
        return;
    }
    titles_ = titles;
    scale_ = scale;
    auto* layout = static_cast<QHBoxLayout*>(this->layout());
    // Old buttons are deleted later from the event loop, so a button still dispatching the click
    // that led here is not destroyed under it.
    while (auto* item = layout->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    const int margin = static_cast<int>(std::lround(12 * scale));
    layout->setContentsMargins(margin, 0, margin, 0);
    for (std::size_t i = 0; i < toolbar.items().size(); ++i) {
        const auto& item = toolbar.items()[i];
        if (item.kind == platform::UIBarButtonItem::Kind::FlexibleSpace) {
            layout->addStretch(1);
            continue;
        }
        auto* button = new QPushButton(QString::fromStdString(item.title), this);
        button->setFlat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setFont(
            systemFont(17 * scale, item.style == platform::UIBarButtonItem::Style::Done));
        button->setStyleSheet(QString("QPushButton { color: %1; border: none; padding: 4px 8px; }"
                                      " QPushButton:pressed { color: %2; }")
                                  .arg(kAccent.name(), kAccent.darker(140).name()));
        // The click captures the index, not the item: the model is read again at click time and
        // the bounds are checked, since the items may have changed since the buttons were built.
        connect(button, &QPushButton::clicked, this, [this, i] {
            auto model = model_.lock();
            if (!model || i >= model->items().size()) {
                return;
            }
            // Copied: the action may change the toolbar's items.
            auto action = model->items()[i].action;
            if (action) {
                action();
            }
        });
        layout->addWidget(button);
    }
}

void ToolbarWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A flat light fill with a 1-pixel hairline along the top edge.
    painter.fillRect(rect(), QColor(240, 241, 245));
    painter.setPen(QColor(210, 212, 220));
    painter.drawLine(rect().topLeft(), rect().topRight());
}

}  // namespace letterpad::desktop
