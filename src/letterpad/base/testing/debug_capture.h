#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <letterpad/base/diagnostics.h>

namespace letterpad::inline v1::testing {

// Captures the library's diagnostic lines for the lifetime of the object.
class DebugCapture {
  public:
    DebugCapture()
        : previous_(setDebugSink([this](std::string_view line) { lines_.emplace_back(line); })) {}
    ~DebugCapture() { setDebugSink(std::move(previous_)); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    void clear() { lines_.clear(); }

  private:
    std::vector<std::string> lines_;
    DebugSink previous_;
};

}  // namespace letterpad::inline v1::testing
