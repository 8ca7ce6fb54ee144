#pragma once

// Which language a text is written in, as far as the writer needs to know:
// English, or another it can name. Only the first few thousand words are
// read; a name, a place or a quoted phrase in another language leaves a text
// English.

#include <optional>
#include <string>
#include <string_view>

namespace letter_writer {

// "German" for a text mostly written in German; nothing for English, for a
// text too short to tell, or for a language the writer cannot name.
std::optional<std::string> foreignLanguageOf(std::string_view text);

// The reason the writer gives instead of a letter when the CV, the job
// description or the comments are not in English; nothing when all are.
std::optional<std::string> notEnglishReason(std::string_view cv, std::string_view jobDescription,
                                            std::string_view comments = {});

}  // namespace letter_writer
