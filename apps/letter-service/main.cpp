// letter-service: the reference letter endpoint for development and tests.
//
//   letter-service --listen 127.0.0.1:PORT --cert FILE --key FILE
//                  --attestation-key-file FILE [--openai-url URL --model NAME]
//
// Port 0 picks a free port. Once the socket is bound, standard output gets
// the one line "listening on HOST:PORT"; request log lines go to standard
// error. SIGINT and SIGTERM stop the server cleanly.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <letterpad/platform/host/attestation_token.h>
#include "letter_service.h"

namespace {

constexpr const char* kUsage =
    "usage: letter-service --listen HOST:PORT --cert FILE --key FILE "
    "--attestation-key-file FILE [--openai-url URL --model NAME]\n";

int usageError(const std::string& message) {
    std::cerr << "letter-service: " << message << "\n" << kUsage;
    return 2;
}

struct Listen {
    std::string host;
    int port = 0;
};

std::optional<Listen> parseListen(std::string_view text) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    auto portText = text.substr(colon + 1);
    int port = -1;
    auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > 65535) {
        return std::nullopt;
    }
    return Listen{std::string(text.substr(0, colon)), port};
}

}  // namespace

int main(int argc, char** argv) {
    static const std::set<std::string> kFlags = {
        "--listen", "--cert", "--key", "--attestation-key-file", "--openai-url", "--model"};
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (!kFlags.contains(flag)) {
            return usageError("unknown argument " + flag);
        }
        if (i + 1 >= argc) {
            return usageError(flag + " needs a value");
        }
        options[flag] = argv[++i];
    }
    for (const char* required : {"--listen", "--cert", "--key", "--attestation-key-file"}) {
        if (!options.contains(required)) {
            return usageError(std::string(required) + " is required");
        }
    }
    auto listen = parseListen(options["--listen"]);
    if (!listen) {
        return usageError("--listen needs HOST:PORT with a port from 0 to 65535");
    }
    if (options.contains("--openai-url") != options.contains("--model")) {
        return usageError("--openai-url and --model go together");
    }

    auto key = platform::attestation::readKeyFile(options["--attestation-key-file"]);
    if (!key) {
        std::cerr << "letter-service: " << key.error() << "\n";
        return 2;
    }

    auto config = std::make_shared<letter_service::ServiceConfig>();
    config->attestationKey = std::move(*key);
    if (options.contains("--openai-url")) {
        letter_service::ChatServer chat{options["--openai-url"], options["--model"]};
        if (auto endpoint = letter_service::chatEndpoint(chat.url); !endpoint) {
            return usageError(endpoint.error());
        }
        config->chat = chat;
    }
    config->log = [](const std::string& line) { std::cerr << "letter-service: " << line << "\n"; };

    // A peer that hangs up mid-reply must not end the process.
    signal(SIGPIPE, SIG_IGN);
    // Stop signals are taken by one thread only, so stopping is an ordinary call.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    httplib::SSLServer server(options["--cert"].c_str(), options["--key"].c_str());
    if (!server.is_valid()) {
        std::cerr << "letter-service: the certificate or key cannot be loaded ("
                  << options["--cert"] << ", " << options["--key"] << ")\n";
        return 1;
    }
    letter_service::installRoutes(server, config);

    int port = listen->port;
    if (port == 0) {
        port = server.bind_to_any_port(listen->host);
    } else if (!server.bind_to_port(listen->host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "letter-service: cannot listen on " << options["--listen"] << "\n";
        return 1;
    }

    std::thread stopper([&server, stopSignals] {
        int received = 0;
        sigwait(&stopSignals, &received);
        server.stop();
    });

    std::cout << "listening on " << listen->host << ":" << port << std::endl;
    bool ok = server.listen_after_bind();
    // Wake the stopper when the server ended on its own; a signal left
    // pending because it has already run dies with the process.
    kill(getpid(), SIGTERM);
    stopper.join();
    return ok ? 0 : 1;
}
