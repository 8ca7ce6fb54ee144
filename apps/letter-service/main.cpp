// letter-service: the letter endpoint, for development, tests and small
// deployments behind a load balancer (see deploy/).
//
// Port 0 picks a free port. Once the socket is bound, standard output gets
// the one line "listening on HOST:PORT"; request log lines go to standard
// error. SIGINT and SIGTERM drain the server and exit 0.

#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <letterpad/platform/host/attestation_token.h>
#include "letter_service.h"

namespace {

// A parsed --listen value: host is the text before the last colon, with the brackets of an IPv6
// address removed.
struct Listen {
    std::string host;
    int port = 0;
};

// Splits at the last colon, so "[::1]:8080" gives host "::1" and port 8080. It returns nothing
// when there is no colon, the host is empty, or the port is not a whole number from 0 to 65535.
std::optional<Listen> parseListen(std::string_view text) {
    auto colon = text.rfind(':');
    // Colon at position 0 means an empty host, so ":8080" is refused.
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    auto portText = text.substr(colon + 1);
    int port = -1;
    // A leading minus parses and then fails the range check. Trailing text such as "80x" fails the
    // end check, and a number too large for int sets ec.
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    auto host = text.substr(0, colon);
    // Only a size above 2 is unwrapped, so "[]" stays as it is; "[::]" becomes "::".
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    return Listen{std::string(host), port};
}

// Whole lines, one write each, so lines of different threads never mix.
void writeLine(int fd, const std::string& line) {
    // Prefix, line and newline go into one buffer, so the line leaves in a single write whenever
    // the kernel takes it whole.
    std::string text = "letter-service: " + line + "\n";
    std::string_view rest = text;
    while (!rest.empty()) {
        auto n = ::write(fd, rest.data(), rest.size());
        // On an error or a zero-byte write, the rest of the line is dropped.
        if (n <= 0) {
            return;
        }
        // After a partial write, the loop carries on from the first byte the kernel did not take.
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // glibc gives each busy thread an arena of its own, and memory a large
    // prompt took in one stays there: 32 prompts of 1 MiB left 250 MB behind.
    // Two arenas kept the peak at half and handed nearly all of it back, for
    // a few percent of throughput (bench/service-load). MALLOC_ARENA_MAX in
    // the environment still decides when it is set.
    if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
        mallopt(M_ARENA_MAX, 2);
    }
#endif
    CLI::App app{"The letter endpoint of letterpad: answers POST /letter_request.php over HTTPS.",
                 "letter-service"};
    app.set_version_flag("--version", std::string("letter-service ") + LETTER_SERVICE_VERSION);
    std::string listenText, certFile, keyFile, attestationKeyFile, openaiUrl, model, openaiCaFile;
    bool plainHttp = false;
    int threads = 0;
    std::size_t maxConnections = 10'000;
    int maxLetters = 0;
    int rateLimit = 10;
    int modelTimeout = static_cast<int>(letter_service::kDefaultModelTimeout.count());
    // Zero until parsed: it is replaced below by a derived default, unless --drain-timeout was
    // given.
    int drainTimeout = 0;
    int queueLength = letter_service::kDefaultQueueLength;
    // -1 marks "not given". The CLI range 0..300 keeps any given value non-negative, so the check
    // below can tell the two cases apart.
    double queueWait = -1;
    std::vector<std::string> trustedProxies;

    app.add_option("--listen", listenText, "HOST:PORT to listen on (port 0: a free port)")
        ->required();
    auto* cert = app.add_option("--cert", certFile, "server certificate chain (PEM)")
                     ->check(CLI::ExistingFile);
    auto* key =
        app.add_option("--key", keyFile, "server private key (PEM)")->check(CLI::ExistingFile);
    auto* plain = app.add_flag("--plain-http", plainHttp,
                               "plain HTTP on a loopback address, behind a TLS-terminating proxy "
                               "on this machine");
    app.add_option("--attestation-key-file", attestationKeyFile,
                   "file holding the key that signs attestation tokens")
        ->required();
    auto* url = app.add_option("--openai-url", openaiUrl,
                               "OpenAI-compatible chat server that writes the letters (API key, "
                               "if any, from LETTERPAD_OPENAI_API_KEY)");
    auto* modelOption = app.add_option("--model", model, "model name for --openai-url");
    app.add_option("--openai-ca-file", openaiCaFile,
                   "CA bundle for an https --openai-url (default: the system's)")
        ->check(CLI::ExistingFile)
        ->needs(url);
    app.add_option("--model-timeout", modelTimeout,
                   "seconds to wait for the model before answering 504")
        ->check(CLI::Range(1, 330))
        ->capture_default_str()
        ->needs(url);
    app.add_option("--threads", threads, "I/O threads (default: one per core)")
        ->check(CLI::Range(1, 1024));
    app.add_option("--max-connections", maxConnections, "open connections at most")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1'000'000}))
        ->capture_default_str();
    app.add_option("--max-letters", maxLetters,
                   "letters in progress at once (default: 4 per core with the built-in "
                   "writer, 4 with --openai-url)")
        ->check(CLI::Range(1, 100'000));
    app.add_option("--queue", queueLength,
                   "letters that may wait for a writer beyond --max-letters (0: none)")
        ->check(CLI::Range(0, 1'000'000))
        ->capture_default_str();
    app.add_option("--queue-wait", queueWait,
                   "seconds a letter may wait in the queue before 503 (default: 5, 30 with "
                   "--openai-url)")
        ->check(CLI::Range(0.0, 300.0));
    app.add_option("--rate-limit", rateLimit, "letters a minute per client address (0: off)")
        ->check(CLI::Range(0, 1'000'000))
        ->capture_default_str();
    app.add_option("--trusted-proxy", trustedProxies,
                   "address of a proxy whose X-Forwarded-For names the client (repeatable)");
    app.add_option("--drain-timeout", drainTimeout,
                   "seconds to finish requests in progress after SIGTERM (default: 30; with "
                   "--openai-url, the queue wait plus the model time-out)")
        ->check(CLI::Range(0, 3600));
    // These lines pair options that must come together: a chat server with its model name, and a
    // certificate with its key. --plain-http excludes both TLS files.
    url->needs(modelOption);
    modelOption->needs(url);
    cert->needs(key);
    key->needs(cert);
    plain->excludes(cert)->excludes(key);

    // A usage error exits with status 2 and prints the message and help text on standard error.
    // --help and --version instead print to standard output and exit 0.
    auto usageError = [&app](const std::string& message) {
        std::cerr << "letter-service: " << message << "\n" << app.help();
        return 2;
    };
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << "\n";
        return 0;
    } catch (const CLI::ParseError& e) {
        return usageError(e.what());
    }
    // Without --plain-http, TLS is required. Checking certFile alone is enough, because --cert
    // needs --key.
    if (!plainHttp && certFile.empty()) {
        return usageError("--cert and --key are required (or --plain-http)");
    }
    auto listen = parseListen(listenText);
    if (!listen) {
        return usageError("--listen needs HOST:PORT with a port from 0 to 65535");
    }
    for (const auto& proxy : trustedProxies) {
        // Each --trusted-proxy must be a literal address, checked before any file is read or
        // socket bound.
        if (!letter_service::isIpAddress(proxy)) {
            return usageError("--trusted-proxy needs an IP address, not " + proxy);
        }
    }
    // A letter may wait in the queue and then for the model; both together
    // stay inside the 330 s that the proxy in deploy/ and the app allow.
    const bool withModel = !openaiUrl.empty();
    if (queueWait < 0) {
        // Example: --model-timeout 320 with no --queue-wait gives min(30, 10) = 10 s of queue
        // wait. The full 30 s applies when the model time-out is 300 s or less.
        queueWait = withModel ? std::min(30.0, 330.0 - modelTimeout) : 5.0;
    } else if (withModel && queueWait + modelTimeout > 330) {
        return usageError("--queue-wait and --model-timeout together must stay within 330 seconds");
    }
    // app.count tells an explicit --drain-timeout 0 apart from the default 0, so a 0 given on the
    // command line stays 0.
    if (drainTimeout == 0 && !app.count("--drain-timeout")) {
        // Adding 0.999 rounds the sum up to whole seconds: a 7.5 s wait plus 300 gives 308, while
        // 10 plus 300 stays 310.
        drainTimeout = withModel ? static_cast<int>(queueWait + modelTimeout + 0.999) : 30;
    }

    // A key file that cannot be read ends the process with status 2, like a usage error, but
    // without the help text.
    auto attestationKey = platform::attestation::readKeyFile(attestationKeyFile);
    if (!attestationKey) {
        std::cerr << "letter-service: " << attestationKey.error() << "\n";
        return 2;
    }

    auto config = std::make_shared<letter_service::ServiceConfig>();
    config->attestationKey = std::move(*attestationKey);
    config->maxLetters = maxLetters;
    config->rateLimit = rateLimit;
    config->queueLength = queueLength;
    // Fractional seconds survive as milliseconds: 2.5 becomes 2500, and anything below a
    // millisecond is truncated.
    config->queueWait = std::chrono::milliseconds(static_cast<long long>(queueWait * 1000));
    if (!openaiUrl.empty()) {
        letter_service::ChatServer chat;
        chat.url = openaiUrl;
        chat.model = model;
        chat.timeout = std::chrono::seconds(modelTimeout);
        chat.caFile = openaiCaFile;
        // The API key is read only from the environment; when the variable is unset, apiKey keeps
        // ChatServer's default.
        if (const char* apiKey = std::getenv("LETTERPAD_OPENAI_API_KEY")) {
            chat.apiKey = apiKey;
        }
        // The URL is checked here, so a bad --openai-url is a usage error before the server is
        // created. The parsed endpoint itself is not kept.
        if (auto endpoint = letter_service::chatEndpoint(chat.url); !endpoint) {
            return usageError(endpoint.error());
        }
        config->chat = std::move(chat);
    }

    letter_service::ServerOptions options;
    options.host = listen->host;
    options.port = listen->port;
    options.certFile = certFile;
    options.keyFile = keyFile;
    options.threads = threads;
    options.maxConnections = maxConnections;
    options.trustedProxies = trustedProxies;
    options.drainTimeout = std::chrono::seconds(drainTimeout);
    // Request log lines from any server thread go through writeLine, so each reaches standard
    // error in a single write.
    options.log = [](const std::string& line) { writeLine(STDERR_FILENO, line); };

    // A peer that hangs up mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);
    // Stop signals are taken by this thread only, so stopping is an ordinary
    // call; the I/O threads inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before create() and start(). A thread created earlier would keep the old mask
    // and could take the signal with its default action, ending the process without a drain.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    auto server = letter_service::LetterServer::create(config, options);
    // A failure to create the server exits with 1, which keeps it apart from the usage errors,
    // which exit with 2.
    if (!server) {
        std::cerr << "letter-service: " << server.error() << "\n";
        return 1;
    }
    auto& service = **server;
    service.start();
    // service.port() is used rather than listen->port, so a requested port 0 is shown as the port
    // actually bound. std::endl flushes, so a process reading the pipe sees the line at once.
    std::cout << "listening on " << listen->host << ":" << service.port() << std::endl;

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives. A second signal during the drain stays blocked and
    // pending, so it cannot cut the drain short.
    sigwait(&stopSignals, &received);
    writeLine(STDERR_FILENO,
              std::string("draining after ") + (received == SIGINT ? "SIGINT" : "SIGTERM"));
    // The drain is bounded by options.drainTimeout, set above from --drain-timeout or its derived
    // default.
    service.drainAndStop();
    writeLine(STDERR_FILENO, "stopped");
    return 0;
}
