/*
 * RawConnection connects a blocking TCP socket to a loopback port when constructed. If that
 * connect fails, it closes the descriptor, leaving -1, which connected() and the destructor check.
 * send writes a whole string and finishSending half-closes the write side. readReply parses
 * replies out of buffer_, which fill appends to, so bytes read past one reply stay there for the
 * next call. post and get build the request bytes that tests hand to send.
 */
#pragma once

// A bare HTTP/1.1 client on a blocking loopback socket, for tests that must
// send exactly the bytes they mean (malformed heads, odd framings) and read
// exactly what comes back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace service_testing {

struct RawReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class RawConnection {
  public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawConnection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return fd_ >= 0; }

    // False when the peer no longer takes bytes.
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising
            // SIGPIPE, which would end the test process.
            auto n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            // A partial write drops only the bytes sent and loops for the rest.
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    void finishSending() { ::shutdown(fd_, SHUT_WR); }

    // One reply, waiting at most `seconds` for each piece of it.
    std::optional<RawReply> readReply(int seconds = 30) {
        std::size_t headEnd;
        // Bytes that come after the blank line stay in buffer_ and become the start of the body.
        while ((headEnd = buffer_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(seconds)) {
                return std::nullopt;
            }
        }
        RawReply reply;
        std::string_view head(buffer_.data(), headEnd);
        auto lineEnd = head.find("\r\n");
        auto statusLine = head.substr(0, lineEnd);
        // The 12-character minimum, as in "HTTP/1.1 200", guarantees that substr(9, 3) gets three
        // status digits.
        if (!statusLine.starts_with("HTTP/1.1 ") || statusLine.size() < 12) {
            return std::nullopt;
        }
        reply.status = std::stoi(std::string(statusLine.substr(9, 3)));
        // The last header line has no CRLF inside head, so lineEnd becomes npos and the loop stops
        // after handling it.
        while (lineEnd != std::string_view::npos) {
            head.remove_prefix(lineEnd + 2);
            lineEnd = head.find("\r\n");
            auto line = head.substr(0, lineEnd);
            auto colon = line.find(':');
            if (colon == std::string_view::npos) {
                continue;
            }
            std::string name(line.substr(0, colon));
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            auto value = line.substr(colon + 1);
            // Only leading spaces are stripped; trailing characters stay in the value.
            while (!value.empty() && value.front() == ' ') {
                value.remove_prefix(1);
            }
            // If a header name repeats, the last value wins.
            reply.headers[name] = std::string(value);
        }
        // Without a content-length header, operator[] inserts an empty string and std::stoul
        // throws rather than returning nullopt.
        std::size_t length = std::stoul(reply.headers["content-length"]);
        // The +4 also drops the CRLFCRLF that ends the head.
        buffer_.erase(0, headEnd + 4);
        while (buffer_.size() < length) {
            if (!fill(seconds)) {
                return std::nullopt;
            }
        }
        reply.body = buffer_.substr(0, length);
        // Anything after this body, such as a pipelined second reply, stays buffered.
        buffer_.erase(0, length);
        return reply;
    }

    // True when the server closed the connection (within `seconds`).
    bool closedByPeer(int seconds = 30) {
        // The loop ends on a poll timeout or at end of stream, and eof_ tells the two apart.
        while (fill(seconds)) {
        }
        return eof_;
    }

  private:
    bool fill(int seconds) {
        pollfd pfd{fd_, POLLIN, 0};
        // A timeout (0) or a poll error (-1) returns false but leaves eof_ unset.
        if (::poll(&pfd, 1, seconds * 1000) <= 0) {
            return false;
        }
        char chunk[16384];
        auto n = ::recv(fd_, chunk, sizeof(chunk), 0);
        // recv returns 0 on an orderly close, and an error is treated the same way.
        if (n <= 0) {
            eof_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    std::string buffer_;
    bool eof_ = false;
};

inline std::string post(std::string_view path, std::string_view body,
                        std::string_view extraHeaders = "") {
    // Each extra header must end in CRLF, e.g. "Connection: close\r\n", because the blank line
    // follows it directly.
    return "POST " + std::string(path) +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + std::string(extraHeaders) + "\r\n" +
           std::string(body);
}

inline std::string get(std::string_view path, std::string_view extraHeaders = "") {
    return "GET " + std::string(path) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           std::string(extraHeaders) + "\r\n";
}

}  // namespace service_testing
