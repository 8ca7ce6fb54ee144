#pragma once

// Linux stand-ins for the outside services: each records what the app
// asks of it in a JSON-lines file under the data directory, or as a debug
// line, so a person can see that it happened.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <letterpad/platform/analytics.h>
#include <letterpad/platform/progress_overlay.h>
#include <letterpad/platform/review.h>

namespace platform::host {

// Appends one JSON object per line to a file; every record that cannot be
// written gives one debug line naming the file and the reason.
class JsonLinesFile {
  public:
    explicit JsonLinesFile(std::filesystem::path file) : file_(std::move(file)) {}
    void append(const nlohmann::json& record);
    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    std::mutex mutex_;
    // The folders and the file were made private on the first append.
    bool private_ = false;
};

class FileBackendAnalytics final : public BackendAnalytics {
  public:
    explicit FileBackendAnalytics(const std::filesystem::path& dataDir);
    void logEvent(const std::string& name, const nlohmann::json& parameters) override;

  private:
    JsonLinesFile out_;
};

class FileCrashReportingAnalytics final : public CrashReportingAnalytics {
  public:
    explicit FileCrashReportingAnalytics(const std::filesystem::path& dataDir);
    void startSession(const std::string& applicationKey,
                      const CrashReportingSessionBuilder& builder) override;
    void logEvent(const std::string& name, const nlohmann::json& attributes) override;

  private:
    JsonLinesFile out_;
    bool started_ = false;
};

class DebugLineAds final : public AdsService {
  public:
    void start() override;
};

class DebugLineBackend final : public BackendPlatform {
  public:
    void configure() override;
};

// There is no app store on Linux: the request is reported as a debug line.
class DebugLineReviewRequester final : public ReviewRequester {
  public:
    void requestReview() override;
    int requests() const { return requests_; }

  private:
    int requests_ = 0;
};

// The overlay's state for a renderer to show; the headless front end has
// nothing to draw and only keeps the state.
class OverlayState final : public ProgressOverlay {
  public:
    enum class Phase { Hidden, Spinning, Success };
    void show(const std::optional<std::string>& text, bool interaction) override;
    void dismiss() override;
    void showSuccess(const std::optional<std::string>& text, bool interaction,
                     double delay) override;
    void offerCancel(const std::string& message, std::function<void()> cancel) override;
    Phase phase() const { return phase_; }
    // What the abandonable wait says; empty when the wait cannot be abandoned.
    const std::string& cancelMessage() const { return cancelMessage_; }
    // The user abandons the wait; does nothing unless one is offered.
    void cancel();
    void setObserver(std::function<void(Phase, double successDelay)> observer) {
        observer_ = std::move(observer);
    }

  private:
    void setPhase(Phase phase, double successDelay);

    Phase phase_ = Phase::Hidden;
    std::function<void(Phase, double)> observer_;
    std::string cancelMessage_;
    std::function<void()> cancel_;
};

}  // namespace platform::host
