/*
 * Turns the end of a letter request into text. Kind names are for logs; reasons are sentences
 * naming the service host for the person. An HTTP status becomes a meaning followed by the number
 * and its standard phrase. retryMayHelp decides, from the kind and the status, whether sending the
 * same texts again could end differently.
 */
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
        case LetterFailureKind::ServiceError:
            return "service error";
        case LetterFailureKind::UnreadableReply:
            return "unreadable reply";
    }
    // Reached only for a value outside the enumerators, since each named kind returns above.
    return "failure";
}

namespace {

// A 4xx the request itself earned; 408 and 429 are left out, as they say nothing against the texts
// themselves.
bool isClientError(long status) {
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

// The leading space lets statusReason append the phrase straight after the number; an unlisted
// code gives an empty phrase, e.g. 418 reads "(HTTP 418)".
const char* statusPhrase(long status) {
    switch (status) {
        case 400:
            return " Bad Request";
        case 401:
            return " Unauthorized";
        case 403:
            return " Forbidden";
        case 404:
            return " Not Found";
        case 405:
            return " Method Not Allowed";
        case 408:
            return " Request Timeout";
        case 413:
            return " Content Too Large";
        case 415:
            return " Unsupported Media Type";
        case 422:
            return " Unprocessable Content";
        case 429:
            return " Too Many Requests";
        case 500:
            return " Internal Server Error";
        case 501:
            return " Not Implemented";
        case 502:
            return " Bad Gateway";
        case 503:
            return " Service Unavailable";
        case 504:
            return " Gateway Timeout";
        default:
            return "";
    }
}

}  // namespace

// Only Refused and ServiceError can rule a retry out, and only with a status of 400 or more that
// is not a client error: 503 gives true, 429 gives true, 422 gives false, and 0 or 200 gives
// false.
bool retryMayHelp(const LetterFailure& failure) {
    switch (failure.kind) {
        case LetterFailureKind::Refused:
        case LetterFailureKind::ServiceError:
            // A refusal without an error status (a 200 carrying "error") is
            // the service's word on these texts too.
            return failure.status >= 400 && !isClientError(failure.status);
        // NotVerified, NoConnection, TimedOut and UnreadableReply all count as worth retrying.
        default:
            return true;
    }
}

std::string statusReason(const std::string& host, long status) {
    const std::string service = "The letter service at " + host;
    std::string meaning;
    // Checked from most to least specific: the gateway statuses, then any other 5xx, then single
    // 4xx codes; e.g. 500 gives "failed while writing the letter (HTTP 500 Internal Server
    // Error)".
    if (status == 502 || status == 503 || status == 504) {
        meaning = service + " is unavailable at the moment";
    } else if (status >= 500) {
        meaning = service + " failed while writing the letter";
    } else if (status == 429) {
        meaning = service + " is busy with too many letters; try again in a minute";
    } else if (status == 408) {
        meaning = service + " did not receive the request in time";
    } else if (status == 413) {
        meaning = "The texts are too long for the letter service at " + host;
    } else if (status == 404 || status == 405 || status == 410) {
        meaning = "There is no letter service at " + host;
    } else {
        // Every other status, including unnamed 4xx codes and anything under 400, reads as turned
        // down.
        meaning = service + " turned the request down";
    }
    return meaning + " (HTTP " + std::to_string(status) + statusPhrase(status) + ")";
}

std::string insecureReason(const std::string& host) {
    return "letterpad could not make a secure connection to the letter service at " + host;
}

std::string connectionLostReason(const std::string& host) {
    return "The connection to the letter service at " + host + " broke before it answered";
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
