#pragma once

// In-memory doubles of the platform services. Each records what it was
// asked into one shared call log, so tests can assert orders across services.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <letterpad/platform/analytics.h>
#include <letterpad/platform/attestation.h>
#include <letterpad/platform/file_chooser.h>
#include <letterpad/platform/http.h>
#include <letterpad/platform/progress_overlay.h>
#include <letterpad/platform/review.h>

namespace platform::testing {

using CallLog = std::shared_ptr<std::vector<std::string>>;

class RecordingHttpClient final : public HttpClient {
  public:
    explicit RecordingHttpClient(CallLog log) : log_(std::move(log)) {}

    struct Pending {
        HttpWireRequest wire;
        std::shared_ptr<DataRequest> request;
    };
    const std::vector<HttpWireRequest>& sent() const { return sent_; }
    std::size_t pendingCount() const { return pending_.size(); }
    // Answers the oldest (or the given) pending request.
    void reply(long status, const std::string& body, std::size_t index = 0);
    void replyWithoutBody(long status, std::size_t index = 0);
    void fail(Error error, std::size_t index = 0);

  protected:
    void perform(HttpWireRequest wire, std::shared_ptr<DataRequest> request) override;

  private:
    Pending take(std::size_t index);
    CallLog log_;
    std::vector<HttpWireRequest> sent_;
    std::deque<Pending> pending_;
};

// Answers token requests as told: a token, an error, both or neither.
class ScriptedAppCheckProvider final : public AppCheckProvider {
  public:
    explicit ScriptedAppCheckProvider(CallLog log) : log_(std::move(log)) {}
    void getToken(AppCheckTokenCompletion completion) override;

    std::optional<AppCheckToken> nextToken = AppCheckToken{"test-token", {}};
    std::optional<Error> nextError;
    int requests = 0;

  private:
    CallLog log_;
};

class ScriptedAppCheckProviderFactory final : public AppCheckProviderFactory {
  public:
    explicit ScriptedAppCheckProviderFactory(std::shared_ptr<ScriptedAppCheckProvider> provider)
        : provider_(std::move(provider)) {}
    std::shared_ptr<AppCheckProvider> createProvider(const BackendApp&) override {
        return provider_;
    }

  private:
    std::shared_ptr<ScriptedAppCheckProvider> provider_;
};

class RecordingBackendAnalytics final : public BackendAnalytics {
  public:
    explicit RecordingBackendAnalytics(CallLog log) : log_(std::move(log)) {}
    void logEvent(const std::string& name, const nlohmann::json& parameters) override;
    std::vector<std::pair<std::string, nlohmann::json>> events;

  private:
    CallLog log_;
};

class RecordingCrashAnalytics final : public CrashReportingAnalytics {
  public:
    explicit RecordingCrashAnalytics(CallLog log) : log_(std::move(log)) {}
    void startSession(const std::string& key, const CrashReportingSessionBuilder& builder) override;
    void logEvent(const std::string& name, const nlohmann::json& attributes) override;
    std::vector<std::pair<std::string, nlohmann::json>> events;

  private:
    CallLog log_;
};

class RecordingAds final : public AdsService {
  public:
    explicit RecordingAds(CallLog log) : log_(std::move(log)) {}
    void start() override { log_->push_back("ads.start"); }

  private:
    CallLog log_;
};

class RecordingBackend final : public BackendPlatform {
  public:
    explicit RecordingBackend(CallLog log) : log_(std::move(log)) {}
    void configure() override {
        log_->push_back("backend.configure");
        if (onConfigure) {
            onConfigure();
        }
    }
    // What else configuring does (a test probes the order of start-up steps).
    std::function<void()> onConfigure;

  private:
    CallLog log_;
};

class RecordingOverlay final : public ProgressOverlay {
  public:
    explicit RecordingOverlay(CallLog log) : log_(std::move(log)) {}
    void show(const std::optional<std::string>& text, bool interaction) override;
    void dismiss() override;
    void showSuccess(const std::optional<std::string>& text, bool interaction,
                     double delay) override;
    void offerCancel(const std::string& message, std::function<void()> cancel) override;
    // The user abandons the offered wait, as Escape or Cancel would; false
    // when none is offered.
    bool userCancels();
    bool visible = false;

  private:
    CallLog log_;
    std::function<void()> cancel_;
};

class RecordingReview final : public ReviewRequester {
  public:
    explicit RecordingReview(CallLog log) : log_(std::move(log)) {}
    void requestReview() override { log_->push_back("review.request"); }

  private:
    CallLog log_;
};

// Keeps each request open until the test answers it as the user would:
// `choose` a file or `cancel`. The answer reaches the app on the main queue.
class ScriptedFileChooser final : public FileChooser {
  public:
    explicit ScriptedFileChooser(CallLog log) : log_(std::move(log)) {}
    void chooseFileToOpen(const FileChooserRequest& request, Completion completion) override;

    const std::vector<FileChooserRequest>& requests() const { return requests_; }
    bool isOpen() const { return static_cast<bool>(pending_); }
    // Answer the open request; false when none is open.
    bool choose(const std::filesystem::path& file);
    bool cancel();

  private:
    bool answer(std::optional<std::filesystem::path> file);
    CallLog log_;
    std::vector<FileChooserRequest> requests_;
    Completion pending_;
};

}  // namespace platform::testing
