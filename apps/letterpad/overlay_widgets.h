#pragma once

// Widgets of the desktop front end that stand over the rendered screen:
// the progress overlay and the review notice.

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QVariantAnimation;

namespace letterpad::desktop {

// The progress overlay: a spinner over the whole window that blocks mouse
// and keyboard input while shown; the success state is a short check mark
// that lets input through. A wait the user may abandon also says what is
// awaited and offers Cancel, which Escape presses too.
class ProgressOverlayWidget final : public QWidget {
    Q_OBJECT

  public:
    enum class Phase { Hidden, Spinning, Success };
    explicit ProgressOverlayWidget(QWidget* window);

    void setPhase(Phase phase);
    Phase phase() const { return phase_; }
    void setScale(double scale);
    // What the wait says, with Cancel beside it; empty: a plain spinner.
    void setCancelMessage(const QString& message);
    QLabel* messageLabel() const { return message_; }
    QPushButton* cancelButton() const { return cancel_; }
    // Runs when the user abandons the wait.
    std::function<void()> cancelled;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    QRectF box() const;
    void layoutParts();

    Phase phase_ = Phase::Hidden;
    double scale_ = 1;
    double angle_ = 0;
    QVariantAnimation* spin_;
    QLabel* message_;
    QPushButton* cancel_;
    QPointer<QWidget> previousFocus_;
};

// The answer to a rating request: there is no app store on Linux, so a
// notice asks the user to rate letterpad by word of mouth. It is a band
// along the top of the window that the screen makes room for, so it covers
// nothing; it takes no focus and goes away by itself (or by its ✕).
class ReviewNotice final : public QWidget {
    Q_OBJECT

  public:
    explicit ReviewNotice(QWidget* window);
    void showNotice();
    // Lays the band out across `width` pixels; returns its height.
    int place(int width, double scale);
    QPushButton* dismissButton() const { return dismiss_; }
    QLabel* textLabel() const { return text_; }
    // Runs when the notice appears or goes.
    std::function<void(bool shown)> shownChanged;

    static constexpr const char* kText =
        "Enjoying letterpad? Please rate letterpad: tell a friend.";
    static constexpr int kShownMs = 8000;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QLabel* text_;
    QPushButton* dismiss_;
    QTimer* timer_;
};

}  // namespace letterpad::desktop
