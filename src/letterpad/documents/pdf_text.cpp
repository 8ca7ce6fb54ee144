// PDF through Poppler's C++ library: the text layer of each page, in the
// reading order Poppler's layout analysis finds (columns, then lines).

#include <climits>
#include <memory>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <letterpad/documents/formats.h>

namespace documents {
namespace {

// Poppler reports every repair it makes on standard error; a user's damaged
// file is answered with our own sentence instead.
void silencePoppler() {
    static const bool silenced = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)silenced;
}

}  // namespace

std::expected<std::string, Refusal> pdfText(std::string_view bytes) {
    silencePoppler();
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(Refusal::TooLarge);
    }
    std::unique_ptr<poppler::document> document(
        poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
    if (!document) {
        return std::unexpected(Refusal::Damaged);
    }
    if (document->is_locked()) {
        return std::unexpected(Refusal::Encrypted);
    }
    std::string text;
    const int pages = document->pages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page) {
            continue;
        }
        const poppler::byte_array utf8 =
            page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
        if (!text.empty()) {
            text += "\n\n";
        }
        text.append(utf8.begin(), utf8.end());
    }
    return text;
}

}  // namespace documents
