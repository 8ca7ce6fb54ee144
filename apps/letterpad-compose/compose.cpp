#include "compose.h"

#include <CLI/CLI.hpp>

#include <letterpad/build_settings.h>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>

#include <letterpad/app/host_installation.h>
#include <letterpad/composer/main_view_controller.h>
#include <letterpad/composer/send_letter_request.h>
#include <letterpad/documents/document.h>
#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/headless_run_loop.h>
#include <letterpad/platform/host/sqlite_store.h>
#include <letterpad/platform/installation.h>
#include <letterpad/platform/paths.h>
#include <letterpad/platform/ui/application_main.h>
#include <letterpad/platform/ui/bundle.h>
#include <letterpad/shell/app_delegate.h>
#include <letterpad/shell/letter_history.h>
#include <letterpad/shell/side_menu_view_controller.h>
#include <letterpad/text/host_port.h>

namespace letterpad {
namespace {

// Past the HTTP client's 360 s total time-out, so that a slow letter ends in
// the client's own error rather than here.
constexpr double kLetterWaitSeconds = 400;
constexpr const char* kProgram = "letterpad-compose";

constexpr const char* kUsage =
    "usage: letterpad-compose --cv FILE --jd FILE [--comments FILE] [--endpoint HOST[:PORT]] "
    "[--ca-file FILE]\n"
    "       letterpad-compose --history [N]\n"
    "       letterpad-compose --help | --version";

struct Options {
    std::string cv, jd;
    std::optional<std::string> comments, endpoint, caFile;
    bool history = false;
    std::vector<std::string> historyIndex;  // at most one
};

// Help shows our usage lines instead of the generic one.
class UsageFormatter final : public CLI::Formatter {
  public:
    std::string make_usage(const CLI::App* /*app*/, std::string /*name*/) const override {
        return std::string(kUsage) + "\n";
    }
};

// The first line of an error, as a user reads it.
std::string usageError(std::ostream& err, const std::string& message) {
    err << kProgram << ": " << message << "\n" << kUsage << "\n";
    return message;
}

// Parses the arguments; nothing when the run ends here with `status`.
std::optional<Options> parse(const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err, int& status) {
    Options o;
    CLI::App app{
        "Writes a cover letter with the letterpad composer, without a window: the files fill "
        "the CV, job description and comments pages, and the letter goes to standard output. "
        "Exit status: 0 a letter, 1 a failed request (its reason on standard error) or no "
        "reply, 2 a usage error or an "
        "unreadable file.",
        kProgram};
    app.formatter(std::make_shared<UsageFormatter>());
    app.set_help_flag("--help,-h", "Print this help and exit");
    app.set_version_flag("--version", std::string(kProgram) + " " + letterpad::build::kVersion,
                         "Print the version and exit");
    auto* cv = app.add_option("--cv", o.cv, "The CV, a text file")->type_name("FILE");
    auto* jd = app.add_option("--jd", o.jd, "The job description, a text file")->type_name("FILE");
    auto* comments =
        app.add_option("--comments", o.comments, "Comments for the letter (default: none)")
            ->type_name("FILE");
    auto* endpoint = app.add_option("--endpoint", o.endpoint, "The letter endpoint for this run")
                         ->type_name("HOST[:PORT]");
    auto* caFile = app.add_option("--ca-file", o.caFile, "The CA bundle that verifies the endpoint")
                       ->type_name("FILE");
    auto* history = app.add_option("--history", o.historyIndex,
                                   "List the stored letters, newest first; with N, print the "
                                   "Nth one's text")
                        ->expected(0, 1)
                        ->type_name("N");
    for (auto* composing : {cv, jd, comments, endpoint, caFile}) {
        history->excludes(composing);
    }
    // --help and --version win wherever they stand, even where a flag's value
    // would go.
    for (const auto& arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            status = app.exit(CLI::CallForHelp(), out, err);
            return std::nullopt;
        }
        if (arg == "--version") {
            out << kProgram << " " << letterpad::build::kVersion << "\n";
            status = 0;
            return std::nullopt;
        }
    }
    try {
        // CLI11 takes the arguments last first.
        app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
    } catch (const CLI::ExtrasError&) {
        const auto extras = app.remaining();
        const std::string first = extras.empty() ? std::string() : extras.front();
        usageError(err,
                   (first.starts_with("-") ? "unknown option " : "unexpected argument ") + first);
        status = 2;
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        std::string message = e.what();
        if (e.get_name() == "ArgumentMismatch" && message.starts_with("--")) {
            message = "missing value for " + message.substr(0, message.find(':'));
        }
        usageError(err, message);
        status = 2;
        return std::nullopt;
    }
    o.history = history->count() > 0;
    status = 2;
    if (o.history) {
        return o;
    }
    if (o.cv.empty() || o.jd.empty()) {
        usageError(err, "--cv and --jd are required");
        return std::nullopt;
    }
    if (o.endpoint && !letterpad::parseHostPort(*o.endpoint)) {
        err << kProgram << ": --endpoint takes HOST[:PORT], got \"" << *o.endpoint << "\"\n";
        return std::nullopt;
    }
    return o;
}

// Writes text for standard output: on a terminal, without the control
// characters that could drive it.
void print(std::ostream& out, std::string_view text, bool terminal) {
    if (terminal) {
        out << withoutTerminalControls(text);
    } else {
        out << text;
    }
}

// --history [N]: reads the data store without launching the app, and
// creates nothing when there is no store yet.
int runHistory(const Options& options, std::ostream& out, std::ostream& err, bool terminal) {
    std::optional<long> index;
    if (!options.historyIndex.empty() && !options.historyIndex.front().empty()) {
        const std::string& text = options.historyIndex.front();
        long n = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (ec != std::errc() || end != text.data() + text.size() || n < 1) {
            usageError(err, "--history takes a letter number from 1, got \"" + text + "\"");
            return 2;
        }
        index = n;
    }
    const auto directory = platform::dataDirectory();
    std::vector<shell::StoredLetter> letters;
    std::error_code ec;
    if (std::filesystem::exists(directory / "Pennow.sqlite", ec)) {
        platform::NSPersistentContainer container(
            "Pennow", platform::host::makeSQLiteStore(directory, "Pennow"));
        std::optional<platform::Error> failure;
        container.loadPersistentStores(
            [&](const platform::NSPersistentStoreDescription&,
                const std::optional<platform::Error>& error) { failure = error; });
        if (failure) {
            err << kProgram << ": cannot read the history: " << failure->description() << "\n";
            return 1;
        }
        letters = shell::LetterHistory(container.viewContext()).letters();
    }
    if (!index) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const auto& letter = letters[i];
            std::string line =
                std::to_string(i + 1) + "  " + shell::localDateTime(letter.date) +
                (letter.edited ? shell::SideMenuViewController::kEditedMark : "") + "  " +
                (letter.title.empty() ? std::string(shell::SideMenuViewController::kUntitled)
                                      : letter.title) +
                "\n";
            print(out, line, terminal);
        }
        out.flush();
        return 0;
    }
    if (static_cast<std::size_t>(*index) > letters.size()) {
        err << kProgram << ": there is no letter " << *index << " in the history (it holds "
            << letters.size() << ")\n";
        return 2;
    }
    print(out, letters[static_cast<std::size_t>(*index - 1)].letter, terminal);
    out << '\n';
    out.flush();
    return 0;
}

// The composer the window shows, or, while the window shows the tour, one of
// its own: the headless run writes a letter either way and leaves the tour
// (and "introShowed") for the app.
std::shared_ptr<platform::UIViewController> composerHome(platform::UIApplication& application) {
    const auto& scenes = application.connectedScenes();
    if (!scenes.empty() && scenes.front()->window) {
        auto root = scenes.front()->window->rootViewController();
        if (root && composer::homeComposer(*root)) {
            return root;
        }
    }
    return platform::UIStoryboard::storyboardWithName("Main")
        .instantiateViewControllerWithIdentifier("HomeNavigationController");
}

bool noText(const platform::Error& refused) {
    return refused.domain == documents::kErrorDomain &&
           (refused.code == static_cast<long>(documents::Refusal::Empty) ||
            refused.code == static_cast<long>(documents::Refusal::NoText));
}

}  // namespace

std::string withoutTerminalControls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if ((byte >= 0x20 && byte != 0x7F) || byte == '\n' || byte == '\t') {
                kept.push_back(static_cast<char>(byte));
            }
            ++i;
            continue;
        }
        // A well-formed UTF-8 character is kept whole unless it is a C1
        // control (U+0080 to U+009F); a stray byte is kept unless an 8-bit
        // terminal would take it for one.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        bool wellFormed = length > 1 && byte <= 0xF4 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        }
        if (wellFormed) {
            const bool c1 = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            if (!c1) {
                kept.append(text.substr(i, length));
            }
            i += length;
            continue;
        }
        if (byte > 0x9F) {
            kept.push_back(static_cast<char>(byte));
        }
        ++i;
    }
    return kept;
}

int runCompose(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               bool outIsTerminal) {
    int status = 2;
    auto options = parse(args, out, err, status);
    if (!options) {
        return status;
    }
    if (options->history) {
        return runHistory(*options, out, err, outIsTerminal);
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
        if (!document && i == 2 && noText(document.error())) {
            // Comments are optional: a file of none asks for none.
            err << "letterpad-compose: " << document.error().localizedDescription
                << " Writing the letter without comments.\n";
            continue;
        }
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
    // The pages hold the files, not what the user was typing in the app.
    wiring.parts.steps.push_back({"no drafts",
                                  [] { composer::MainViewController::setKeepsDrafts(false); },
                                  [] { composer::MainViewController::setKeepsDrafts(true); }});
    auto installation = platform::Installation::create(std::move(wiring.parts));
    if (!installation) {
        err << "letterpad-compose: " << installation.error().localizedDescription << "\n";
        platform::setDebugSink(std::move(previousSink));
        return 1;
    }

    // Launch and scene connection as the app has them; the composer is driven
    // inside the event loop, and the scene goes to the background (saving the
    // data store) before the application main function returns.
    std::optional<composer::LetterOutcome> outcome;
    composer::LetterOutcomeObservation observation(
        [&outcome](const composer::LetterOutcome& ended) { outcome = ended; });
    platform::setApplicationEventLoop([&](platform::UIApplication& application) {
        auto home = composerHome(application);
        auto composerController = composer::homeComposer(*home);
        home->loadViewIfNeeded();

        composer::Slide* inputs[3] = {composerController->slide1.get(),
                                      composerController->slide2.get(),
                                      composerController->slide3.get()};
        for (int page = 0; page < 3; ++page) {
            inputs[page]->textView->setText(texts[page]);
            composerController->btnContinue->tap();
            loop.runUntilIdle();
        }
        const bool shown = loop.runUntil([&] { return outcome.has_value(); }, kLetterWaitSeconds);
        print(out, composerController->slide4->textView->text(), outIsTerminal);
        out << '\n';
        out.flush();

        int result = 0;
        if (!shown) {
            err << "letterpad-compose: no reply within " << kLetterWaitSeconds << " s\n";
            result = 1;
        } else if (!*outcome) {
            // The reason, as the letter page's failure line gives it.
            err << "letterpad-compose: " << withoutTerminalControls(outcome->error().reason)
                << "\n";
            result = 1;
        }
        // Let the review prompt's and the overlay's timers settle.
        loop.runUntilIdle();
        return result;
    });
    status = platform::UIApplicationMain(0, nullptr, std::nullopt, shell::appDelegateClass());
    platform::setApplicationEventLoop(nullptr);

    // Stop the transport while the loop still exists.
    loop.runUntilIdle();
    installation->reset();
    platform::setDebugSink(std::move(previousSink));
    return status;
}

}  // namespace letterpad
