/*
 * Two widgets drawn over the app window. ProgressOverlayWidget's Spinning phase dims the window,
 * turns an arc, takes the focus and swallows mouse, wheel, key and Tab input, with an optional
 * message whose Cancel calls cancelled; any other shown phase draws a check mark and lets clicks
 * through; Hidden stops the animation and hides. The focus taken on entering Spinning is handed
 * back when it ends. ReviewNotice is a dark banner at the parent's top, hidden by its ✕ button or
 * a single-shot timer, reporting visibility through shownChanged.
 */
#include "overlay_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "widgets.h"

namespace letterpad::desktop {

namespace {
const QColor kAccent(51, 92, 217);
}

ProgressOverlayWidget::ProgressOverlayWidget(QWidget* window)
    : QWidget(window),
      spin_(new QVariantAnimation(this)),
      message_(new QLabel(this)),
      cancel_(new QPushButton("Cancel", this)) {
    setObjectName("progressOverlay");
    setFocusPolicy(Qt::StrongFocus);
    message_->setObjectName("progressOverlay.message");
    message_->setAlignment(Qt::AlignCenter);
    message_->setWordWrap(true);
    message_->hide();
    cancel_->setObjectName("progressOverlay.cancel");
    // The overlay keeps the focus, so Escape reaches it.
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->hide();
    // Without a cancelled callback a click does nothing.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (cancelled) {
            cancelled();
        }
    });
    // One turn of 0 to 360 degrees every 900 ms, looping forever (-1); each value repaints the arc
    // at the new angle.
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        angle_ = value.toDouble();
        update();
    });
    hide();
}

void ProgressOverlayWidget::setScale(double scale) {
    scale_ = scale;
    layoutParts();
    update();
}

void ProgressOverlayWidget::setCancelMessage(const QString& message) {
    message_->setText(message);
    // An empty message hides both the text and Cancel, and box() shrinks back to the ring's
    // square.
    message_->setVisible(!message.isEmpty());
    cancel_->setVisible(!message.isEmpty());
    layoutParts();
    update();
}

// Centred panel; at scale 1 without a message it is 96×96; with one it is 260 wide, narrowed to
// the width minus 16 on small overlays (200 wide gives 184), and 96 plus the message and button
// heights tall.
QRectF ProgressOverlayWidget::box() const {
    if (message_->text().isEmpty()) {
        const double side = 96 * scale_;
        return {width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side};
    }
    const double w = std::min(260 * scale_, width() - 16.0);
    const double h = 96 * scale_ + message_->height() + cancel_->height();
    return {width() / 2.0 - w / 2, height() / 2.0 - h / 2, w, h};
}

void ProgressOverlayWidget::layoutParts() {
    const QFont font = systemFont(16 * scale_, false);
    message_->setFont(font);
    cancel_->setFont(systemFont(16 * scale_, true));
    const int pad = static_cast<int>(std::lround(16 * scale_));
    // The panel width less padding on both sides, 260 - 32 = 228 at scale 1; heightForWidth gives
    // the wrapped text its full height, and every size is at least 1.
    const int inner = static_cast<int>(std::min(260 * scale_, width() - 16.0)) - 2 * pad;
    message_->resize(std::max(1, inner), std::max(1, message_->heightForWidth(std::max(1, inner))));
    cancel_->resize(std::max(1, inner), cancel_->sizeHint().height() + pad / 2);
    const QRectF b = box();
    // The text starts 80 units below the panel top, clear of the ring drawn from 28 to 68.
    const int top = static_cast<int>(b.top() + 80 * scale_);
    message_->move(static_cast<int>(b.left()) + pad, top);
    cancel_->move(static_cast<int>(b.left()) + pad, top + message_->height() + pad / 2);
    const QString style = QString(
                              "QPushButton { color: %1; background: transparent; border: none; }"
                              " QPushButton:hover { text-decoration: underline; }")
                              .arg(kAccent.name());
    if (cancel_->styleSheet() != style) {
        cancel_->setStyleSheet(style);
    }
}

void ProgressOverlayWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void ProgressOverlayWidget::setPhase(Phase phase) {
    const Phase before = phase_;
    phase_ = phase;
    // Every phase but Spinning clears the message, so Cancel shows only while spinning.
    if (phase != Phase::Spinning) {
        setCancelMessage({});
    }
    if (phase == Phase::Hidden) {
        spin_->stop();
        hide();
        if (before == Phase::Spinning && previousFocus_) {
            previousFocus_->setFocus(Qt::OtherFocusReason);
        }
        previousFocus_.clear();
        return;
    }
    // Each shown phase refits the overlay to the parent's whole rect and raises it above its
    // siblings.
    setGeometry(parentWidget()->rect());
    raise();
    show();
    if (phase == Phase::Spinning) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        // The focus is remembered only on entering Spinning, so a repeated Spinning call keeps the
        // widget from before rather than the overlay.
        if (before != Phase::Spinning) {
            previousFocus_ = QApplication::focusWidget();
        }
        setFocus(Qt::OtherFocusReason);
        spin_->start();
    } else {
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        spin_->stop();
        if (before == Phase::Spinning && previousFocus_) {
            previousFocus_->setFocus(Qt::OtherFocusReason);
        }
        previousFocus_.clear();
    }
    update();
}

void ProgressOverlayWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (phase_ == Phase::Spinning) {
        painter.fillRect(rect(), QColor(0, 0, 0, 46));
    }
    const QRectF panel = box();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 250));
    painter.drawRoundedRect(panel, 14 * scale_, 14 * scale_);
    const double side = 40 * scale_;
    const QRectF ring(panel.center().x() - side / 2, panel.top() + 28 * scale_, side, side);
    QPen pen(kAccent, 4 * scale_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (phase_ == Phase::Spinning) {
        // Qt arcs take sixteenths of a degree counting counterclockwise, so negating angle_ turns
        // the 270° arc clockwise.
        painter.drawArc(ring, static_cast<int>(-angle_ * 16), 270 * 16);
    } else {
        QPainterPath check;
        // The check's points are fractions of the ring box, so it scales with scale_.
        check.moveTo(ring.left() + ring.width() * 0.08, ring.top() + ring.height() * 0.55);
        check.lineTo(ring.left() + ring.width() * 0.40, ring.top() + ring.height() * 0.85);
        check.lineTo(ring.left() + ring.width() * 0.95, ring.top() + ring.height() * 0.18);
        painter.drawPath(check);
    }
}

// While spinning, input stops here.
void ProgressOverlayWidget::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void ProgressOverlayWidget::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void ProgressOverlayWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void ProgressOverlayWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
}
// Every key is consumed; Escape cancels only while spinning with Cancel shown and a callback set.
void ProgressOverlayWidget::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape && phase_ == Phase::Spinning && cancel_->isVisible() &&
        cancelled) {
        cancelled();
    }
}
// Returning true without moving the focus keeps Tab and Shift+Tab inside the overlay.
bool ProgressOverlayWidget::focusNextPrevChild(bool) {
    return true;
}

ReviewNotice::ReviewNotice(QWidget* window)
    : QWidget(window),
      text_(new QLabel(kText, this)),
      dismiss_(new QPushButton("✕", this)),
      timer_(new QTimer(this)) {
    setObjectName("reviewNotice");
    // A notice, not a dialog: it never takes the focus from the page.
    setFocusPolicy(Qt::NoFocus);
    text_->setObjectName("reviewNotice.text");
    text_->setWordWrap(true);
    dismiss_->setObjectName("reviewNotice.dismiss");
    dismiss_->setFlat(true);
    dismiss_->setFocusPolicy(Qt::NoFocus);
    dismiss_->setCursor(Qt::PointingHandCursor);
    dismiss_->setToolTip("Dismiss");
    dismiss_->setAccessibleName("Dismiss");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(dismiss_, 0, Qt::AlignVCenter);
    // Dismissal by button or timeout both pass through hideEvent, which stops the timer and
    // reports false.
    connect(dismiss_, &QPushButton::clicked, this, &QWidget::hide);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void ReviewNotice::showNotice() {
    raise();
    show();
    // Calling again while shown restarts the full kShownMs period.
    timer_->start(kShownMs);
}

int ReviewNotice::place(int width, double scale) {
    // Sizes follow the scale but never below 0.8, so at scale 0.5 the margin is lround(9.6) = 10.
    const int margin = static_cast<int>(std::lround(12 * std::max(scale, 0.8)));
    layout()->setContentsMargins(margin, margin / 2, margin / 2, margin / 2);
    text_->setFont(systemFont(14 * std::max(scale, 0.8), false));
    dismiss_->setFont(systemFont(15 * std::max(scale, 0.8), false));
    text_->setStyleSheet("color: white;");
    dismiss_->setStyleSheet("QPushButton { color: white; border: none; padding: 6px; }");
    // As tall as the wrapped text needs at this width.
    const int textWidth = std::max(
        1, width - margin - margin / 2 - dismiss_->sizeHint().width() - layout()->spacing());
    const int height =
        std::max(text_->heightForWidth(textWidth), dismiss_->sizeHint().height()) + margin;
    // The banner spans the given width from the parent's top-left corner; its height is returned
    // to the caller.
    setGeometry(0, 0, width, height);
    return height;
}

void ReviewNotice::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shownChanged) {
        shownChanged(true);
    }
}

void ReviewNotice::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
    if (shownChanged) {
        shownChanged(false);
    }
}

void ReviewNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(28, 31, 41));
}

}  // namespace letterpad::desktop
