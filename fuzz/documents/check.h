#pragma once

// What every reader promises, whatever the input: an answer, never a crash;
// text that is valid UTF-8, ends with one line end and is not blank; a
// refusal with a sentence that names the file.

#include <string_view>

#include <letterpad/documents/document.h>
#include <letterpad/text/text.h>

namespace fuzzing {

inline void check(const std::expected<documents::Document, platform::Error>& result) {
    if (result) {
        const std::string& text = result->text;
        if (!composer::isValidUtf8(text) || text.empty() || text.back() != '\n' ||
            composer::trimmedView(text).empty()) {
            __builtin_trap();
        }
        return;
    }
    const std::string& message = result.error().localizedDescription;
    if (!message.starts_with("\"fuzz") || !message.ends_with(".")) {
        __builtin_trap();
    }
}

}  // namespace fuzzing
