// ODT: the first byte chooses between the input as a whole file (the ZIP
// and manifest checks) and the input as the XML of the body and of a master
// page, split at a NUL byte (the OpenDocument text walker).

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
        fuzzing::check(documents::documentFromBytes(rest, "fuzz.odt", ".odt"));
        return 0;
    }
    const std::size_t split = rest.find('\0');
    const std::string body(rest.substr(0, split));
    const std::string master(split == std::string_view::npos ? std::string_view{}
                                                             : rest.substr(split + 1));
    const std::string package = fuzzing::zipArchive({
        {"mimetype", "application/vnd.oasis.opendocument.text"},
        {"content.xml", "<office:document-content><office:body><office:text>" + body +
                            "</office:text></office:body></office:document-content>"},
        {"styles.xml", "<office:document-styles><office:master-styles><style:master-page>" +
                           master +
                           "</style:master-page></office:master-styles></office:document-styles>"},
    });
    fuzzing::check(documents::documentFromBytes(package, "fuzz.odt"));
    return 0;
}
