#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <letterpad/base/diagnostics.h>

namespace letterpad::inline v1::testing {

// Captures the diagnostic lines of one channel for the lifetime of the
// object: by default the library's (setDebugSink); a program passes the
// sink setter of its own channel.
template <DebugSink (*SetSink)(DebugSink) = &setDebugSink>
class BasicDebugCapture {
  public:
    BasicDebugCapture()
        : previous_(SetSink([this](std::string_view line) { lines_.emplace_back(line); })) {}
    ~BasicDebugCapture() { SetSink(std::move(previous_)); }
    BasicDebugCapture(const BasicDebugCapture&) = delete;
    BasicDebugCapture& operator=(const BasicDebugCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
    DebugSink previous_;
};

using DebugCapture = BasicDebugCapture<>;

}  // namespace letterpad::inline v1::testing
