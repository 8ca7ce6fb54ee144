#pragma once

// Widgets of the desktop front end that stand over the rendered screen:
// the progress overlay and the review notice.

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace letterpad::desktop {

// The progress overlay: a spinner over the whole window that blocks mouse
// and keyboard input while shown; the success state is a short check mark
// that lets input through.
class ProgressOverlayWidget final : public QWidget {
    Q_OBJECT

  public:
    enum class Phase { Hidden, Spinning, Success };
    explicit ProgressOverlayWidget(QWidget* window);

    void setPhase(Phase phase);
    Phase phase() const { return phase_; }
    void setScale(double scale);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    Phase phase_ = Phase::Hidden;
    double scale_ = 1;
    double angle_ = 0;
    QVariantAnimation* spin_;
    QPointer<QWidget> previousFocus_;
};

// The answer to a rating request: there is no app store on Linux, so a
// small notice at the top of the window asks the user to rate letterpad by
// word of mouth; it stays until dismissed.
class ReviewNotice final : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewNotice(QWidget* window);
    void showNotice();
    void place(const QRect& stage, double scale);
    QPushButton* dismissButton() const { return dismiss_; }

    static constexpr const char* kText =
        "Enjoying letterpad? Please rate letterpad: tell a friend.";

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* text_;
    QPushButton* dismiss_;
};

}  // namespace letterpad::desktop
