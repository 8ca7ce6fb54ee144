// letterpad: the desktop app.
//
//   letterpad                      opens the window
//   letterpad --screenshot FILE.png [--page N] [--tour] [--cv FILE] [--jd FILE] [--comments FILE]
//                                  renders offscreen, saves the picture and exits
//
// A screenshot run keeps its files in a temporary data directory, so it never
// touches the user's own; without --tour it starts past the tour.

#include <QApplication>
#include <QTemporaryDir>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <letterpad/documents/document.h>
#include <letterpad/platform/defaults.h>
#include "desktop_app.h"
#include "screenshot.h"

namespace {

constexpr const char* kUsage =
    "usage: letterpad [--screenshot FILE.png [--page N] [--tour] [--cv FILE] [--jd FILE] "
    "[--comments FILE]]";

bool wantsScreenshot(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--screenshot") {
            return true;
        }
    }
    return false;
}

}  // namespace

// Leak checking (sanitizer builds): Qt keeps the flick gesture recognizer
// that QScroller registers until the process ends. Only that allocation,
// Qt's own, is exempt.
// The sanitizer runtime looks this name up.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:QScroller::grabGesture\n";
}

int main(int argc, char** argv) {
    const bool screenshot = wantsScreenshot(argc, argv);
    if (screenshot && !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("letterpad");

    letterpad::desktop::ScreenshotOptions shot;
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage << "\n";
            return 0;
        }
        if (flag == "--tour") {
            shot.tour = true;
            continue;
        }
        if (i + 1 >= args.size()) {
            std::cerr << "letterpad: " << flag << " needs a value\n" << kUsage << "\n";
            return 2;
        }
        const std::string& value = args[++i];
        if (flag == "--screenshot") {
            shot.file = QString::fromStdString(value);
        } else if (flag == "--page") {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), shot.page);
            if (ec != std::errc() || end != value.data() + value.size() || shot.page < 0 ||
                shot.page > 3) {
                std::cerr << "letterpad: --page takes 0 to 3, got \"" << value << "\"\n";
                return 2;
            }
        } else if (flag == "--cv" || flag == "--jd" || flag == "--comments") {
            auto document = documents::readDocument(value);
            if (!document) {
                std::cerr << "letterpad: " << document.error().localizedDescription << "\n";
                return 2;
            }
            (flag == "--cv"   ? shot.cv
             : flag == "--jd" ? shot.jobDescription
                              : shot.comments) = std::move(document->text);
        } else {
            std::cerr << "letterpad: unknown option " << flag << "\n" << kUsage << "\n";
            return 2;
        }
    }
    if (!screenshot &&
        (shot.tour || shot.page || shot.cv || shot.jobDescription || shot.comments)) {
        std::cerr << "letterpad: --page, --tour, --cv, --jd and --comments go with --screenshot\n";
        return 2;
    }

    auto options = letterpad::desktop::desktopOptionsFromEnvironment();
    if (!options) {
        std::cerr << "letterpad: " << options.error() << "\n";
        return 2;
    }
    QTemporaryDir scratch;
    if (screenshot) {
        if (!scratch.isValid()) {
            std::cerr << "letterpad: cannot make a temporary data directory\n";
            return 1;
        }
        options->dataDirectory = scratch.path().toStdString();
    }

    letterpad::desktop::DesktopApp app(*options);
    if (!screenshot) {
        return app.run();
    }
    app.beforeLaunch([&shot] {
        if (!shot.tour) {
            platform::UserDefaults::standard().setBool(true, "introShowed");
        }
    });
    return app.run([&shot](letterpad::desktop::DesktopApp& a) {
        return letterpad::desktop::takeScreenshot(a, shot);
    });
}
