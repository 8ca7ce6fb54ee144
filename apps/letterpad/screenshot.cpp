/*
 * Drives the app to a requested screen and saves the window as a PNG. takeScreenshot can fill the
 * three slides' texts, then clicks the visible Continue button once per requested page and settles
 * the app after each click. If the run ends on page index 3, it waits for the letter outcome and
 * for the progress overlay to hide. captureWindow then paints the main window and any visible
 * dialog or menu parented to it into one image. The result is 0, or 1 when a click target, the
 * letter or the file write fails.
 */
#include "screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <iostream>

#include <letterpad/composer/main_view_controller.h>
#include <letterpad/platform/ui/view_controller.h>
#include "desktop_app.h"
#include "overlay_widgets.h"
#include "renderer.h"

namespace letterpad::desktop {

using namespace platform;

// The image is sized in device pixels and filled with the window colour, so areas no widget paints
// are not left blank.
QImage captureWindow(QWidget* window, double pixelRatio) {
    QImage image(window->size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(window->palette().color(QPalette::Window));
    QPainter painter(&image);
    window->render(&painter);
    // Dialogs and menus are windows of their own: drawn where they stand.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Only visible top-level widgets parented to this window are drawn.
        if (top == window || !top->isVisible() || top->parentWidget() != window) {
            continue;
        }
        const bool dialog = qobject_cast<QDialog*>(top) != nullptr;
        if (!dialog && !qobject_cast<QMenu*>(top)) {
            continue;
        }
        if (dialog) {
            // A dialog first gets a translucent dark wash over the whole window; a menu does not.
            painter.fillRect(QRect(QPoint(0, 0), window->size()), QColor(0, 0, 0, 70));
        }
        // Turns screen coordinates into coordinates relative to the window.
        QPoint at = top->geometry().topLeft() - window->geometry().topLeft();
        // A dialog not wholly inside the window is centred instead: a 400×300 dialog on a 1000×800
        // window goes to (300, 250).
        if (dialog && !QRect(QPoint(0, 0), window->size()).contains(QRect(at, top->size()))) {
            at = QPoint((window->width() - top->width()) / 2,
                        (window->height() - top->height()) / 2);
        }
        top->render(&painter, at);
    }
    painter.end();
    return image;
}

namespace {

// Returns the first visible button whose object name ends in ".continue", or null when no such
// button is visible.
QPushButton* visibleContinue(QWidget* window) {
    for (auto* button : window->findChildren<QPushButton*>()) {
        if (button->objectName().endsWith(".continue") && button->isVisible()) {
            return button;
        }
    }
    return nullptr;
}

std::shared_ptr<composer::MainViewController> composerOf(const DesktopApp& app) {
    auto root = app.rootViewController();
    return root ? composer::homeComposer(*root) : nullptr;
}

}  // namespace

int takeScreenshot(DesktopApp& app, const ScreenshotOptions& options) {
    std::optional<composer::LetterOutcome> outcome;
    // The observation stays alive for the whole function, so any outcome reported during the
    // clicks or waits is recorded.
    composer::LetterOutcomeObservation observation(
        [&outcome](const composer::LetterOutcome& ended) { outcome = ended; });
    app.settle();
    auto composer = composerOf(app);
    if (composer) {
        const std::optional<std::string>* texts[] = {&options.cv, &options.jobDescription,
                                                     &options.comments};
        composer::Slide* slides[] = {composer->slide1.get(), composer->slide2.get(),
                                     composer->slide3.get()};
        // Only the texts given in the options replace a slide's text; the others keep what the app
        // shows.
        for (int i = 0; i < 3; ++i) {
            if (*texts[i]) {
                slides[i]->textView->setText(**texts[i]);
            }
        }
    }
    int status = 0;
    // page counts Continue clicks, so page 0 captures the first screen.
    for (int i = 0; i < options.page; ++i) {
        QPushButton* next = visibleContinue(app.window());
        if (!next) {
            std::cerr << "letterpad: no Continue button on this screen\n";
            return 1;
        }
        next->click();
        app.settle();
    }
    if (composer && composer->pageControl && composer->pageControl->currentPage() == 3 &&
        options.page > 0) {
        // Waits up to 120 s. An outcome holding an error still leaves the status at 0 and the
        // screenshot is taken.
        if (!DesktopApp::waitUntil([&] { return outcome.has_value(); }, 120000)) {
            std::cerr << "letterpad: no letter came within 120 s\n";
            status = 1;
        } else if (!*outcome) {
            // The picture shows the failure; the reason goes with it.
            std::cerr << "letterpad: " << outcome->error().reason << "\n";
        }
        // Waits up to 5 s for the overlay to go; the result is ignored and the capture goes ahead
        // either way.
        DesktopApp::waitUntil(
            [&] { return app.progressOverlay().phase() == ProgressOverlayWidget::Phase::Hidden; },
            5000);
        app.settle();
    }
    // Let the window and any dialog be laid out and placed.
    DesktopApp::waitUntil([] { return false; }, 100);
    // A last direct sync brings the widgets in line with the model before capture.
    app.renderer().sync();
    const QImage image = captureWindow(app.window());
    // A failed write returns 1 whatever the earlier status was.
    if (!image.save(options.file, "PNG")) {
        std::cerr << "letterpad: cannot write " << options.file.toStdString() << "\n";
        return 1;
    }
    return status;
}

}  // namespace letterpad::desktop
