#include "overlay_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "widgets.h"

namespace letterpad::desktop {

namespace {
const QColor kAccent(51, 92, 217);
}

ProgressOverlayWidget::ProgressOverlayWidget(QWidget* window)
    : QWidget(window), spin_(new QVariantAnimation(this)) {
    setObjectName("progressOverlay");
    setFocusPolicy(Qt::StrongFocus);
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
    update();
}

void ProgressOverlayWidget::setPhase(Phase phase) {
    const Phase before = phase_;
    phase_ = phase;
    if (phase == Phase::Hidden) {
        spin_->stop();
        hide();
        if (before == Phase::Spinning && previousFocus_) {
            previousFocus_->setFocus(Qt::OtherFocusReason);
        }
        previousFocus_.clear();
        return;
    }
    setGeometry(parentWidget()->rect());
    raise();
    show();
    if (phase == Phase::Spinning) {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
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
    const double side = 96 * scale_;
    const QRectF box(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 242));
    painter.drawRoundedRect(box, 14 * scale_, 14 * scale_);
    const double inset = 28 * scale_;
    const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
    QPen pen(kAccent, 4 * scale_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (phase_ == Phase::Spinning) {
        painter.drawArc(ring, static_cast<int>(-angle_ * 16), 270 * 16);
    } else {
        QPainterPath check;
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
void ProgressOverlayWidget::keyPressEvent(QKeyEvent* event) {
    event->accept();
}
bool ProgressOverlayWidget::focusNextPrevChild(bool) {
    return true;
}

ReviewNotice::ReviewNotice(QWidget* window)
    : QWidget(window), text_(new QLabel(kText, this)), dismiss_(new QPushButton("✕", this)) {
    setObjectName("reviewNotice");
    text_->setObjectName("reviewNotice.text");
    text_->setWordWrap(true);
    dismiss_->setObjectName("reviewNotice.dismiss");
    dismiss_->setFlat(true);
    dismiss_->setCursor(Qt::PointingHandCursor);
    dismiss_->setToolTip("Dismiss");
    dismiss_->setAccessibleName("Dismiss");
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(text_, 1);
    layout->addWidget(dismiss_, 0, Qt::AlignTop);
    connect(dismiss_, &QPushButton::clicked, this, &QWidget::hide);
    hide();
}

void ReviewNotice::showNotice() {
    raise();
    show();
}

void ReviewNotice::place(const QRect& stage, double scale) {
    const int margin = static_cast<int>(std::lround(12 * scale));
    const int height = static_cast<int>(std::lround(52 * scale));
    setGeometry(stage.x() + margin, stage.y() + margin, stage.width() - 2 * margin, height);
    layout()->setContentsMargins(margin, 0, margin / 2, 0);
    text_->setFont(systemFont(14 * scale, false));
    dismiss_->setFont(systemFont(15 * scale, false));
    text_->setStyleSheet("color: white;");
    dismiss_->setStyleSheet("QPushButton { color: white; border: none; padding: 6px; }");
}

void ReviewNotice::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(28, 31, 41, 235));
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

}  // namespace letterpad::desktop
