/*
 * Builds small document files in memory for tests: ZIP archives through libzip, DOCX and ODT
 * packages on top of them, and PDFs written byte by byte. docx and odt only assemble (name,
 * content) entries and pass them to zipArchive. zipArchive writes the entries in order into a
 * memory buffer and returns its bytes. pdf keeps a list of object bodies numbered from 1 in list
 * order, then builds the cross-reference table from the byte offset at which each object was
 * written.
 */
#include "support/document_fixtures.h"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <zip.h>

namespace testing_support {
namespace {

// Declarations for the w and r prefixes, spliced into the root element of every Word part built
// here.
constexpr const char* kWordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Prefixes for the ODF parts; content.xml and styles.xml both get the same set.
constexpr const char* kOdfNamespaces =
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\"";

// Backslash-escapes the three characters that are special inside a PDF literal string, so a(b)
// becomes a\(b\); other bytes pass unchanged.
std::string escapePdf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

}  // namespace

std::string zipArchive(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer source that receives the archive; ZIP_TRUNCATE starts the archive
    // empty.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        throw std::runtime_error("zip_open_from_source failed");
    }
    // Keeps the buffer source alive past zip_close, which would otherwise release it, so the
    // finished bytes can be read back.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        // Entry sources point at the caller's strings without copying (freep 0), so those strings
        // must outlive zip_close, where the data is actually read.
        zip_source_t* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), data, ZIP_FL_ENC_UTF_8);
    }
    // zip_close writes the whole archive into the buffer.
    if (zip_close(archive) != 0) {
        throw std::runtime_error("zip_close failed");
    }
    zip_stat_t stat;
    // Reopens the buffer to read the finished archive; its stat size is the archive length.
    zip_source_open(buffer);
    zip_source_stat(buffer, &stat);
    std::string bytes(stat.size, '\0');
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// Text is inserted unescaped, so callers must pass XML-safe text; xml:space="preserve" keeps
// leading and trailing spaces.
std::string wordParagraph(const std::string& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

std::string docx(const DocxParts& parts, const std::string& numbering) {
    std::vector<std::pair<std::string, std::string>> entries;
    // The defaults cover .rels and .xml parts, and the override marks word/document.xml as the
    // main document part.
    entries.emplace_back(
        "[Content_Types].xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/word/document.xml\" "
        "ContentType=\"application/"
        "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
        "</Types>");
    // The package-level relationship names word/document.xml as the office document.
    entries.emplace_back(
        "_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "officeDocument\" Target=\"word/document.xml\"/></Relationships>");
    // The document relationships and the section properties grow as parts are added, and both are
    // closed and stored only after all headers, footers and numbering.
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::string section = "<w:sectPr>";
    // Adds one header or footer part. For example, the second header (i = 1) becomes
    // word/header2.xml with id rIdheader2, and its section reference has type first. Only index 0
    // gets type default.
    auto addPart = [&](const std::string& kind, std::size_t i, const std::string& inner) {
        const std::string id = "rId" + kind + std::to_string(i + 1);
        const std::string file = kind + std::to_string(i + 1) + ".xml";
        // Any kind other than header is written as a footer element.
        const char* tag = kind == "header" ? "w:hdr" : "w:ftr";
        entries.emplace_back("word/" + file, std::string("<?xml version=\"1.0\"?><") + tag + " " +
                                                 kWordNamespaces + ">" + inner + "</" + tag + ">");
        rels += "<Relationship Id=\"" + id +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" +
                kind + "\" Target=\"" + file + "\"/>";
        section += "<w:" + kind + "Reference w:type=\"" + (i == 0 ? "default" : "first") +
                   "\" r:id=\"" + id + "\"/>";
    };
    // Headers are referenced in the section before footers, each in the order given.
    for (std::size_t i = 0; i < parts.headers.size(); ++i) {
        addPart("header", i, parts.headers[i]);
    }
    for (std::size_t i = 0; i < parts.footers.size(); ++i) {
        addPart("footer", i, parts.footers[i]);
    }
    // An empty numbering string means no numbering part and no relationship to one.
    if (!numbering.empty()) {
        entries.emplace_back("word/numbering.xml",
                             std::string("<?xml version=\"1.0\"?><w:numbering ") + kWordNamespaces +
                                 ">" + numbering + "</w:numbering>");
        rels +=
            "<Relationship Id=\"rIdNumbering\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
            "numbering\" Target=\"numbering.xml\"/>";
    }
    rels += "</Relationships>";
    // Closes the section with a fixed page size, after the header and footer references.
    section += "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr>";
    entries.emplace_back("word/_rels/document.xml.rels", rels);
    // The section goes last inside w:body, after the caller's body XML.
    entries.emplace_back("word/document.xml",
                         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" "
                                     "standalone=\"yes\"?><w:document ") +
                             kWordNamespaces + "><w:body>" + parts.body + section +
                             "</w:body></w:document>");
    return zipArchive(entries);
}

std::string odt(const std::string& body, const std::string& masterPage) {
    std::vector<std::pair<std::string, std::string>> entries;
    // The mimetype entry is placed first, as ODF packages expect; zipArchive keeps the given
    // order.
    entries.emplace_back("mimetype", "application/vnd.oasis.opendocument.text");
    entries.emplace_back("META-INF/manifest.xml",
                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<manifest:manifest "
                         "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                         "manifest:version=\"1.2\">"
                         "<manifest:file-entry manifest:full-path=\"/\" "
                         "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
                         "<manifest:file-entry manifest:full-path=\"content.xml\" "
                         "manifest:media-type=\"text/xml\"/>"
                         "<manifest:file-entry manifest:full-path=\"styles.xml\" "
                         "manifest:media-type=\"text/xml\"/>"
                         "</manifest:manifest>");
    // The caller's body is placed inside office:text unchanged.
    entries.emplace_back("content.xml",
                         std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                     "<office:document-content ") +
                             kOdfNamespaces + " office:version=\"1.2\"><office:body><office:text>" +
                             body + "</office:text></office:body></office:document-content>");
    // The caller's masterPage XML, where headers and footers go, becomes the content of the master
    // page named Standard.
    entries.emplace_back("styles.xml", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                                   "<office:document-styles ") +
                                           kOdfNamespaces +
                                           " office:version=\"1.2\"><office:master-styles>"
                                           "<style:master-page style:name=\"Standard\">" +
                                           masterPage +
                                           "</style:master-page></office:master-styles>"
                                           "</office:document-styles>");
    return zipArchive(entries);
}

std::string pdf(const std::vector<std::vector<PdfLine>>& pages, const PdfOptions& options) {
    // Objects: 1 catalog, 2 page tree, 3 font, then per page its page
    // object and its content stream; the encryption dictionary last.
    std::vector<std::string> objects;
    std::string kids;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("");  // page tree, filled in below
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (const auto& lines : pages) {
        // Object numbers are 1-based list positions, so the page object about to be pushed gets
        // objects.size() + 1 and its content stream the next number. The first page is thus object
        // 4 with stream 5, and the second is object 6 with stream 7.
        const std::size_t pageNumber = objects.size() + 1;
        std::string stream;
        for (const auto& line : lines) {
            char position[64];
            // Each line is its own text object positioned absolutely with Td, so lines can be
            // drawn in any order.
            std::snprintf(position, sizeof position, "%.1f %.1f Td ", line.x, line.y);
            stream +=
                "BT /F1 12 Tf " + std::string(position) + "(" + escapePdf(line.text) + ") Tj ET\n";
        }
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
            "/Resources << /Font << /F1 3 0 R >> >> /Contents " +
            std::to_string(pageNumber + 1) + " 0 R >>");
        // Length is the stream's byte count, taken directly from the content string.
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "endstream");
        kids += std::to_string(pageNumber) + " 0 R ";
    }
    // The placeholder at index 1 is filled once every page number is known; two pages give Kids [4
    // 0 R 6 0 R ] and Count 2.
    objects[1] =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string encrypt;
    // The encryption dictionary is pushed last, so its object number equals objects.size() after
    // the push; the trailer refers to it and also gets a file ID.
    if (options.encrypted) {
        objects.push_back(
            "<< /Filter /Standard /V 1 /R 2 /P -4 "
            "/O <6b2a7c3e9d1f0a4b5c6d7e8f9a0b1c2d3e4f5a6b7c8d9e0f1a2b3c4d5e6f7a8b> "
            "/U <0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c4b5a69788796a5b4c3d2e1f0> >>");
        encrypt = " /Encrypt " + std::to_string(objects.size()) +
                  " 0 R /ID [<00112233445566778899aabbccddeeff> "
                  "<00112233445566778899aabbccddeeff>]";
    }
    // The second header line holds bytes above 127, marking the file as binary.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    // Each object's byte offset is recorded just before it is written, for the xref table.
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table starts with the free entry for object 0, so it has objects.size() + 1 entries.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char entry[32];
        // Each entry is exactly 20 bytes: a ten-digit offset, a space, generation 00000, a space,
        // n, a space and a newline.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        out += entry;
    }
    // startxref gives the byte offset of the xref keyword recorded above.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + encrypt +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}  // namespace testing_support
