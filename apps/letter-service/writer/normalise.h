#pragma once

// Text as pasted from anywhere, made plain before any reader sees it:
// Markdown read as what it shows, every kind of bullet as "- ", odd spaces
// as one, a PDF's page numbers and running headers gone, its broken wraps
// joined. Only the first `maxBytes` are read (cut at a line's end), so the
// work is bounded by the limit and not by what was pasted.

#include <cstddef>
#include <string>
#include <string_view>

namespace letter_writer {

inline constexpr std::size_t kMostCvBytes = 12 * 1024;
inline constexpr std::size_t kMostJobBytes = 32 * 1024;
inline constexpr std::size_t kMostCommentsBytes = 8 * 1024;

std::string normaliseText(std::string_view text, std::size_t maxBytes);

// "[github.com/ana](https://github.com/ana)" -> "github.com/ana",
// "[Portfolio](https://ana.dev)" -> "Portfolio (https://ana.dev)".
std::string withPlainLinks(std::string_view line);

}  // namespace letter_writer
