// Files to text: every format by its content, the reading order, and one
// sentence for every file that is refused.

#include <letterpad/documents/document.h>
#include <letterpad/documents/formats.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <unistd.h>

#include "support/document_fixtures.h"
#include "support/temp_dir.h"

namespace {

using documents::Format;
using documents::Refusal;
using testing_support::PdfLine;
using testing_support::TempDir;
using testing_support::wordParagraph;
using testing_support::writeFile;

// One plain-text case: a test name, the raw file bytes, and the exact text expected back.
struct TextCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// Lets gtest print a case by its name instead of its bytes. It is found by argument-dependent
// lookup, so it may look unused.
[[maybe_unused]] void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

// Each parameter is read from memory under a .txt name and must come back as plain text.
class PlainText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PlainText, KeepsTheTextAndReplacesWhatIsNotUtf8) {
    auto document = documents::documentFromBytes(GetParam().bytes, "notes.txt");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->format, Format::PlainText);
    EXPECT_EQ(document->text, GetParam().text);
}

// Each byte that is not valid UTF-8 becomes the same three-byte sequence, and the cut-off sequence
// becomes two of them. A missing final line end is added, and a leading byte-order mark is
// dropped. UTF-16 is recognised by its byte-order mark in either byte order, surrogate pairs
// included; those cases pass a length because the bytes contain zeros. CR LF and lone CR become
// LF. Leading blank lines go, runs of blank lines shrink to one, and trailing spaces and tabs are
// trimmed. Markdown stays as written.
INSTANTIATE_TEST_SUITE_P(
    Documents, PlainText,
    ::testing::Values(TextCase{"utf8", "Café Müller, 東京\n", "Café Müller, 東京\n"},
                      TextCase{"latin1_bytes_replaced", "caf\xE9 cr\xE8me\n",
                               "caf\xEF\xBF\xBD cr\xEF\xBF\xBD"
                               "me\n"},
                      TextCase{"truncated_sequence_replaced", "abcdefgh\xE6\x9D",
                               "abcdefgh\xEF\xBF\xBD\xEF\xBF\xBD\n"},
                      TextCase{"bom_dropped", "\xEF\xBB\xBFHello", "Hello\n"},
                      TextCase{"utf16_le", std::string("\xFF\xFEH\0i\0 \0\xAC\x20", 10), "Hi €\n"},
                      TextCase{"utf16_be_surrogate_pair",
                               std::string("\xFE\xFF\0A\xD8\x3D\xDE\x00", 8), "A😀\n"},
                      TextCase{"line_ends", "one\r\ntwo\rthree\n", "one\ntwo\nthree\n"},
                      TextCase{"blank_lines_and_trailing_blanks",
                               "\n\n# Title  \n\n\n\n- item\t\n\n", "# Title\n\n- item\n"},
                      TextCase{"markdown_kept", "## Skills\n\n* C++ **23**\n* `cmake`\n",
                               "## Skills\n\n* C++ **23**\n* `cmake`\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- formats

TEST(Documents, FormatIsChosenByContentNotByName) {
    // pdf() takes pages of lines, each line given as an x, a y and its text.
    const std::string pdf = testing_support::pdf({{{72, 700, "From a PDF"}}});
    // docx() takes the body, then the header paragraphs, then the footer paragraphs; empty braces
    // leave the last two empty.
    const std::string docx = testing_support::docx({wordParagraph("From Word"), {}, {}});
    const std::string odt = testing_support::odt("<text:p>From ODT</text:p>");
    // Each case stores bytes of one format under a name that suggests another, and the result must
    // follow the bytes. The last case shows that text merely starting with %PDF stays plain text.
    struct Case {
        std::string name, bytes;
        Format format;
        std::string text;
    } cases[] = {
        {"cv.txt", pdf, Format::Pdf, "From a PDF\n"},
        {"cv.pdf", docx, Format::Docx, "From Word\n"},
        {"cv", odt, Format::Odt, "From ODT\n"},
        {"cv.docx", "Plain words\n", Format::PlainText, "Plain words\n"},
        {"cv.md", "%PDF is a format\n", Format::PlainText, "%PDF is a format\n"},
    };
    // Every case is written to disk and read back through the path-based readDocument.
    TempDir dir;
    for (const auto& c : cases) {
        // Names the current case in any failure from this iteration.
        SCOPED_TRACE(c.name);
        writeFile(dir.path() / c.name, c.bytes);
        auto document = documents::readDocument(dir.path() / c.name);
        ASSERT_TRUE(document) << document.error().localizedDescription;
        EXPECT_EQ(document->format, c.format);
        EXPECT_EQ(document->text, c.text);
    }
}

TEST(Documents, PdfTextComesInReadingOrderWithHyphenatedWordsJoined) {
    // Drawn bottom line first: the order of the drawing is not the order of
    // reading.
    const std::string bytes = testing_support::pdf({
        {{72, 660, "ment of the letter service."},
         {72, 700, "Jane Doe, Software Engineer"},
         {72, 680, "Led the develop-"}},
        {{72, 700, "Page two: re-"}, {72, 680, "search and teach-"}, {72, 660, "ing."}},
    });
    // Lines are read top to bottom by falling y (700, 680, 660), whatever order they were drawn
    // in. A line ending in a hyphen is joined to the next, and each new page is set off by a blank
    // line.
    auto document = documents::documentFromBytes(bytes, "cv.pdf");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->format, Format::Pdf);
    EXPECT_EQ(document->text,
              "Jane Doe, Software Engineer\n"
              "Led the development of the letter service.\n"
              "\n"
              "Page two: research and teaching.\n");
}

TEST(Documents, PdfColumnsAreReadOneAfterTheOther) {
    const std::string bytes = testing_support::pdf({{
        {72, 700, "Experience"},
        {330, 700, "Skills"},
        {72, 686, "Acme, 2019 to 2024"},
        {330, 686, "C++, CMake, Qt"},
        {72, 672, "Initech, 2015 to 2019"},
        {330, 672, "SQL, Linux"},
    }});
    // Lines at x 72 and x 330 share the same heights. The left column is read to its end before
    // the right one begins, with a blank line between.
    auto document = documents::documentFromBytes(bytes, "cv.pdf");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->text,
              "Experience\nAcme, 2019 to 2024\nInitech, 2015 to 2019\n\n"
              "Skills\nC++, CMake, Qt\nSQL, Linux\n");
}

TEST(Documents, HyphenJoinsFollowTheCaseOfTheNextLine) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"develop-\nment", "development"},
        {"develop-\n   ment", "development"},
        {"Anglo-\nSaxon", "Anglo-\nSaxon"},
        {"1990-\n2000", "1990-\n2000"},
        {"list -\nitem", "list -\nitem"},
        {"ends with-", "ends with-"},
        {"soft\xC2\xAD\nHyphen", "softHyphen"},
        {"Zürich-\nöffnung", "Zürichöffnung"},
        {"a\xE2\x80\x90\nb", "ab"},
    };
    // A line ending in a hyphen joins the next when, after leading spaces, that line starts with a
    // lower-case letter, a non-ASCII one included. A capital, a digit, a hyphen after a space or
    // no next line leaves the text unchanged. The two-byte mark in the soft case is removed and
    // joins even before a capital, and the three-byte dash in the last case also joins.
    for (const auto& c : cases) {
        EXPECT_EQ(documents::joinHyphenatedLines(c.in), c.out) << c.in;
    }
}

TEST(Documents, DocxHasHeadersBodyTablesAndFootersInReadingOrder) {
    // Runs join without separators, and a tab element becomes a tab character. Deleted text is
    // left out while inserted text is kept. Table cells are separated by tabs and rows by line
    // ends, and a second paragraph in a cell gets its own line. Content-control contents are read,
    // field instruction text is dropped, and a break element starts a new line.
    const std::string body =
        wordParagraph("Jane Doe") +
        "<w:p><w:r><w:t>Software </w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>Engineer</w:t>"
        "</w:r><w:r><w:tab/><w:t>Berlin</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>Deleted: </w:t></w:r><w:del><w:r><w:delText>old text</w:delText></w:r>"
        "</w:del><w:ins><w:r><w:t>new text</w:t></w:r></w:ins></w:p>"
        "<w:tbl><w:tblPr/><w:tblGrid/>"
        "<w:tr><w:tc><w:p><w:r><w:t>Years</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Role</w:t></w:r></w:p></w:tc></w:tr>"
        "<w:tr><w:tc><w:p><w:r><w:t>2019-2024</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>Lead</w:t></w:r></w:p><w:p><w:r><w:t>Mentor</w:t></w:r></w:p>"
        "</w:tc></w:tr></w:tbl>"
        "<w:sdt><w:sdtContent>" +
        wordParagraph("Inside a content control") +
        "</w:sdtContent></w:sdt>"
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> PAGE "
        "</w:instrText></w:r><w:r><w:t>Line</w:t><w:br/><w:t>break</w:t></w:r></w:p>";
    // The header part repeats its line, yet the expected text has it once. Header and footer are
    // each set off from the body by a blank line.
    const std::string bytes = testing_support::docx(
        {body,
         {wordParagraph("CURRICULUM VITAE"), wordParagraph("CURRICULUM VITAE")},
         {wordParagraph("jane@example.com")}});
    auto document = documents::documentFromBytes(bytes, "cv.docx");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->format, Format::Docx);
    EXPECT_EQ(document->text,
              "CURRICULUM VITAE\n"
              "\n"
              "Jane Doe\n"
              "Software Engineer\tBerlin\n"
              "Deleted: new text\n"
              "Years\tRole\n"
              "2019-2024\tLead\n"
              "Mentor\n"
              "Inside a content control\n"
              "Line\n"
              "break\n"
              "\n"
              "jane@example.com\n");
}

TEST(Documents, DocxListsKeepTheirBulletsAndNumbers) {
    // Builds one list paragraph at the given level in the given numbering instance.
    const auto item = [](const std::string& list, int level, const std::string& text) {
        return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) +
               "\"/><w:numId w:val=\"" + list + "\"/></w:numPr></w:pPr><w:r><w:t>" + text +
               "</w:t></w:r></w:p>";
    };
    const std::string body =
        wordParagraph("Experience") + item("1", 0, "Led the move") + item("1", 1, "cut latency") +
        item("1", 0, "Mentored three") + item("2", 0, "First step") + item("2", 0, "Second step") +
        item("2", 1, "detail a") + item("2", 1, "detail b") + item("2", 0, "Third step") +
        item("2", 1, "detail again") + item("0", 0, "Numbering taken off") +
        "<w:p><w:pPr><w:pStyle w:val=\"ListBullet\"/></w:pPr><w:r><w:t>By its style</w:t>"
        "</w:r></w:p>" +
        item("9", 0, "A list the numbering part does not name");
    // Instance 1 points at abstract 10, with bullets at both levels. Instance 2 points at abstract
    // 20, with decimal at level 0 and lower-case letters at level 1.
    const std::string numbering =
        "<w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
        "</w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"bullet\"/></w:lvl></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"20\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/>"
        "</w:lvl><w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"10\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"20\"/></w:num>";
    const std::string bytes = testing_support::docx({body, {}, {}}, numbering);
    auto document = documents::documentFromBytes(bytes, "cv.docx");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    // Bullets become '- ', numbers '1.' and letters 'a.', and each level indents two spaces. The
    // level-1 letters restart at 'a.' after a level-0 item. Instance 0 gives no marker, the
    // ListBullet style alone gives a bullet, and an instance the numbering part does not define
    // also falls back to a bullet.
    EXPECT_EQ(document->text,
              "Experience\n"
              "- Led the move\n"
              "  - cut latency\n"
              "- Mentored three\n"
              "1. First step\n"
              "2. Second step\n"
              "  a. detail a\n"
              "  b. detail b\n"
              "3. Third step\n"
              "  a. detail again\n"
              "Numbering taken off\n"
              "- By its style\n"
              "- A list the numbering part does not name\n");
}

TEST(Documents, PdfParagraphsAreParted) {
    // Lines 14 points apart; a paragraph starts 30 points below the one
    // before. A wrapped line of the same paragraph stays joined to it.
    const std::string bytes = testing_support::pdf({{
        {72, 720, "Jane Doe"},
        {72, 706, "jane@example.com"},
        {72, 676, "I led the move of our service to a"},
        {72, 662, "partitioned cluster."},
        {72, 632, "I mentored three engineers."},
        {72, 618, "Two of them now lead teams."},
    }});
    // Gaps from 720 to 706 and from 676 to 662 are 14 points and stay joined. Gaps from 706 to 676
    // and from 662 to 632 are 30 points and start a new paragraph.
    auto document = documents::documentFromBytes(bytes, "letter.pdf");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->text,
              "Jane Doe\njane@example.com\n"
              "\n"
              "I led the move of our service to a\npartitioned cluster.\n"
              "\n"
              "I mentored three engineers.\nTwo of them now lead teams.\n");
}

TEST(Documents, OdtHasHeadersBodyListsTablesAndFootersInReadingOrder) {
    // Extra spaces in element text collapse to one, and the space element with c=3 gives three
    // spaces. A line-break element starts a new line, and list items come one per line without a
    // marker. Table header rows come before body rows, and note text is left out.
    const std::string body =
        "<text:sequence-decls/>"
        "<text:h text:outline-level=\"1\">Jane   Doe</text:h>"
        "<text:p>Software <text:span>Engineer</text:span><text:tab/>Berlin</text:p>"
        "<text:p>Two<text:s text:c=\"3\"/>spaces<text:line-break/>and a break</text:p>"
        "<text:list><text:list-item><text:p>First item</text:p></text:list-item>"
        "<text:list-item><text:p>Second item</text:p></text:list-item></text:list>"
        "<table:table><table:table-columns><table:table-column/></table:table-columns>"
        "<table:table-header-rows><table:table-row><table:table-cell><text:p>Years</text:p>"
        "</table:table-cell><table:table-cell><text:p>Role</text:p></table:table-cell>"
        "</table:table-row></table:table-header-rows>"
        "<table:table-row><table:table-cell><text:p>2019</text:p></table:table-cell>"
        "<table:table-cell><text:p>Lead</text:p></table:table-cell></table:table-row>"
        "</table:table>"
        "<text:p>Noted<text:note><text:note-body><text:p>a footnote</text:p></text:note-body>"
        "</text:note> here</text:p>";
    // The second argument supplies the header and footer, which frame the body as in the Word
    // case.
    const std::string bytes =
        testing_support::odt(body,
                             "<style:header><text:p>CURRICULUM VITAE</text:p></style:header>"
                             "<style:footer><text:p>jane@example.com</text:p></style:footer>");
    auto document = documents::documentFromBytes(bytes, "cv.odt");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->format, Format::Odt);
    EXPECT_EQ(document->text,
              "CURRICULUM VITAE\n"
              "\n"
              "Jane Doe\n"
              "Software Engineer\tBerlin\n"
              "Two   spaces\n"
              "and a break\n"
              "First item\n"
              "Second item\n"
              "Years\tRole\n"
              "2019\tLead\n"
              "Noted here\n"
              "\n"
              "jane@example.com\n");
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    std::string file;                                        // name in the directory
    std::function<void(const std::filesystem::path&)> make;  // makes it (or not)
    Refusal code;
    std::string message;  // with "DIR" for the directory
};

// Same purpose as the TextCase printer: failures show the case name.
[[maybe_unused]] void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// Returns a maker that writes content to the path it is given. Content is captured by value, so it
// outlives this call.
auto bytes(std::string content) {
    return [content](const std::filesystem::path& p) { writeFile(p, content); };
}

// Builds a fixed 8-byte start and 504 zero bytes, so a stream name begins at byte 512. That name
// follows in two-byte little-endian characters, with explicit lengths because of the zeros, then
// 512 more zeros. The encrypted form is expected to be refused as Encrypted, and the other as an
// old Word document.
std::string compoundFile(bool encrypted) {
    std::string bytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    bytes.append(504, '\0');
    if (encrypted) {
        bytes.append(std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32));
    } else {
        bytes.append(std::string("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24));
    }
    bytes.append(512, '\0');
    return bytes;
}

// Keeps only the first keep bytes; a docx cut at 200 bytes is expected to be refused as damaged.
std::string cut(std::string bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

// Each case builds its file in a fresh temporary directory and expects one refusal with its code
// and sentence.
class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// A null maker leaves the path absent. The second argument to readDocument is the name quoted in
// the message, while NSFilePath in userInfo must hold the full path.
TEST_P(Refusals, SayWhichFileAndWhyInOneSentence) {
    TempDir dir;
    const auto& c = GetParam();
    const auto path = dir.path() / c.file;
    if (c.make) {
        c.make(path);
    }
    auto document = documents::readDocument(path, c.file);
    // On an unexpected success, the text that was read is printed.
    ASSERT_FALSE(document) << document->text;
    EXPECT_EQ(document.error().domain, "letterpad.documents");
    EXPECT_EQ(document.error().code, static_cast<long>(c.code));
    EXPECT_EQ(document.error().localizedDescription, c.message);
    EXPECT_EQ(document.error().userInfo.at("NSFilePath"), path.string());
}

// The size case grows a one-byte file with resize_file to one byte over kMaxDocumentBytes instead
// of writing it. Whitespace alone counts as no text, and a PDF with no text gets a hint about
// scans. Binary bytes under a .pdf name are reported as a damaged PDF, and an archive with only a
// workbook is unsupported. An ODT manifest with encryption data for content.xml makes the file
// Encrypted.
INSTANTIATE_TEST_SUITE_P(
    Documents, Refusals,
    ::testing::Values(
        RefusalCase{"missing", "cv.pdf", nullptr, Refusal::Missing, "\"cv.pdf\" does not exist."},
        RefusalCase{"folder", "cvs", [](const auto& p) { std::filesystem::create_directory(p); },
                    Refusal::NotAFile, "\"cvs\" is a folder, not a file."},
        RefusalCase{"empty", "cv.txt", bytes(""), Refusal::Empty, "\"cv.txt\" is empty."},
        RefusalCase{"over_20_mb", "cv.txt",
                    [](const auto& p) {
                        writeFile(p, "x");
                        std::filesystem::resize_file(p, documents::kMaxDocumentBytes + 1);
                    },
                    Refusal::TooLarge, "\"cv.txt\" is larger than 20 MB."},
        RefusalCase{"blank_text", "cv.md", bytes(" \n\t\r\n "), Refusal::NoText,
                    "\"cv.md\" contains no text."},
        RefusalCase{"encrypted_pdf", "cv.pdf",
                    bytes(testing_support::pdf({{{72, 700, "secret"}}}, {.encrypted = true})),
                    Refusal::Encrypted, "\"cv.pdf\" is protected by a password."},
        RefusalCase{"damaged_pdf", "cv.pdf", bytes("%PDF-1.7\n1 0 obj\n<< /Type /Cat"),
                    Refusal::Damaged, "\"cv.pdf\" is damaged: it is not a readable PDF."},
        RefusalCase{"pdf_without_text", "scan.pdf", bytes(testing_support::pdf({{}})),
                    Refusal::NoText, "\"scan.pdf\" contains no text (it may be a scanned image)."},
        RefusalCase{"pdf_name_binary_content", "cv.pdf", bytes("\x01\x02\x03\x04\x05\x06"),
                    Refusal::Damaged, "\"cv.pdf\" is damaged: it is not a readable PDF."},
        RefusalCase{"docx_bad_xml", "cv.docx",
                    bytes(testing_support::zipArchive({{"[Content_Types].xml", "<Types/>"},
                                                       {"word/document.xml",
                                                        "<w:document><w:body><w:p>"}})),
                    Refusal::Damaged,
                    "\"cv.docx\" is damaged: it is not a readable Word document."},
        RefusalCase{"docx_cut_short", "cv.docx",
                    bytes(cut(testing_support::docx({wordParagraph("Jane"), {}, {}}), 200)),
                    Refusal::Damaged,
                    "\"cv.docx\" is damaged: it is not a readable Word document."},
        RefusalCase{"docx_encrypted", "cv.docx", bytes(compoundFile(true)), Refusal::Encrypted,
                    "\"cv.docx\" is protected by a password."},
        RefusalCase{"old_word", "cv.doc", bytes(compoundFile(false)), Refusal::OldWordFormat,
                    "\"cv.doc\" is an old Word (.doc) document: save it as .docx or PDF and "
                    "open that."},
        RefusalCase{"odt_encrypted", "cv.odt",
                    bytes(testing_support::zipArchive(
                        {{"mimetype", "application/vnd.oasis.opendocument.text"},
                         {"META-INF/manifest.xml",
                          "<manifest:manifest><manifest:file-entry "
                          "manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                          "</manifest:file-entry></manifest:manifest>"},
                         {"content.xml", "\x8f\x12\x99 scrambled"}})),
                    Refusal::Encrypted, "\"cv.odt\" is protected by a password."},
        RefusalCase{
            "odt_without_body", "cv.odt",
            bytes(testing_support::zipArchive({{"mimetype",
                                                "application/vnd.oasis.opendocument.text"},
                                               {"content.xml", "<office:document-content/>"}})),
            Refusal::Damaged, "\"cv.odt\" is damaged: it is not a readable OpenDocument text."},
        RefusalCase{"image", "photo.png", bytes(std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
                    Refusal::Unsupported,
                    "\"photo.png\" is not a text, Markdown, PDF, Word (.docx) or OpenDocument "
                    "(.odt) file."},
        RefusalCase{"spreadsheet", "sheet.xlsx",
                    bytes(testing_support::zipArchive({{"[Content_Types].xml", "<Types/>"},
                                                       {"xl/workbook.xml", "<workbook/>"}})),
                    Refusal::Unsupported,
                    "\"sheet.xlsx\" is not a text, Markdown, PDF, Word (.docx) or OpenDocument "
                    "(.odt) file."},
        RefusalCase{"rtf", "cv.rtf", bytes("{\\rtf1\\ansi Jane}"), Refusal::Unsupported,
                    "\"cv.rtf\" is not a text, Markdown, PDF, Word (.docx) or OpenDocument "
                    "(.odt) file."}),
    [](const auto& info) { return std::string(info.param.name); });

// Exactly the limit is accepted; one byte more is refused by the over_20_mb case.
TEST(Documents, TwentyMegabytesExactlyAreRead) {
    TempDir dir;
    std::string line(99, 'a');
    line += '\n';
    std::string content;
    content.reserve(documents::kMaxDocumentBytes);
    // Appends 100-byte lines of 99 letters and a line end past the limit, then cuts back to
    // exactly kMaxDocumentBytes.
    while (content.size() < documents::kMaxDocumentBytes) {
        content += line;
    }
    content.resize(documents::kMaxDocumentBytes);
    writeFile(dir.path() / "big.txt", content);
    auto document = documents::readDocument(dir.path() / "big.txt");
    ASSERT_TRUE(document) << document.error().localizedDescription;
    EXPECT_EQ(document->text.size(), documents::kMaxDocumentBytes + 1);  // the final line end
}

TEST(Documents, UnreadableFileNamesTheFile) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TempDir dir;
    writeFile(dir.path() / "cv.txt", "Jane");
    // Removes every permission so opening fails; the refusal must still name the file.
    std::filesystem::permissions(dir.path() / "cv.txt", std::filesystem::perms::none);
    auto document = documents::readDocument(dir.path() / "cv.txt", "cv.txt");
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().localizedDescription, "\"cv.txt\" cannot be read.");
}

TEST(Documents, MessageNamesThePathWithoutADisplayName) {
    // Without a display name, the message quotes the path as given.
    auto document = documents::readDocument("/nonexistent/cv.pdf");
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().localizedDescription, "\"/nonexistent/cv.pdf\" does not exist.");
}

TEST(Documents, DeeplyNestedXmlIsRefusedNotOverflowed) {
    std::string nested;
    // 5000 nested content controls around nothing: the reader must refuse the file as damaged
    // rather than follow that depth.
    for (int i = 0; i < 5000; ++i) {
        nested += "<w:sdt>";
    }
    for (int i = 0; i < 5000; ++i) {
        nested += "</w:sdt>";
    }
    auto document = documents::documentFromBytes(
        testing_support::docx({wordParagraph("Jane") + nested, {}, {}}), "cv.docx");
    ASSERT_FALSE(document);
    // Only the code is checked here, not the sentence.
    EXPECT_EQ(document.error().code, static_cast<long>(Refusal::Damaged));
}

}  // namespace
