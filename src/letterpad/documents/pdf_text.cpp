// PDF through Poppler's C++ library: the text layer of each page, in the
// reading order Poppler's layout analysis finds (columns, then lines). A
// PDF has no paragraphs, only lines at places: where the space above a
// line is clearly more than the page's usual line pitch, a blank line
// marks the paragraph that starts there.

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <string_view>
#include <vector>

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

// One line of the text layer: its top, height and first word.
struct LayoutLine {
    double top = 0, height = 0;
    std::string firstWord;
    bool paragraphAbove = false;
};

std::vector<LayoutLine> layoutLines(const poppler::page& page) {
    std::vector<LayoutLine> lines;
    for (const auto& word : page.text_list()) {
        const poppler::rectf box = word.bbox();
        if (!lines.empty() && std::abs(box.top() - lines.back().top) <= lines.back().height / 2) {
            continue;  // on the line already begun
        }
        const poppler::byte_array utf8 = word.text().to_utf8();
        lines.push_back({box.top(), box.height(), std::string(utf8.begin(), utf8.end())});
    }
    // The usual pitch: the median step down from one line to the next
    // within a column (a step up, or a large one, is a new column or block).
    std::vector<double> steps;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const double step = lines[i].top - lines[i - 1].top;
        if (step > 0 && step < 4 * lines[i - 1].height) {
            steps.push_back(step);
        }
    }
    if (steps.empty()) {
        return lines;
    }
    std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() / 2),
                     steps.end());
    const double pitch = steps[steps.size() / 2];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const double step = lines[i].top - lines[i - 1].top;
        lines[i].paragraphAbove = step > pitch * 1.4 && step > lines[i - 1].height * 1.3;
    }
    return lines;
}

// The page's text with a blank line before each line that starts a
// paragraph; the layout's lines are matched to the text's in order, by
// their first words.
std::string withParagraphs(std::string_view text, const std::vector<LayoutLine>& lines) {
    std::string out;
    std::size_t next = 0;
    bool blankBefore = true;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            blankBefore = true;
        } else {
            const std::string_view content = line.substr(start);
            for (std::size_t j = next; j < lines.size() && j < next + 4; ++j) {
                if (!lines[j].firstWord.empty() && content.starts_with(lines[j].firstWord)) {
                    if (lines[j].paragraphAbove && !blankBefore) {
                        out += '\n';
                    }
                    next = j + 1;
                    break;
                }
            }
            blankBefore = false;
        }
        out += line;
        if (end == std::string_view::npos) {
            break;
        }
        out += '\n';
        text.remove_prefix(end + 1);
    }
    return out;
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
        text += withParagraphs(std::string_view(utf8.data(), utf8.size()), layoutLines(*page));
    }
    return text;
}

}  // namespace documents
