/*
 * Turns a file, or bytes already in memory, into a Document, or into a platform::Error whose
 * description is one sentence naming the file and the reason. readDocument checks the path's kind
 * and size, reads the bytes in chunks and hands them to fromBytes, as documentFromBytes does
 * directly. fromBytes picks a reader by the leading bytes: a PDF header within the first kilobyte,
 * a ZIP signature, a compound-file signature, RTF, or else plain text. It then runs the shared
 * clean-up and refuses a result with no visible text. The extension only decides whether a failed
 * read is worded as damage or as an unsupported format.
 */
#include <letterpad/documents/document.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <letterpad/documents/formats.h>
#include <letterpad/text/text.h>

namespace documents {
namespace {

// Searched for anywhere in the first kPdfHeaderWindow bytes, not only at offset 0.
constexpr std::string_view kPdfMagic = "%PDF-";
// The PDF header may follow some bytes of junk; readers look this far.
constexpr std::size_t kPdfHeaderWindow = 1024;
// Either ZIP signature sends the bytes to officeKind, which opens them as an archive and decides
// between DOCX, ODT and some other archive.
constexpr std::string_view kZipMagic = "PK\x03\x04";
constexpr std::string_view kEmptyZipMagic = "PK\x05\x06";
// The compound-file container of old Word files and of encrypted OOXML.
constexpr std::string_view kCompoundFileMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// "EncryptedPackage" as the compound file's UTF-16 directory names it.
constexpr std::string_view kEncryptedPackage =
    std::string_view("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

// Lowercases ASCII letters only, whatever the locale, so ".PDF" and ".pdf" match; every other byte
// passes through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// What a damaged file was meant to be, from its extension.
std::string_view kindFromExtension(std::string_view extension) {
    // An empty result means the extension names no known format, and callers test for emptiness
    // rather than for a particular kind.
    const std::string ext = lower(extension);
    if (ext == ".pdf") {
        return "PDF";
    }
    if (ext == ".docx") {
        return "Word document";
    }
    if (ext == ".odt") {
        return "OpenDocument text";
    }
    return {};
}

std::string_view kindName(Format format) {
    switch (format) {
        case Format::Pdf:
            return "PDF";
        case Format::Docx:
            return "Word document";
        case Format::Odt:
            return "OpenDocument text";
        // Plain text breaks out to the shared fallback name after the switch.
        case Format::PlainText:
            break;
    }
    return "text file";
}

std::string sentence(Refusal why, std::string_view name, std::string_view kind) {
    const std::string n = quoted(name);
    switch (why) {
        case Refusal::Missing:
            return n + " does not exist.";
        case Refusal::NotAFile:
            return n + " is a folder, not a file.";
        case Refusal::Unreadable:
            return n + " cannot be read.";
        case Refusal::Empty:
            return n + " is empty.";
        case Refusal::TooLarge:
            return n + " is larger than 20 MB.";
        case Refusal::Encrypted:
            return n + " is protected by a password.";
        case Refusal::Damaged:
            return n + " is damaged: it is not a readable " + std::string(kind) + ".";
        case Refusal::Unsupported:
            return n + " is not a text, Markdown, PDF, Word (.docx) or OpenDocument (.odt) file.";
        case Refusal::OldWordFormat:
            return n + " is an old Word (.doc) document: save it as .docx or PDF and open that.";
        case Refusal::NoText:
            return kind == "PDF" ? n + " contains no text (it may be a scanned image)."
                                 : n + " contains no text.";
    }
    return n + " cannot be opened.";
}

platform::Error refusal(Refusal why, std::string_view name, std::string_view kind,
                        const std::string& path, const std::string& detail = {}) {
    // The error's code is the Refusal's numeric value, under kErrorDomain: Missing is 1 and
    // Encrypted is 6.
    platform::Error error{kErrorDomain, static_cast<long>(why), sentence(why, name, kind), {}};
    // documentFromBytes passes an empty path, so errors for in-memory bytes carry no NSFilePath
    // key.
    if (!path.empty()) {
        error.userInfo["NSFilePath"] = path;
    }
    if (!detail.empty()) {
        // Only the failed open in readDocument supplies a detail, which is the strerror text.
        error.userInfo["NSUnderlyingError"] = detail;
    }
    return error;
}

std::expected<Document, platform::Error> fromBytes(std::string_view bytes, std::string_view name,
                                                   std::string_view extension,
                                                   const std::string& path) {
    // Emptiness is tested before size, so a zero-byte input is always refused as Empty.
    if (bytes.empty()) {
        return std::unexpected(refusal(Refusal::Empty, name, {}, path));
    }
    if (bytes.size() > kMaxDocumentBytes) {
        return std::unexpected(refusal(Refusal::TooLarge, name, {}, path));
    }
    Format format = Format::PlainText;
    std::expected<std::string, Refusal> text;
    // substr clamps to the input's length, so inputs shorter than the window are searched whole.
    if (bytes.substr(0, kPdfHeaderWindow).find(kPdfMagic) != std::string_view::npos) {
        format = Format::Pdf;
        text = pdfText(bytes);
    } else if (bytes.starts_with(kZipMagic) || bytes.starts_with(kEmptyZipMagic)) {
        switch (officeKind(bytes)) {
            case OfficeKind::Docx:
                format = Format::Docx;
                text = docxText(bytes);
                break;
            case OfficeKind::Odt:
                format = Format::Odt;
                text = odtText(bytes);
                break;
            case OfficeKind::None:
            case OfficeKind::OtherZip:
                // An archive that is no office document is Unsupported, unless its extension says
                // it was meant to be one. For example, "cv.docx" holding some other archive is
                // worded as a damaged Word document.
                text = std::unexpected(kindFromExtension(extension).empty() ? Refusal::Unsupported
                                                                            : Refusal::Damaged);
                break;
        }
    } else if (bytes.starts_with(kCompoundFileMagic)) {
        // Encrypted DOCX files are compound files that hold the encrypted
        // package; anything else in one is an old binary Office file.
        const bool encrypted = bytes.find(kEncryptedPackage) != std::string_view::npos;
        text = std::unexpected(encrypted ? Refusal::Encrypted : Refusal::OldWordFormat);
    } else if (bytes.starts_with("{\\rtf")) {
        text = std::unexpected(Refusal::Unsupported);
    } else {
        text = plainText(bytes);
        // A file named as a PDF or an office document that holds neither
        // was damaged (cut short, overwritten), not meant as text.
        if (!text && !kindFromExtension(extension).empty()) {
            text = std::unexpected(Refusal::Damaged);
        }
    }
    if (!text) {
        std::string_view kind = kindName(format);
        // For a plain-text failure, the extension's kind is used in the wording; a file with no
        // known extension is called a "text file".
        if (format == Format::PlainText && !kindFromExtension(extension).empty()) {
            kind = kindFromExtension(extension);
        }
        return std::unexpected(refusal(text.error(), name, kind, path));
    }
    // Hyphen joining runs only on PDF text, and before tidyText, so it sees the reader's raw line
    // breaks.
    std::string tidy = tidyText(format == Format::Pdf ? joinHyphenatedLines(*text) : *text);
    // A document containing only blanks is refused as NoText instead of being returned empty.
    if (composer::trimmedView(tidy).empty()) {
        return std::unexpected(refusal(Refusal::NoText, name, kindName(format), path));
    }
    return Document{format, std::move(tidy)};
}

}  // namespace

std::expected<Document, platform::Error> documentFromBytes(std::string_view bytes,
                                                           std::string_view displayName,
                                                           std::string_view extension) {
    return fromBytes(bytes, displayName, extension, {});
}

std::expected<Document, platform::Error> readDocument(const std::filesystem::path& path,
                                                      std::string_view displayName) {
    const std::string pathText = path.string();
    // Without a display name, the sentence names the file by its full path.
    const std::string name = displayName.empty() ? pathText : std::string(displayName);
    const std::string extension = path.extension().string();
    std::error_code ec;
    // The error code is not consulted. A status call that fails matches none of the three types
    // below and falls through to the open, whose failure is then reported.
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        return std::unexpected(refusal(Refusal::Missing, name, {}, pathText));
    }
    if (status.type() == std::filesystem::file_type::directory) {
        return std::unexpected(refusal(Refusal::NotAFile, name, {}, pathText));
    }
    // The size is checked up front only for regular files. Other kinds, or a failed size query,
    // are left to the capped read loop.
    if (status.type() == std::filesystem::file_type::regular) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > kMaxDocumentBytes) {
            return std::unexpected(refusal(Refusal::TooLarge, name, {}, pathText));
        }
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::unexpected(
            refusal(Refusal::Unreadable, name, {}, pathText, std::strerror(errno)));
    }
    // Never more than the cap and one byte, whatever the file claims (pipes
    // and growing files have no trustworthy size).
    std::string bytes;
    char chunk[64 * 1024];
    // The loop stops once more than kMaxDocumentBytes is held, or at end of input. With 64 KiB
    // chunks and a 20 MiB cap, a longer stream stops after 321 chunks (21037056 bytes), and
    // fromBytes refuses it as TooLarge.
    while (bytes.size() <= kMaxDocumentBytes) {
        in.read(chunk, sizeof chunk);
        // The partial last chunk is appended before the stream state is tested, so no bytes are
        // lost at end of file.
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (!in) {
            break;
        }
    }
    // A short read at end of file sets failbit and eofbit; only badbit signals a real read error.
    if (in.bad()) {
        return std::unexpected(refusal(Refusal::Unreadable, name, {}, pathText));
    }
    return fromBytes(bytes, name, extension, pathText);
}

}  // namespace documents
