#pragma once

// How one letter request ended, as every front end sees it: the letter, or a
// failure of a kind with a reason a person can read and the error behind it.

#include <expected>
#include <string>

#include <letterpad/platform/error.h>

namespace composer {

enum class LetterFailureKind {
    // No attestation token: nothing was sent.
    NotVerified,
    // The letter service could not be reached (refused connection, unknown
    // host, TLS failure, a connection lost before the reply).
    NoConnection,
    // The letter service did not answer in time.
    TimedOut,
    // The letter service answered with its own reason for not writing.
    Refused,
    // The letter service answered with an HTTP error and no reason of its
    // own (an empty body, a proxy's HTML page): the status says what.
    ServiceError,
    // A reply came that holds neither a letter nor a reason.
    UnreadableReply,
};

struct LetterFailure {
    LetterFailureKind kind = LetterFailureKind::NoConnection;
    // One plain sentence for the person: the service's own reason where it
    // gave one.
    std::string reason;
    // The error as the request pipeline reports it (for debug lines).
    platform::Error error;
    // The reply's HTTP status; 0 when no reply came.
    long status = 0;

    friend bool operator==(const LetterFailure&, const LetterFailure&) = default;
};

using LetterOutcome = std::expected<std::string, LetterFailure>;

// "refused", "time-out", ...: for logs and command lines.
const char* kindName(LetterFailureKind kind);

// Whether sending the same texts again may end otherwise: not after the
// service turned them down for what they are (a 4xx other than 408 and 429).
bool retryMayHelp(const LetterFailure& failure);

// The sentences shown for the failures that carry no reason of the service.
std::string unreachableReason(const std::string& host);
std::string insecureReason(const std::string& host);
std::string connectionLostReason(const std::string& host);
// What an HTTP error status means for the letter, e.g. "The letter service at
// HOST is unavailable at the moment (HTTP 503 Service Unavailable)".
std::string statusReason(const std::string& host, long status);
std::string timedOutReason(const std::string& host);
std::string unreadableReason(const std::string& host);
std::string refusedWithoutReason(const std::string& host);
std::string notVerifiedReason();

}  // namespace composer
