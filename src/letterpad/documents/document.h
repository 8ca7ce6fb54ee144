#pragma once

// The text of a CV or job-description file, for the composer's pages and the
// headless composer.
//
// Supports: plain text and Markdown (UTF-8, or UTF-16 with a byte-order mark;
// bytes that are not UTF-8 become U+FFFD), PDF (the text layer, in reading
// order, words broken by a hyphen at a line end joined again), DOCX and ODT
// (paragraphs, lists, tables, text boxes, headers and footers, in reading
// order). The format is chosen by the file's content; the extension only
// names what a damaged file was meant to be.
//
// Limits: no OCR (a scanned PDF has no text and is refused); no passwords;
// old binary Word (.doc), RTF and other formats are refused; files over
// `kMaxDocumentBytes` are refused before they are read.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include <letterpad/platform/error.h>

namespace documents {

enum class Format { PlainText, Pdf, Docx, Odt };

struct Document {
    Format format = Format::PlainText;
    std::string text;  // UTF-8, lines end with '\n'
};

inline constexpr std::uintmax_t kMaxDocumentBytes = 20u * 1024 * 1024;
inline constexpr const char* kErrorDomain = "letterpad.documents";

// Why a file was refused: the error's code.
enum class Refusal : long {
    Missing = 1,
    NotAFile,
    Unreadable,
    Empty,
    TooLarge,
    Encrypted,
    Damaged,
    Unsupported,
    OldWordFormat,
    NoText,
};

// Reads the file at `path`. A refusal's localized description is one
// sentence that names the file (as `displayName`, or the path when empty)
// and says why, e.g. "\"cv.pdf\" is protected by a password."; its user info
// holds the path under "NSFilePath".
std::expected<Document, platform::Error> readDocument(const std::filesystem::path& path,
                                                      std::string_view displayName = {});

// The same for bytes already in memory. `extension` (".pdf", ".docx", ...)
// only chooses the wording when the content is no known format.
std::expected<Document, platform::Error> documentFromBytes(std::string_view bytes,
                                                           std::string_view displayName,
                                                           std::string_view extension = {});

}  // namespace documents
