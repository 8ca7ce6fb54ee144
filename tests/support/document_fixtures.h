#pragma once

// Small CV files made on the spot: ZIP packages (DOCX, ODT) and hand-written
// PDFs, so tests never depend on an office suite.

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A ZIP archive of the given (name, content) entries, deflated, in order.
std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries);

// A DOCX package: `body` is the inner XML of <w:body>; each header and footer
// is the inner XML of its part, referenced from the section in this order.
struct DocxParts {
    std::string body;
    std::vector<std::string> headers;
    std::vector<std::string> footers;
};
// `numbering`: the inner XML of <w:numbering> (list formats); no such part
// when empty.
std::string docx(const DocxParts& parts, const std::string& numbering = {});
// The XML of one Word paragraph with one run of `text`.
std::string wordParagraph(const std::string& text);

// An ODT package: `body` is the inner XML of <office:text>; `masterPage` the
// inner XML of the default master page in styles.xml (headers, footers).
std::string odt(const std::string& body, const std::string& masterPage = {});

// A PDF with text in Helvetica 12 pt. Each page lists its lines, each drawn
// at (x, y) in points from the bottom left, in the order given (which need
// not be the reading order).
struct PdfLine {
    double x, y;
    std::string text;  // Latin-1 / ASCII; '(' ')' '\\' are escaped
};
struct PdfOptions {
    // An encryption dictionary whose user password is not empty.
    bool encrypted = false;
};
std::string pdf(const std::vector<std::vector<PdfLine>>& pages, const PdfOptions& options = {});

}  // namespace testing_support
