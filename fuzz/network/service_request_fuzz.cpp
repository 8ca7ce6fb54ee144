// Bytes in, status out: each input goes over a loopback connection to the
// letter service, through its HTTP layer and routes, and every reply that
// comes back must be a well-formed HTTP/1.1 reply with one of the statuses
// the service answers with. The server must live through every input.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "letter_service.h"

namespace {

letter_service::LetterServer& server() {
    static std::unique_ptr<letter_service::LetterServer> instance = [] {
        auto config = std::make_shared<letter_service::ServiceConfig>();
        config->attestationKey = "fuzz-key-0123456789abcdef";
        letter_service::ServerOptions options;
        options.threads = 2;
        // Inputs end where the fuzzer's bytes end: short deadlines keep a
        // half-sent request from holding the run.
        options.headDeadline = std::chrono::milliseconds(500);
        options.bodyDeadline = std::chrono::milliseconds(500);
        options.idleTimeout = std::chrono::milliseconds(500);
        auto created = letter_service::LetterServer::create(config, options);
        if (!created) {
            __builtin_trap();
        }
        (*created)->start();
        return std::move(*created);
    }();
    return *instance;
}

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        __builtin_trap();
    }
    return fd;
}

// Checks every reply in `text`; replies carry Content-Length always.
void checkReplies(std::string_view text) {
    static const std::set<int> kStatuses = {200, 400, 401, 403, 404, 405, 408,
                                            413, 415, 429, 431, 501, 503};
    while (!text.empty()) {
        if (!text.starts_with("HTTP/1.1 ") || text.size() < 12) {
            __builtin_trap();
        }
        int status = std::stoi(std::string(text.substr(9, 3)));
        if (!kStatuses.contains(status)) {
            __builtin_trap();
        }
        auto headEnd = text.find("\r\n\r\n");
        auto lengthAt = text.find("Content-Length: ");
        if (headEnd == std::string_view::npos || lengthAt == std::string_view::npos ||
            lengthAt > headEnd) {
            __builtin_trap();
        }
        auto length = std::stoul(std::string(text.substr(lengthAt + 16, 12)));
        if (text.size() < headEnd + 4 + length) {
            __builtin_trap();
        }
        text.remove_prefix(headEnd + 4 + length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks a start, so that runs reach past the request line
    // into fields, chunked framing and bodies.
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string line = "POST /letter_request.php HTTP/1.1\r\nHost: f\r\n";
    std::string bytes;
    switch (data[0] % 4) {
        case 0:
            bytes = rest;
            break;
        case 1:
            bytes = line + std::string(rest);
            break;
        case 2:
            bytes = line + "Transfer-Encoding: chunked\r\n\r\n" + std::string(rest);
            break;
        default:
            bytes = line + "Content-Length: " + std::to_string(rest.size()) + "\r\n\r\n" +
                    std::string(rest);
            break;
    }
    int fd = connectTo(server().port());
    std::string_view input = bytes;
    while (!input.empty()) {
        auto n = ::send(fd, input.data(), input.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            break;  // the server closed after a refusal
        }
        input.remove_prefix(static_cast<std::size_t>(n));
    }
    ::shutdown(fd, SHUT_WR);
    std::string replies;
    char chunk[8192];
    pollfd pfd{fd, POLLIN, 0};
    while (::poll(&pfd, 1, 5000) > 0) {
        auto n = ::recv(fd, chunk, sizeof(chunk), 0);
        if (n <= 0) {
            break;
        }
        replies.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    checkReplies(replies);
    return 0;
}
