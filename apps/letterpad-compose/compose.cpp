#include "compose.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "composer/main_view_controller.h"
#include "composer/send_letter_request.h"
#include "platform/attestation.h"
#include "platform/debug_log.h"
#include "platform/headless_run_loop.h"
#include "platform/host/hmac_attestation_provider.h"
#include "platform/host/host_platform.h"
#include "platform/paths.h"
#include "platform/services.h"
#include "platform/ui/bundle.h"
#include "resources/resources.h"

namespace letterpad {
namespace {

constexpr double kLetterWaitSeconds = 120;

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
            err << "letterpad-compose: " << (flag.starts_with("--") ? "missing value for " : "unexpected argument ")
                << flag << "\n" << kUsage << "\n";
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
    if (o.endpoint && (o.endpoint->empty() || o.endpoint->find_first_of("/ ?#@") != std::string::npos)) {
        err << "letterpad-compose: --endpoint takes HOST[:PORT], got \"" << *o.endpoint << "\"\n";
        return std::nullopt;
    }
    return o;
}

// The file's bytes, verbatim.
std::optional<std::string> readFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes.str();
}

class EnvironmentKeyFactory final : public platform::AppCheckProviderFactory {
public:
    std::shared_ptr<platform::AppCheckProvider> createProvider(const platform::BackendApp&) override {
        return platform::HmacAttestationProvider::fromEnvironment();
    }
};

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
        auto bytes = readFile(*files[i]);
        if (!bytes) {
            err << "letterpad-compose: cannot read " << *files[i] << "\n";
            return 2;
        }
        texts[i] = std::move(*bytes);
    }

    auto previousSink = platform::setDebugSink([&err](std::string_view line) {
        err << line << '\n';
        err.flush();
    });
    platform::HeadlessRunLoop loop(platform::Clock::now());
    platform::setMainLoop(&loop);
    if (options->endpoint) {
        composer::setLetterEndpointHost(*options->endpoint);
    }
    platform::host::HostOptions hostOptions{platform::dataDirectory(),
                                            options->caFile.value_or("")};
    platform::host::installHostServices(hostOptions);
    platform::AppCheck::setProviderFactory(std::make_shared<EnvironmentKeyFactory>());
    resources::registerAll();

    auto home = platform::UIStoryboard::storyboardWithName("Main")
                    .instantiateViewControllerWithIdentifier("HomeNavigationController");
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

    int status = 0;
    if (!shown) {
        err << "letterpad-compose: no reply within " << kLetterWaitSeconds << " s\n";
        status = 1;
    } else if (letter == composer::MainViewController::kVerificationFailedText ||
               letter == composer::MainViewController::kRequestFailedText) {
        status = 1;
    }

    // Let the review prompt's and the overlay's timers settle, then stop the
    // transport while the loop still exists.
    loop.runUntilIdle();
    home.reset();
    composerController.reset();
    platform::AppCheck::shared().reset();
    platform::services() = platform::Services{};
    platform::setMainLoop(nullptr);
    platform::setDebugSink(std::move(previousSink));
    return status;
}

}  // namespace letterpad
