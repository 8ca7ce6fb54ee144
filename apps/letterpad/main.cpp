// letterpad: the desktop app.
//
//   letterpad                      opens the window
//   letterpad --screenshot FILE.png [--page N] [--tour] [--cv FILE] [--jd FILE] [--comments FILE]
//                                  renders offscreen, saves the picture and exits
//   letterpad --help | --version   answers and exits, with or without a display
//
// A screenshot run keeps its files in a temporary data directory, so it never
// touches the user's own; without --tour it starts past the tour.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>

#include <letterpad/documents/document.h>
#include <letterpad/platform/defaults.h>
#include "desktop_app.h"
#include "screenshot.h"

namespace {

struct CommandLine {
    bool screenshot = false;
    letterpad::desktop::ScreenshotOptions shot;
};

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// The command line, or the exit status when the run ends here: 0 after
// --help or --version, 2 after a usage error (with the usage text).
// Parsing needs no display, so only a core application stands meanwhile.
std::variant<CommandLine, int> parseCommandLine(int argc, char** argv) {
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationName("letterpad");
    QCoreApplication::setApplicationVersion(LETTERPAD_VERSION);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Writes job-application cover letters from your CV, the job description and your "
        "comments.\nWithout options it opens the letterpad window.");
    const QCommandLineOption help({"h", "help"}, "Shows this help and exits.");
    const QCommandLineOption version("version", "Shows the version and exits.");
    const QCommandLineOption screenshot(
        "screenshot", "Renders a screen offscreen to FILE.png and exits.", "FILE.png");
    const QCommandLineOption page("page", "With --screenshot: presses Continue N times (0 to 3).",
                                  "N");
    const QCommandLineOption tour("tour", "With --screenshot: starts on the first-run tour.");
    const QCommandLineOption cv("cv", "With --screenshot: the CV page's text, from FILE.", "FILE");
    const QCommandLineOption jd("jd", "With --screenshot: the job description, from FILE.", "FILE");
    const QCommandLineOption comments("comments", "With --screenshot: the comments, from FILE.",
                                      "FILE");
    parser.addOptions({help, version, screenshot, page, tour, cv, jd, comments});

    const auto usageError = [&](const QString& message) {
        print(stderr, "letterpad: " + message + "\n\n" + parser.helpText());
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments())) {
        return usageError(parser.errorText());
    }
    if (parser.isSet(help)) {
        print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, "letterpad " + QCoreApplication::applicationVersion() + "\n");
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError("unexpected argument \"" + parser.positionalArguments().front() + "\"");
    }
    CommandLine line;
    line.screenshot = parser.isSet(screenshot);
    if (!line.screenshot) {
        for (const auto* option : {&page, &tour, &cv, &jd, &comments}) {
            if (parser.isSet(*option)) {
                return usageError("--" + option->names().front() + " goes with --screenshot");
            }
        }
        return line;
    }
    line.shot.file = parser.value(screenshot);
    line.shot.tour = parser.isSet(tour);
    if (parser.isSet(page)) {
        bool number = false;
        line.shot.page = parser.value(page).toInt(&number);
        if (!number || line.shot.page < 0 || line.shot.page > 3) {
            return usageError("--page takes 0 to 3, got \"" + parser.value(page) + "\"");
        }
    }
    const std::pair<const QCommandLineOption*, std::optional<std::string>*> texts[] = {
        {&cv, &line.shot.cv}, {&jd, &line.shot.jobDescription}, {&comments, &line.shot.comments}};
    for (const auto& [option, text] : texts) {
        if (!parser.isSet(*option)) {
            continue;
        }
        // The same formats and refusals as the pages' Open… button.
        auto document = documents::readDocument(parser.value(*option).toStdString());
        if (!document) {
            print(stderr, "letterpad: " +
                              QString::fromStdString(document.error().localizedDescription) + "\n");
            return 2;
        }
        *text = std::move(document->text);
    }
    return line;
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
    auto parsed = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&parsed)) {
        return *status;
    }
    const CommandLine line = std::get<CommandLine>(std::move(parsed));
    if (line.screenshot && !std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName("letterpad");
    QApplication::setApplicationVersion(LETTERPAD_VERSION);

    auto options = letterpad::desktop::desktopOptionsFromEnvironment();
    if (!options) {
        std::fprintf(stderr, "letterpad: %s\n", options.error().c_str());
        return 2;
    }
    QTemporaryDir scratch;
    if (line.screenshot) {
        if (!scratch.isValid()) {
            std::fputs("letterpad: cannot make a temporary data directory\n", stderr);
            return 1;
        }
        options->dataDirectory = scratch.path().toStdString();
    }

    letterpad::desktop::DesktopApp app(*options);
    if (!line.screenshot) {
        return app.run();
    }
    const letterpad::desktop::ScreenshotOptions& shot = line.shot;
    app.beforeLaunch([&shot] {
        if (!shot.tour) {
            platform::UserDefaults::standard().setBool(true, "introShowed");
        }
    });
    return app.run([&shot](letterpad::desktop::DesktopApp& a) {
        return letterpad::desktop::takeScreenshot(a, shot);
    });
}
