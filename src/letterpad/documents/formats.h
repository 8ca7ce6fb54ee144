#pragma once

// One reader per format, on bytes already in memory. `documentFromBytes`
// chooses among them; fuzzers and focused tests call them directly. Each
// returns the text before the shared clean-up (line ends, blank lines).

#include <expected>
#include <string>
#include <string_view>

#include <letterpad/documents/document.h>

namespace documents {

// UTF-8 with invalid bytes replaced, or UTF-16 with a byte-order mark;
// refuses binary content (NUL bytes, mostly control or invalid bytes).
std::expected<std::string, Refusal> plainText(std::string_view bytes);

// Every page's text in reading order, pages separated by a blank line.
std::expected<std::string, Refusal> pdfText(std::string_view bytes);

// Whether the bytes are a ZIP archive holding a DOCX or an ODT document.
enum class OfficeKind { None, Docx, Odt, OtherZip };
OfficeKind officeKind(std::string_view bytes);

std::expected<std::string, Refusal> docxText(std::string_view bytes);
std::expected<std::string, Refusal> odtText(std::string_view bytes);

// A word split by a hyphen at a line end ("develop-\nment") joined again
// ("development") when the next line goes on in lower case; a soft hyphen
// at a line end always joins. (Poppler already joins the hyphenated lines
// of one text block; this catches what it leaves.)
std::string joinHyphenatedLines(std::string_view text);

// Line ends made '\n', trailing blanks of each line removed, runs of blank
// lines made one, leading and trailing blank lines dropped, one final '\n';
// invalid UTF-8 replaced by U+FFFD and control characters but tabs dropped,
// whatever the format delivered.
std::string tidyText(std::string_view text);

}  // namespace documents
