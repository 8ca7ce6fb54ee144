#include <letterpad/platform/host/host_services.h>

#include <letterpad/platform/host/private_files.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <letterpad/platform/debug_log.h>
#include <letterpad/platform/runloop.h>

namespace platform::host {
namespace {

std::string timestamp() {
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(mainLoop().now().time_since_epoch()).count();
    return std::to_string(ms);
}

}  // namespace

void JsonLinesFile::append(const nlohmann::json& record) {
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    if (!private_) {
        // analytics/ and the data directory above it; a file left wider by
        // an older version is mended. A folder that cannot be made is
        // reported by the write below, and tried again at the next event.
        if (!makePrivateDirectory(file_.parent_path().parent_path()) &&
            !makePrivateDirectory(file_.parent_path())) {
            keepOwnerOnly(file_);
            private_ = true;
        }
    }
    // One write of the whole line, checked, so that a full disk or a
    // read-only folder is seen for every event instead of at a later flush.
    int error = 0;
    const int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        const char* data = line.data();
        std::size_t left = line.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, data, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error = n < 0 ? errno : EIO;
                break;
            }
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0 && error == 0 && errno != EINTR) {
            error = errno;
        }
    }
    if (error != 0) {
        debugLine("Analytics could not be written to " + file_.string() + ": " +
                  std::strerror(error));
    }
}

FileBackendAnalytics::FileBackendAnalytics(const std::filesystem::path& dataDir)
    : out_(dataDir / "analytics" / "backend.jsonl") {}

void FileBackendAnalytics::logEvent(const std::string& name, const nlohmann::json& parameters) {
    out_.append({{"time_ms", timestamp()}, {"event", name}, {"parameters", parameters}});
}

FileCrashReportingAnalytics::FileCrashReportingAnalytics(const std::filesystem::path& dataDir)
    : out_(dataDir / "analytics" / "crash-reporting.jsonl") {}

void FileCrashReportingAnalytics::startSession(const std::string& /*applicationKey*/,
                                               const CrashReportingSessionBuilder& builder) {
    // The application key identifies the app to the service; it is not
    // written to disk.
    started_ = true;
    out_.append({{"time_ms", timestamp()},
                 {"session", "start"},
                 {"crash_reporting", builder.crashReporting},
                 {"log_level", builder.logLevel}});
}

void FileCrashReportingAnalytics::logEvent(const std::string& name,
                                           const nlohmann::json& attributes) {
    out_.append({{"time_ms", timestamp()}, {"event", name}, {"attributes", attributes}});
}

void DebugLineAds::start() {
    debugLine("Ads service started");
}

void DebugLineBackend::configure() {
    debugLine("Backend platform configured");
}

void DebugLineReviewRequester::requestReview() {
    ++requests_;
    debugLine("Review requested: please rate letterpad");
}

void OverlayState::setPhase(Phase phase, double successDelay) {
    phase_ = phase;
    if (phase != Phase::Spinning) {
        cancelMessage_.clear();
        cancel_ = nullptr;
    }
    if (observer_) {
        observer_(phase_, successDelay);
    }
}

void OverlayState::show(const std::optional<std::string>&, bool) {
    cancelMessage_.clear();
    cancel_ = nullptr;
    setPhase(Phase::Spinning, 0);
}

void OverlayState::dismiss() {
    setPhase(Phase::Hidden, 0);
}

void OverlayState::offerCancel(const std::string& message, std::function<void()> cancel) {
    if (phase_ != Phase::Spinning) {
        return;
    }
    cancelMessage_ = message;
    cancel_ = std::move(cancel);
    if (observer_) {
        observer_(phase_, 0);
    }
}

void OverlayState::cancel() {
    if (phase_ != Phase::Spinning || !cancel_) {
        return;
    }
    // Taken first: the handler dismisses, which clears the offer.
    auto handler = std::move(cancel_);
    cancel_ = nullptr;
    handler();
}

void OverlayState::showSuccess(const std::optional<std::string>&, bool, double delay) {
    setPhase(Phase::Success, delay);
    // The success state goes away by itself after its delay.
    MainQueue::asyncAfter(delay, [this] {
        if (phase_ == Phase::Success) {
            dismiss();
        }
    });
}

}  // namespace platform::host
