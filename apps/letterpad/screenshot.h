#pragma once

// Pictures of the window as a person sees it: the window's widgets, with the
// dialogs and menus it shows drawn over it where they stand.

#include <QImage>
#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace letterpad::desktop {

class DesktopApp;

// At `pixelRatio` device pixels per pixel.
QImage captureWindow(QWidget* window, double pixelRatio = 2);

struct ScreenshotOptions {
    QString file;
    int page = 0;
    bool tour = false;
    // Texts put into the composer's three input pages before paging on.
    std::optional<std::string> cv, jobDescription, comments;
};

// Drives the app as a user would to the requested screen (Continue pressed
// `page` times; on the composer's last page it waits for the letter), then
// saves the picture. Returns the exit status: 0 saved, 1 not saved or the
// letter did not come.
int takeScreenshot(DesktopApp& app, const ScreenshotOptions& options);

}  // namespace letterpad::desktop
