#include "compose.h"

#include <iostream>
#include <optional>

#include <letterpad/app/host_installation.h>
#include <letterpad/composer/main_view_controller.h>
#include <letterpad/composer/send_letter_request.h>
#include <letterpad/documents/document.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/paths.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/text/host_port.h>

namespace letterpad {
namespace {

// Past the HTTP client's 360 s total time-out, so that a slow letter ends in
// the client's own error rather than here.
constexpr double kLetterWaitSeconds = 400;

constexpr const char* kUsage =
    "usage: letterpad-compose --cv FILE --jd FILE [--comments FILE] [--endpoint HOST[:PORT]] "
    "[--ca-file FILE]";

struct Options {
    std::string cv, jd;
    std::optional<std::string> comments, endpoint, caFile;
};

std::optional<Options> parse(const std::vector<std::string>& args, std::ostream& err) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (i + 1 >= args.size()) {
            err << "letterpad-compose: "
                << (flag.starts_with("--") ? "missing value for " : "unexpected argument ") << flag
                << "\n"
                << kUsage << "\n";
            return std::nullopt;
        }
        const std::string& value = args[++i];
        if (flag == "--cv") {
            o.cv = value;
        } else if (flag == "--jd") {
            o.jd = value;
        } else if (flag == "--comments") {
            o.comments = value;
        } else if (flag == "--endpoint") {
            o.endpoint = value;
        } else if (flag == "--ca-file") {
            o.caFile = value;
        } else {
            err << "letterpad-compose: unknown option " << flag << "\n" << kUsage << "\n";
            return std::nullopt;
        }
    }
    if (o.cv.empty() || o.jd.empty()) {
        err << "letterpad-compose: --cv and --jd are required\n" << kUsage << "\n";
        return std::nullopt;
    }
    if (o.endpoint && !letterpad::parseHostPort(*o.endpoint)) {
        err << "letterpad-compose: --endpoint takes HOST[:PORT], got \"" << *o.endpoint << "\"\n";
        return std::nullopt;
    }
    return o;
}

// The composer the window shows, or, while the window shows the tour, one of
// its own: the headless run writes a letter either way and leaves the tour
// (and "introShowed") for the app.
std::shared_ptr<platform::UIViewController> composerHome(platform::UIApplication& application) {
    const auto& scenes = application.connectedScenes();
    if (!scenes.empty() && scenes.front()->window) {
        auto root = scenes.front()->window->rootViewController();
        if (dynamic_cast<platform::UINavigationController*>(root.get()) != nullptr) {
            return root;
        }
    }
    return platform::UIStoryboard::storyboardWithName("Main")
        .instantiateViewControllerWithIdentifier("HomeNavigationController");
}

}  // namespace

int runCompose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    auto options = parse(args, err);
    if (!options) {
        return 2;
    }
    std::string texts[3];
    const std::string* files[3] = {&options->cv, &options->jd,
                                   options->comments ? &*options->comments : nullptr};
    for (int i = 0; i < 3; ++i) {
        if (!files[i]) {
            continue;  // no comments file: empty comments
        }
        // Any supported format; a refused file stops the run before anything
        // starts, so nothing is sent.
        auto document = documents::readDocument(*files[i]);
        if (!document) {
            err << "letterpad-compose: " << document.error().localizedDescription << "\n";
            return 2;
        }
        texts[i] = std::move(document->text);
    }

    auto previousSink = platform::setDebugSink([&err](std::string_view line) {
        err << line << '\n';
        err.flush();
    });
    platform::HeadlessRunLoop loop(platform::Clock::now());
    auto wiring = app::hostInstallation(
        {platform::dataDirectory(), options->caFile.value_or(""), options->endpoint});
    wiring.parts.mainLoop = &loop;
    auto installation = platform::Installation::create(std::move(wiring.parts));
    if (!installation) {
        err << "letterpad-compose: " << installation.error().localizedDescription << "\n";
        platform::setDebugSink(std::move(previousSink));
        return 1;
    }

    // Launch and scene connection as the app has them; the composer is driven
    // inside the event loop, and the scene goes to the background (saving the
    // data store) before the application main function returns.
    platform::setApplicationEventLoop([&](platform::UIApplication& application) {
        auto home = composerHome(application);
        auto* stack = dynamic_cast<platform::UINavigationController*>(home.get());
        auto composerController =
            std::dynamic_pointer_cast<composer::MainViewController>(stack->viewControllers().at(0));
        home->loadViewIfNeeded();

        composer::Slide* inputs[3] = {composerController->slide1.get(),
                                      composerController->slide2.get(),
                                      composerController->slide3.get()};
        for (int page = 0; page < 3; ++page) {
            inputs[page]->textView->setText(texts[page]);
            composerController->btnContinue->tap();
            loop.runUntilIdle();
        }
        bool shown = loop.runUntil([&] { return composerController->outcomesShown() > 0; },
                                   kLetterWaitSeconds);
        const std::string letter = composerController->slide4->textView->text();
        out << letter << '\n';
        out.flush();

        int result = 0;
        if (!shown) {
            err << "letterpad-compose: no reply within " << kLetterWaitSeconds << " s\n";
            result = 1;
        } else if (letter == composer::MainViewController::kVerificationFailedText ||
                   letter == composer::MainViewController::kRequestFailedText) {
            result = 1;
        }
        // Let the review prompt's and the overlay's timers settle.
        loop.runUntilIdle();
        return result;
    });
    int status = platform::UIApplicationMain(0, nullptr, std::nullopt, shell::appDelegateClass());
    platform::setApplicationEventLoop(nullptr);

    // Stop the transport while the loop still exists.
    loop.runUntilIdle();
    installation->reset();
    platform::setDebugSink(std::move(previousSink));
    return status;
}

}  // namespace letterpad
