// DOCX and ODT: a ZIP archive (libzip) of XML parts (pugixml). The text is
// the headers, then the body, then the footers; in the body paragraphs,
// lists, tables (cells split by tabs, rows by lines) and text boxes come in
// document order. Deleted revisions, field codes and comments are left out.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <zip.h>
#include <pugixml.hpp>

#include <letterpad/documents/formats.h>

namespace documents {
namespace {

// Each part is read whole; a few megabytes of ZIP can claim gigabytes.
constexpr std::size_t kMaxPartBytes = 64u * 1024 * 1024;
// Deeper XML than any real document is treated as damage (and never
// exhausts the stack of the recursive walks below).
constexpr int kMaxDepth = 200;

// Owns a read-only libzip archive opened over caller-owned bytes, which must outlive the Archive.
class Archive {
  public:
    static std::optional<Archive> open(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        // A freep of 0 tells libzip not to free the buffer, so the caller keeps ownership of the
        // bytes.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (!source) {
            zip_error_fini(&error);
            return std::nullopt;
        }
        // libzip takes ownership of the source only when the open succeeds; on failure the source
        // is freed here.
        zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
        zip_error_fini(&error);
        if (!archive) {
            zip_source_free(source);
            return std::nullopt;
        }
        return Archive(archive);
    }

    bool has(const std::string& name) const { return index(name).has_value(); }

    // The part's bytes; absent when there is no such part.
    std::optional<std::expected<std::string, Refusal>> read(const std::string& name) const {
        // There are three outcomes: nullopt for a missing part, a Refusal for an unreadable one,
        // or the part's bytes.
        auto at = index(name);
        if (!at) {
            return std::nullopt;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip_.get(), *at, 0, &stat) != 0) {
            return std::unexpected(Refusal::Damaged);
        }
        // Checked before opening, so an encrypted entry is reported as Encrypted rather than as a
        // failed open (Damaged).
        if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
            return std::unexpected(Refusal::Encrypted);
        }
        // The handle is closed on every return path, including the early refusals inside the loop.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip_.get(), *at, 0),
                                                                zip_fclose);
        if (!file) {
            return std::unexpected(Refusal::Damaged);
        }
        std::string bytes;
        char chunk[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(file.get(), chunk, sizeof chunk);
            if (n < 0) {
                return std::unexpected(Refusal::Damaged);
            }
            if (n == 0) {
                break;
            }
            // The cap counts bytes actually inflated, not the size the archive claims, so a part
            // that expands past 64 MiB is refused partway through.
            if (bytes.size() + static_cast<std::size_t>(n) > kMaxPartBytes) {
                return std::unexpected(Refusal::TooLarge);
            }
            bytes.append(chunk, static_cast<std::size_t>(n));
        }
        return bytes;
    }

  private:
    // zip_discard closes the archive without writing anything back, which suits read-only use.
    explicit Archive(zip_t* archive) : zip_(archive, zip_discard) {}

    std::optional<zip_uint64_t> index(const std::string& name) const {
        // Flags of 0 ask for an exact, case-sensitive match on the entry name.
        const zip_int64_t i = zip_name_locate(zip_.get(), name.c_str(), 0);
        if (i < 0) {
            return std::nullopt;
        }
        return static_cast<zip_uint64_t>(i);
    }

    std::unique_ptr<zip_t, decltype(&zip_discard)> zip_;
};

// Strips any namespace prefix ("w:p" becomes "p"). Namespace URIs are never checked, so any prefix
// matches.
std::string_view localName(const pugi::xml_node& node) {
    std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Calls visit(child, its local name) for each element child of `node`;
// false, visiting nothing, when `node` is deeper than any real document.
template <typename Visit>
bool forEachElement(const pugi::xml_node& node, int depth, Visit&& visit) {
    if (depth > kMaxDepth) {
        return false;
    }
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element) {
            visit(child, localName(child));
        }
    }
    return true;
}

// parse_ws_pcdata keeps whitespace-only text nodes, which the ODT walker turns into spaces between
// words.
std::expected<pugi::xml_document, Refusal> parse(const std::string& bytes) {
    pugi::xml_document document;
    // Whitespace between inline elements is text ("a</span> <span>b").
    const auto result = document.load_buffer(bytes.data(), bytes.size(),
                                             pugi::parse_default | pugi::parse_ws_pcdata);
    if (!result) {
        return std::unexpected(Refusal::Damaged);
    }
    return document;
}

// A missing part is treated as Damaged, and refusals from reading (Encrypted, TooLarge) are passed
// on unchanged.
std::expected<pugi::xml_document, Refusal> parsePart(const Archive& archive,
                                                     const std::string& name) {
    auto bytes = archive.read(name);
    if (!bytes) {
        return std::unexpected(Refusal::Damaged);
    }
    if (!*bytes) {
        return std::unexpected(bytes->error());
    }
    return parse(**bytes);
}

void trimTrailingNewlines(std::string& s) {
    while (!s.empty() && s.back() == '\n') {
        s.pop_back();
    }
}

// Appends one part's text as its own block, unless the same text is already
// there (first-page and default headers often repeat each other).
void appendBlock(std::string& out, std::vector<std::string>& seen, std::string block) {
    // Trimming happens before the comparison, so "A\n" and "A" count as the same block.
    trimTrailingNewlines(block);
    // Empty blocks are dropped, so a part with no text adds no blank lines.
    if (block.empty() || std::find(seen.begin(), seen.end(), block) != seen.end()) {
        return;
    }
    seen.push_back(block);
    if (!out.empty()) {
        out += "\n\n";
    }
    out += block;
}

// ---------------------------------------------------------------- DOCX

// An attribute by its local name ("w:val" is "val").
std::string_view attribute(const pugi::xml_node& node, std::string_view name) {
    // Returns the first attribute whose local name matches, with any prefix, or an empty view. On
    // a null node the attribute list is empty, so the result is empty as well.
    for (const pugi::xml_attribute& a : node.attributes()) {
        std::string_view attr = a.name();
        const auto colon = attr.find(':');
        if ((colon == std::string_view::npos ? attr : attr.substr(colon + 1)) == name) {
            return a.value();
        }
    }
    return {};
}

// Returns a null node when there is no match. pugixml allows chaining through null nodes, which
// the nested childNamed calls below rely on.
pugi::xml_node childNamed(const pugi::xml_node& node, std::string_view name) {
    for (const pugi::xml_node& child : node.children()) {
        if (child.type() == pugi::node_element && localName(child) == name) {
            return child;
        }
    }
    return {};
}

// Accepts only digits; empty text yields 0. The value is tested before each digit is added, so
// "9999" gives 9999 but "99999" gives 0, and "-1" gives 0.
int number(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 1000) {
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// Walks WordprocessingML and appends text. A single walker serves the headers, body and footers,
// so list numbering continues across them, and damaged accumulates over every walk.
class WordText {
  public:
    // Once set, this flag is never cleared. It is set whenever any walk passes kMaxDepth.
    bool damaged = false;

    // The list formats of the numbering part: each list's format by level
    // ("bullet", "decimal", ...).
    void readNumbering(const pugi::xml_node& numbering) {
        // The first pass maps each abstractNumId to its level formats, taking the level from ilvl
        // and the format from numFmt's val.
        std::map<std::string, std::map<int, std::string>> abstract;
        for (const pugi::xml_node& child : numbering.children()) {
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (localName(child) == "abstractNum") {
                auto& levels = abstract[std::string(attribute(child, "abstractNumId"))];
                for (const pugi::xml_node& lvl : child.children()) {
                    if (lvl.type() == pugi::node_element && localName(lvl) == "lvl") {
                        levels[number(attribute(lvl, "ilvl"))] =
                            attribute(childNamed(lvl, "numFmt"), "val");
                    }
                }
            }
        }
        // A second pass lets a num element refer to an abstractNum that appears later. An unknown
        // abstract id yields an empty map via operator[], so its items fall back to bullets.
        for (const pugi::xml_node& child : numbering.children()) {
            if (child.type() == pugi::node_element && localName(child) == "num") {
                const std::string id(attribute(childNamed(child, "abstractNumId"), "val"));
                formats_[std::string(attribute(child, "numId"))] = abstract[id];
            }
        }
    }

    // Each paragraph becomes one line, prefixed with its list mark. Tables go to table(), skipped
    // elements are dropped, and other containers (such as content controls) are walked through.
    void blocks(const pugi::xml_node& node, std::string& out, int depth) {
        damaged |=
            !forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
                if (name == "p") {
                    out += listMark(child);
                    inlineText(child, out, depth + 1);
                    out += '\n';
                } else if (name == "tbl") {
                    table(child, out, depth + 1);
                } else if (!skipped(name)) {
                    blocks(child, out, depth + 1);
                }
            });
    }

  private:
    // What a list item's paragraph starts with, as it would be typed: "- "
    // for a bullet, "1. " for a number, two spaces for each level it is
    // nested; nothing for a paragraph outside a list.
    std::string listMark(const pugi::xml_node& paragraph) {
        // When a paragraph has no pPr, the chained lookups yield null nodes and empty values, so
        // it falls into the style test below.
        const pugi::xml_node properties = childNamed(paragraph, "pPr");
        const pugi::xml_node numbering = childNamed(properties, "numPr");
        const std::string style(attribute(childNamed(properties, "pStyle"), "val"));
        if (!numbering) {
            // A list by its style alone ("ListBullet", "List Number 2").
            if (style.starts_with("ListBullet") || style.starts_with("List Bullet")) {
                return "- ";
            }
            if (style.starts_with("ListNumber") || style.starts_with("List Number")) {
                // Style-based lists are counted per style name at level 0 and never reset. For
                // example, the third "ListNumber" paragraph in a document gets "3. ".
                return std::to_string(++counters_[{style, 0}]) + ". ";
            }
            return {};
        }
        const std::string id(attribute(childNamed(numbering, "numId"), "val"));
        // A numId of 0 explicitly removes numbering from the paragraph.
        if (id.empty() || id == "0") {
            return {};  // numbering taken off
        }
        // Unparsable levels become 0 through number(), and the clamp keeps the level within 0..8.
        const int level = std::clamp(number(attribute(childNamed(numbering, "ilvl"), "val")), 0, 8);
        std::string format = "bullet";
        if (auto list = formats_.find(id); list != formats_.end()) {
            if (auto at = list->second.find(level);
                at != list->second.end() && !at->second.empty()) {
                format = at->second;
            }
        }
        // A deeper level starts its count again under each item above it.
        for (auto it = counters_.lower_bound({id, level + 1});
             it != counters_.end() && it->first.first == id;) {
            it = counters_.erase(it);
        }
        std::string mark(static_cast<std::size_t>(level) * 2, ' ');
        // A "none" format is shown as a bullet too, so its items stay visibly marked.
        if (format == "bullet" || format == "none") {
            return mark + "- ";
        }
        const int n = ++counters_[{id, level}];
        if (format == "lowerLetter" || format == "upperLetter") {
            const char first = format == "lowerLetter" ? 'a' : 'A';
            // Letters wrap every 26 items: the 27th lowerLetter item is "a." again.
            return mark + static_cast<char>(first + (n - 1) % 26) + ". ";
        }
        // Every other format (decimal, roman and so on) is shown as a decimal number.
        return mark + std::to_string(n) + ". ";
    }

    static bool skipped(std::string_view name) {
        // Drops deleted and moved-away text, field instructions, property blocks and note
        // references. Skipping Fallback means only the Choice branch of alternate content is read,
        // so its text is not emitted twice.
        return name == "del" || name == "moveFrom" || name == "delText" || name == "instrText" ||
               name == "delInstrText" || name == "Fallback" || name == "pPr" || name == "rPr" ||
               name == "sectPr" || name == "tblPr" || name == "tblGrid" || name == "trPr" ||
               name == "tcPr" || name == "commentReference" || name == "footnoteReference" ||
               name == "endnoteReference";
    }

    void inlineText(const pugi::xml_node& node, std::string& out, int depth) {
        damaged |=
            !forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
                // Only text and CDATA children of w:t are taken; any other children of a text run
                // are ignored.
                if (name == "t") {
                    for (const pugi::xml_node& piece : child.children()) {
                        if (piece.type() == pugi::node_pcdata || piece.type() == pugi::node_cdata) {
                            out += piece.value();
                        }
                    }
                } else if (name == "tab" || name == "ptab") {
                    out += '\t';
                } else if (name == "br" || name == "cr") {
                    out += '\n';
                } else if (name == "noBreakHyphen") {
                    out += '-';
                } else if (name == "txbxContent") {
                    std::string box;
                    blocks(child, box, depth + 1);
                    trimTrailingNewlines(box);
                    if (!box.empty()) {
                        out += '\n';
                        out += box;
                    }
                } else if (!skipped(name)) {
                    inlineText(child, out, depth + 1);
                }
            });
    }

    // Maps each numId to its formats, keyed by level.
    std::map<std::string, std::map<int, std::string>> formats_;
    // Holds the last number given, keyed by (numId or style name, level).
    std::map<std::pair<std::string, int>, int> counters_;

    void table(const pugi::xml_node& node, std::string& out, int depth) {
        damaged |=
            !forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
                if (name == "tr") {
                    row(child, out, depth + 1);
                } else if (!skipped(name)) {
                    // Descending into wrappers finds rows nested inside content controls; property
                    // elements are skipped.
                    table(child, out, depth + 1);  // rows inside content controls
                }
            });
    }

    // Joins the cells with tabs into one line. If any walk so far has hit the depth limit, the row
    // is left out, since the document will be refused anyway.
    void row(const pugi::xml_node& node, std::string& out, int depth) {
        std::vector<std::string> cells;
        collectCells(node, cells, depth);
        if (damaged) {
            return;
        }
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) {
                out += '\t';
            }
            out += cells[i];
        }
        out += '\n';
    }

    void collectCells(const pugi::xml_node& node, std::vector<std::string>& cells, int depth) {
        damaged |=
            !forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
                if (name == "tc") {
                    std::string cell;
                    // A cell's paragraphs, including any nested table, keep their inner line
                    // breaks; only the trailing ones are trimmed.
                    blocks(child, cell, depth + 1);
                    trimTrailingNewlines(cell);
                    cells.push_back(std::move(cell));
                } else if (!skipped(name)) {
                    collectCells(child, cells, depth + 1);
                }
            });
    }
};

// "word/document.xml" gives "word/"; a name with no slash gives "".
std::string directoryOf(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target as a part name: relative to the source part's
// folder unless it starts with '/'.
std::string resolveTarget(const std::string& sourceDirectory, std::string_view target) {
    // "/word/x.xml" becomes "word/x.xml", and "header1.xml" from "word/" becomes
    // "word/header1.xml".
    if (target.starts_with('/')) {
        return std::string(target.substr(1));
    }
    return sourceDirectory + std::string(target);
}

// The main document part named by the package relationships.
std::string wordMainPart(const Archive& archive) {
    // Falls back to the conventional name when the package relationships are missing or name no
    // officeDocument.
    auto rels = parsePart(archive, "_rels/.rels");
    if (rels) {
        for (const pugi::xml_node& rel : rels->document_element().children()) {
            const std::string_view type = rel.attribute("Type").value();
            // Matching only the type's suffix accepts any relationship namespace URI.
            if (localName(rel) == "Relationship" && type.ends_with("/officeDocument")) {
                // Package-level targets are relative to the archive root, hence the empty
                // directory.
                return resolveTarget("", rel.attribute("Target").value());
            }
        }
    }
    return "word/document.xml";
}

// Header and footer parts, in the order the sections name them.
void collectHeaderFooterIds(const pugi::xml_node& node, std::vector<std::string>& headers,
                            std::vector<std::string>& footers, int depth) {
    // Too deep a section list names no more parts; the body's walk reports the damage.
    forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
        // The id is taken from any attribute ending in ":id", such as r:id. Repeated ids keep only
        // their first place, so a header shared by several sections is read once.
        if (name == "headerReference" || name == "footerReference") {
            auto& list = name == "headerReference" ? headers : footers;
            std::string id;
            for (const pugi::xml_attribute& a : child.attributes()) {
                std::string_view attr = a.name();
                if (attr.ends_with(":id")) {
                    id = a.value();
                }
            }
            if (!id.empty() && std::find(list.begin(), list.end(), id) == list.end()) {
                list.push_back(id);
            }
        } else {
            // Every other element is searched, since the references sit inside section properties
            // at varying depths.
            collectHeaderFooterIds(child, headers, footers, depth + 1);
        }
    });
}

}  // namespace

OfficeKind officeKind(std::string_view bytes) {
    auto archive = Archive::open(bytes);
    if (!archive) {
        return OfficeKind::None;
    }
    // A readable mimetype with the ODT prefix means ODT. An unreadable one also goes to odtText,
    // so the refusal names the real reason. Any other mimetype goes on to the DOCX tests.
    if (auto mimetype = archive->read("mimetype")) {
        if (*mimetype && (*mimetype)->starts_with("application/vnd.oasis.opendocument.text")) {
            return OfficeKind::Odt;
        }
        if (!*mimetype) {
            return OfficeKind::Odt;  // an unreadable ODF marker: let the reader say why
        }
    }
    if (archive->has("word/document.xml")) {
        return OfficeKind::Docx;
    }
    // This catches DOCX packages whose main part has a non-default name, and requires that part's
    // root to be a document element.
    if (archive->has("[Content_Types].xml") && archive->has("_rels/.rels")) {
        auto rels = parsePart(*archive, "_rels/.rels");
        if (rels && wordMainPart(*archive) != "word/document.xml" &&
            archive->has(wordMainPart(*archive))) {
            auto main = parsePart(*archive, wordMainPart(*archive));
            if (main && localName(main->document_element()) == "document") {
                return OfficeKind::Docx;
            }
        }
    }
    return OfficeKind::OtherZip;
}

std::expected<std::string, Refusal> docxText(std::string_view bytes) {
    auto archive = Archive::open(bytes);
    if (!archive) {
        return std::unexpected(Refusal::Damaged);
    }
    const std::string mainPart = wordMainPart(*archive);
    auto main = parsePart(*archive, mainPart);
    if (!main) {
        return std::unexpected(main.error());
    }
    const pugi::xml_node root = main->document_element();
    pugi::xml_node body;
    // If several body children exist, the last one is used.
    for (const pugi::xml_node& child : root.children()) {
        if (child.type() == pugi::node_element && localName(child) == "body") {
            body = child;
        }
    }
    if (localName(root) != "document" || !body) {
        return std::unexpected(Refusal::Damaged);
    }

    // Relationship ids of the main part, to find its headers and footers.
    std::map<std::string, std::string> targets;
    const std::string folder = directoryOf(mainPart);
    // "word/document.xml" gives "word/_rels/document.xml.rels".
    const std::string relsName = folder + "_rels/" + mainPart.substr(folder.size()) + ".rels";
    // A missing relationships part only means no headers or footers; it is not a refusal.
    if (auto rels = parsePart(*archive, relsName)) {
        for (const pugi::xml_node& rel : rels->document_element().children()) {
            if (rel.type() == pugi::node_element && localName(rel) == "Relationship") {
                targets[rel.attribute("Id").value()] =
                    resolveTarget(folder, rel.attribute("Target").value());
            }
        }
    }
    std::vector<std::string> headerIds, footerIds;
    // Header and footer ids come from the section references inside the body.
    collectHeaderFooterIds(body, headerIds, footerIds, 0);

    WordText walker;
    // Numbering is read before any text, so list marks are also ready for header paragraphs.
    if (auto rels = parsePart(*archive, relsName)) {
        for (const pugi::xml_node& rel : rels->document_element().children()) {
            if (rel.type() == pugi::node_element && localName(rel) == "Relationship" &&
                std::string_view(rel.attribute("Type").value()).ends_with("/numbering")) {
                if (auto numbering = parsePart(
                        *archive, resolveTarget(folder, rel.attribute("Target").value()))) {
                    walker.readNumbering(numbering->document_element());
                }
            }
        }
    }
    std::string text;
    std::vector<std::string> seen;
    // An id with no relationship is skipped. A target that cannot be parsed refuses the whole
    // document with that part's reason.
    auto partText = [&](const std::string& id) -> std::optional<Refusal> {
        auto target = targets.find(id);
        if (target == targets.end()) {
            return std::nullopt;
        }
        auto part = parsePart(*archive, target->second);
        if (!part) {
            return part.error();
        }
        std::string block;
        walker.blocks(part->document_element(), block, 0);
        appendBlock(text, seen, std::move(block));
        return std::nullopt;
    };
    // The order of the output is headers, then body, then footers, with repeated blocks dropped by
    // appendBlock.
    for (const auto& id : headerIds) {
        if (auto refused = partText(id)) {
            return std::unexpected(*refused);
        }
    }
    std::string bodyText;
    walker.blocks(body, bodyText, 0);
    appendBlock(text, seen, std::move(bodyText));
    for (const auto& id : footerIds) {
        if (auto refused = partText(id)) {
            return std::unexpected(*refused);
        }
    }
    // Damage is checked only after all the walks, since any of them can set the flag.
    if (walker.damaged) {
        return std::unexpected(Refusal::Damaged);
    }
    return text;
}

// ---------------------------------------------------------------- ODT

namespace {

// ODF collapses runs of white space in character data to one space and
// drops it at a paragraph's start; <text:s/>, <text:tab/> and
// <text:line-break/> stand for the spaces, tabs and breaks that count.
class OpenDocumentText {
  public:
    bool damaged = false;

    // Headings (h) are treated like paragraphs, each becoming one line.
    void blocks(const pugi::xml_node& node, std::string& out, int depth) {
        damaged |=
            !forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
                if (name == "p" || name == "h") {
                    Paragraph paragraph;
                    inlineText(child, paragraph, depth + 1);
                    out += paragraph.text;
                    out += '\n';
                } else if (name == "table") {
                    table(child, out, depth + 1);
                } else if (!skipped(name)) {
                    blocks(child, out, depth + 1);
                }
            });
    }

  private:
    struct Paragraph {
        std::string text;
        // Starting as true drops whitespace at the start of a paragraph and joins runs of
        // whitespace into one space.
        bool spaceBefore = true;  // at the start, or after a space
    };

    static bool skipped(std::string_view name) {
        return name == "tracked-changes" || name == "annotation" || name == "note" ||
               name == "sequence-decls" || name == "variable-decls" || name == "user-field-decls" ||
               name == "table-columns" || name == "table-column" || name == "covered-table-cell" ||
               name == "forms" || name == "index-title-template" ||
               name == "table-of-content-source" || name == "alphabetical-index-source" ||
               name == "illustration-index-source" || name == "table-index-source" ||
               name == "object-index-source" || name == "user-index-source" ||
               name == "bibliography-source";
    }

    // Example: "  a \n b" becomes "a b", though a trailing space can remain until tidyText strips
    // it.
    static void appendCharacters(std::string_view s, Paragraph& p) {
        for (char c : s) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!p.spaceBefore) {
                    p.text += ' ';
                    p.spaceBefore = true;
                }
            } else {
                p.text += c;
                p.spaceBefore = false;
            }
        }
    }

    void inlineText(const pugi::xml_node& node, Paragraph& p, int depth) {
        // Depth is checked here directly, because this walk also visits text nodes, which
        // forEachElement skips.
        if (depth > kMaxDepth) {
            damaged = true;
            return;
        }
        for (const pugi::xml_node& child : node.children()) {
            if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
                appendCharacters(child.value(), p);
                continue;
            }
            if (child.type() != pugi::node_element) {
                continue;
            }
            const std::string_view name = localName(child);
            if (name == "s") {
                // The attribute is looked up by its literal "text:c" name. A missing or
                // non-positive count becomes 1, and the maximum is 1000 spaces.
                const int count = std::clamp(child.attribute("text:c").as_int(1), 1, 1000);
                p.text.append(static_cast<std::size_t>(count), ' ');
                p.spaceBefore = true;
            } else if (name == "tab") {
                p.text += '\t';
                p.spaceBefore = true;
            } else if (name == "line-break") {
                p.text += '\n';
                p.spaceBefore = true;
            } else if (name == "text-box") {
                std::string box;
                blocks(child, box, depth + 1);
                trimTrailingNewlines(box);
                if (!box.empty()) {
                    p.text += '\n';
                    p.text += box;
                    p.spaceBefore = true;
                }
            } else if (!skipped(name)) {
                inlineText(child, p, depth + 1);
            }
        }
    }

    std::map<std::string, std::map<int, std::string>> formats_;
    std::map<std::pair<std::string, int>, int> counters_;

    void table(const pugi::xml_node& node, std::string& out, int depth) {
        damaged |=
            !forEachElement(node, depth, [&](const pugi::xml_node& child, std::string_view name) {
                if (name == "table-row") {
                    bool first = true;
                    for (const pugi::xml_node& cell : child.children()) {
                        if (cell.type() != pugi::node_element || localName(cell) != "table-cell") {
                            continue;
                        }
                        std::string text;
                        // The depth advances by two, for the row and the cell. Only direct
                        // table-cell children count, so covered cells add no tab.
                        blocks(cell, text, depth + 2);
                        trimTrailingNewlines(text);
                        if (!first) {
                            out += '\t';
                        }
                        out += text;
                        first = false;
                    }
                    out += '\n';
                } else if (!skipped(name)) {
                    // Descends into header rows and row groups to reach the rows they hold.
                    table(child, out, depth + 1);  // header rows, row groups
                }
            });
    }
};

// A missing or unparsable manifest counts as not encrypted. Any manifest entry with
// encryption-data refuses the whole file as Encrypted.
bool odtEncrypted(const Archive& archive) {
    auto manifest = parsePart(archive, "META-INF/manifest.xml");
    if (!manifest) {
        return false;
    }
    for (const pugi::xml_node& entry : manifest->document_element().children()) {
        if (entry.type() == pugi::node_element && childNamed(entry, "encryption-data")) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::expected<std::string, Refusal> odtText(std::string_view bytes) {
    auto archive = Archive::open(bytes);
    if (!archive) {
        return std::unexpected(Refusal::Damaged);
    }
    if (odtEncrypted(*archive)) {
        return std::unexpected(Refusal::Encrypted);
    }
    auto content = parsePart(*archive, "content.xml");
    if (!content) {
        return std::unexpected(content.error());
    }
    // Looks for office:body and then office:text. A null node at either step fails the test below
    // as Damaged.
    const pugi::xml_node body = childNamed(childNamed(content->document_element(), "body"), "text");
    if (localName(content->document_element()) != "document-content" || !body) {
        return std::unexpected(Refusal::Damaged);
    }

    // Headers and footers live on the master pages of styles.xml.
    OpenDocumentText walker;
    std::string headers, footers;
    std::vector<std::string> seenHeaders, seenFooters;
    // styles.xml is optional, but if it is present and cannot be parsed, the whole document is
    // refused.
    if (archive->has("styles.xml")) {
        auto styles = parsePart(*archive, "styles.xml");
        if (!styles) {
            return std::unexpected(styles.error());
        }
        const pugi::xml_node master = childNamed(styles->document_element(), "master-styles");
        for (const pugi::xml_node& page : master.children()) {
            if (page.type() != pugi::node_element || localName(page) != "master-page") {
                continue;
            }
            for (const pugi::xml_node& part : page.children()) {
                const std::string_view name = localName(part);
                // The prefix match also catches variants such as header-left and footer-first.
                // Each kind is kept in its own block, with its own duplicate check.
                if (name.starts_with("header") || name.starts_with("footer")) {
                    std::string block;
                    walker.blocks(part, block, 0);
                    if (name.starts_with("header")) {
                        appendBlock(headers, seenHeaders, std::move(block));
                    } else {
                        appendBlock(footers, seenFooters, std::move(block));
                    }
                }
            }
        }
    }
    std::string text;
    std::vector<std::string> seen;
    // All headers form one block and all footers another, checked against the body for exact
    // repeats.
    appendBlock(text, seen, std::move(headers));
    std::string bodyText;
    walker.blocks(body, bodyText, 0);
    appendBlock(text, seen, std::move(bodyText));
    appendBlock(text, seen, std::move(footers));
    if (walker.damaged) {
        return std::unexpected(Refusal::Damaged);
    }
    return text;
}

}  // namespace documents
