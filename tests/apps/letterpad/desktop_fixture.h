#pragma once

// Drives the desktop app offscreen as a person would: clicks, drags, keys
// and the clipboard, looking widgets up by the identifiers of their views.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/platform/testing/debug_capture.h>
#include <letterpad/platform/ui/controls.h>
#include "desktop_app.h"
#include "qt_animator.h"
#include "renderer.h"

namespace desktop_testing {

// A temporary directory, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Whether any part of `widget` shows inside `window` (not clipped away by a
// parent, not hidden).
bool onScreen(const QWidget* widget, const QWidget* window);
// The texts of the labels, buttons and text views on screen.
QStringList visibleTexts(const QWidget* window);
// A picture with more than a handful of colours.
bool notBlank(const QImage& image);

class DesktopTest : public ::testing::Test {
  protected:
    DesktopTest();
    ~DesktopTest() override;

    // Launches the app and runs `body` with its window up.
    void runApp(const std::function<void()>& body);

    letterpad::desktop::DesktopApp& app() { return *app_; }
    QWidget* window() { return app_->window(); }
    // The visible widget showing the view with this identifier.
    template <typename W = QWidget>
    W* find(const QString& identifier) {
        for (W* w : window()->findChildren<W*>(identifier)) {
            if (w->isVisible()) {
                return w;
            }
        }
        return nullptr;
    }
    // A left click in the middle of the widget, then the screen settles.
    void click(QWidget* widget);
    // A left click at a point of the window, delivered to the widget there.
    void clickAt(QPoint inWindow);
    // A left-button drag in `steps` moves, delivered to the widget pressed.
    void drag(QPoint from, QPoint to, int steps);
    void settle() { app_->settle(); }
    composer::MainViewController& composer();
    long page() { return composer().pageControl->currentPage(); }

    TempDir data;
    letterpad::desktop::DesktopOptions options;
    platform::testing::DebugCapture debug;
    // Whether the app starts past the tour.
    bool tourFinished = true;

  private:
    std::unique_ptr<letterpad::desktop::DesktopApp> app_;
};

}  // namespace desktop_testing
