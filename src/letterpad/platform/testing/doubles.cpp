/*
 * Test doubles for the platform services, each appending a readable line to the shared call log
 * before it acts. The HTTP client keeps every request pending until the test answers it by index.
 * The overlay keeps at most one cancel action and drops it on any show, dismiss or success. The
 * file chooser holds one completion, which an answer posts to the main queue rather than calling
 * it in place.
 */
#include <letterpad/platform/testing/doubles.h>

#include <letterpad/platform/runloop.h>

namespace platform::testing {

// Logs and records the request, then keeps it pending with its DataRequest until reply,
// replyWithoutBody or fail finishes it.
void RecordingHttpClient::perform(HttpWireRequest wire, std::shared_ptr<DataRequest> request) {
    log_->push_back("http." + wire.method + " " + wire.url);
    sent_.push_back(wire);
    pending_.push_back({std::move(wire), std::move(request)});
}

// at() throws std::out_of_range for an index past the pending requests before anything is erased;
// a valid index shifts later requests down, so index 1 becomes index 0.
RecordingHttpClient::Pending RecordingHttpClient::take(std::size_t index) {
    Pending p = pending_.at(index);
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(index));
    return p;
}

void RecordingHttpClient::reply(long status, const std::string& body, std::size_t index) {
    auto p = take(index);
    p.request->finish({status, Bytes(body.begin(), body.end()), std::nullopt});
}

void RecordingHttpClient::replyWithoutBody(long status, std::size_t index) {
    auto p = take(index);
    p.request->finish({status, std::nullopt, std::nullopt});
}

// A failure carries status 0 and no body.
void RecordingHttpClient::fail(Error error, std::size_t index) {
    auto p = take(index);
    p.request->finish({0, std::nullopt, std::move(error)});
}

// Completes synchronously, inside the call, with whatever nextToken and nextError hold at that
// moment.
void ScriptedAppCheckProvider::getToken(AppCheckTokenCompletion completion) {
    ++requests;
    log_->push_back("appcheck.getToken");
    completion(nextToken, nextError);
}

void RecordingBackendAnalytics::logEvent(const std::string& name, const nlohmann::json& p) {
    log_->push_back("backendAnalytics.logEvent " + name + " " + p.dump());
    events.emplace_back(name, p);
}

void RecordingCrashAnalytics::startSession(const std::string& key,
                                           const CrashReportingSessionBuilder& b) {
    log_->push_back("crashAnalytics.startSession " + key +
                    " crashReporting=" + (b.crashReporting ? "true" : "false") +
                    " logLevel=" + std::to_string(b.logLevel));
}

void RecordingCrashAnalytics::logEvent(const std::string& name, const nlohmann::json& a) {
    log_->push_back("crashAnalytics.logEvent " + name + " " + a.dump());
    events.emplace_back(name, a);
}

void RecordingOverlay::show(const std::optional<std::string>& text, bool interaction) {
    visible = true;
    cancel_ = nullptr;
    log_->push_back(std::string("overlay.show ") + (text ? *text : "nil") +
                    (interaction ? " interaction" : ""));
}

void RecordingOverlay::dismiss() {
    visible = false;
    cancel_ = nullptr;
    log_->push_back("overlay.dismiss");
}

void RecordingOverlay::offerCancel(const std::string& message, std::function<void()> cancel) {
    cancel_ = std::move(cancel);
    log_->push_back("overlay.offerCancel " + message);
}

// The action is moved out and cleared before it runs, so it runs at most once and may itself call
// show or dismiss.
bool RecordingOverlay::userCancels() {
    if (!visible || !cancel_) {
        return false;
    }
    auto cancel = std::move(cancel_);
    cancel_ = nullptr;
    log_->push_back("overlay.userCancels");
    cancel();
    return true;
}

void RecordingOverlay::showSuccess(const std::optional<std::string>& text, bool interaction,
                                   double /*delay*/) {
    cancel_ = nullptr;
    log_->push_back(std::string("overlay.showSuccess ") + (text ? *text : "nil") +
                    (interaction ? " interaction" : ""));
}

void ScriptedFileChooser::chooseFileToOpen(const FileChooserRequest& request,
                                           Completion completion) {
    log_->push_back("fileChooser.open " + request.title);
    requests_.push_back(request);
    pending_ = std::move(completion);
}

bool ScriptedFileChooser::choose(const std::filesystem::path& file) {
    return answer(file);
}

bool ScriptedFileChooser::cancel() {
    return answer(std::nullopt);
}

// The completion is posted rather than called, so the app sees the answer only when the main queue
// drains, while isOpen turns false at once.
bool ScriptedFileChooser::answer(std::optional<std::filesystem::path> file) {
    if (!pending_) {
        return false;
    }
    log_->push_back(file ? "fileChooser.chose " + file->filename().string()
                         : std::string("fileChooser.cancelled"));
    MainQueue::async(
        [completion = std::move(pending_), file = std::move(file)] { completion(file); });
    // A moved-from std::function is left in an unspecified state, hence the explicit reset.
    pending_ = nullptr;
    return true;
}

}  // namespace platform::testing
