#include <letterpad/composer/letter_outcome.h>

namespace composer {

const char* kindName(LetterFailureKind kind) {
    switch (kind) {
        case LetterFailureKind::NotVerified:
            return "not verified";
        case LetterFailureKind::NoConnection:
            return "no connection";
        case LetterFailureKind::TimedOut:
            return "time-out";
        case LetterFailureKind::Refused:
            return "refused";
        case LetterFailureKind::UnreadableReply:
            return "unreadable reply";
    }
    return "failure";
}

std::string unreachableReason(const std::string& host) {
    return "letterpad could not reach the letter service at " + host;
}

std::string timedOutReason(const std::string& host) {
    return "The letter service at " + host + " did not answer in time";
}

std::string unreadableReason(const std::string& host) {
    return "The letter service at " + host + " sent a reply letterpad could not read";
}

std::string refusedWithoutReason(const std::string& host) {
    return "The letter service at " + host + " refused to write this letter";
}

std::string notVerifiedReason() {
    return "letterpad could not verify this request with the letter service";
}

}  // namespace composer
