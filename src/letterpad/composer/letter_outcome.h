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

    friend bool operator==(const LetterFailure&, const LetterFailure&) = default;
};

using LetterOutcome = std::expected<std::string, LetterFailure>;

// "refused", "time-out", ...: for logs and command lines.
const char* kindName(LetterFailureKind kind);

// The sentences shown for the failures that carry no reason of the service.
std::string unreachableReason(const std::string& host);
std::string timedOutReason(const std::string& host);
std::string unreadableReason(const std::string& host);
std::string refusedWithoutReason(const std::string& host);
std::string notVerifiedReason();

}  // namespace composer
