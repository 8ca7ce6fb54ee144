// DOCX: the first byte chooses between the input as a whole file (the ZIP
// checks) and the input as the XML of a package's document, header and
// footer parts, split at NUL bytes (the Word text walker).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "office_package.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        fuzzing::check(documents::documentFromBytes(rest, "fuzz.docx", ".docx"));
        return 0;
    }
    std::string parts[3];
    std::size_t part = 0;
    for (char c : rest) {
        if (c == '\0' && part < 2) {
            ++part;
        } else {
            parts[part] += c;
        }
    }
    const std::string ns = "xmlns:w=\"w\" xmlns:r=\"r\"";
    const std::string package = fuzzing::zipArchive({
        {"[Content_Types].xml", "<Types/>"},
        {"word/_rels/document.xml.rels",
         "<Relationships><Relationship Id=\"h\" Target=\"header1.xml\"/>"
         "<Relationship Id=\"f\" Target=\"/word/footer1.xml\"/></Relationships>"},
        {"word/document.xml",
         "<w:document " + ns + "><w:body>" + parts[0] +
             "<w:sectPr><w:headerReference r:id=\"h\"/>"
             "<w:footerReference r:id=\"f\"/></w:sectPr></w:body></w:document>"},
        {"word/header1.xml", "<w:hdr " + ns + ">" + parts[1] + "</w:hdr>"},
        {"word/footer1.xml", "<w:ftr " + ns + ">" + parts[2] + "</w:ftr>"},
    });
    fuzzing::check(documents::documentFromBytes(package, "fuzz.docx"));
    return 0;
}
