/*
 * Keeps user defaults as one JSON object in a file, always rewritten whole. The constructor
 * narrows permissions, clears leftover temporary files through removeUnfinishedWrites, then loads
 * the file into stored_, moving aside anything that is not a JSON object. persist serialises the
 * values and hands them to writeFileAtomically, which writes a mkstemp file beside the target and
 * renames it over it. The temporary name is "." plus the file name plus six characters, which is
 * the pattern removeUnfinishedWrites looks for.
 */
#include <letterpad/platform/host/file_user_defaults.h>

#include <letterpad/platform/host/private_files.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string_view>

#include <letterpad/platform/debug_log.h>

namespace platform::host {

bool writeFileAtomically(const std::filesystem::path& file, const std::string& contents) {
    // mkstemp makes the file 0600; the folder is kept to its owner.
    if (makePrivateDirectory(file.parent_path())) {
        return false;
    }
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "." + string.
    std::string name(".");
    name += file.filename().string();
    name += ".XXXXXX";
    std::string tmpl = (file.parent_path() / name).string();
    // mkstemp replaces the six X's of tmpl in place and creates the file exclusively, so tmpl then
    // holds the real name used by rename and unlink.
    int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        return false;
    }
    const char* data = contents.data();
    std::size_t left = contents.size();
    bool ok = true;
    // Loops until every byte is written: a short write advances data, EINTR retries, and a zero or
    // failing write gives up.
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // fsync precedes rename so the data is on disk before the target name points at it; close is
    // attempted even after a failure so the descriptor is released.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    // rename within one folder replaces the target atomically, so readers see the old file or the
    // new one, not a partial write.
    ok = ok && std::rename(tmpl.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
    }
    return ok;
}

namespace {

// mkstemp's six characters.
bool isTemporarySuffix(std::string_view suffix) {
    // "a1B2c3" passes; "corrupt" or "a1B2c" fails, so other files sharing the prefix are kept.
    if (suffix.size() != 6) {
        return false;
    }
    for (char c : suffix) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void removeUnfinishedWrites(const std::filesystem::path& file) {
    const std::string prefix = "." + file.filename().string() + ".";
    // Only entries last written more than kUnfinishedWriteAge (10 s) before now are removed.
    const auto cutoff = std::filesystem::file_time_type::clock::now() - kUnfinishedWriteAge;
    std::error_code ec;
    // Iteration uses error codes: a missing or unreadable folder just ends the loop without
    // throwing, and failed removals are ignored.
    for (std::filesystem::directory_iterator it(file.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix) ||
            !isTemporarySuffix(std::string_view(name).substr(prefix.size()))) {
            continue;
        }
        std::error_code entryError;
        if (!it->is_regular_file(entryError) || entryError) {
            continue;
        }
        // A younger one may be another process's write in progress.
        const auto written = std::filesystem::last_write_time(it->path(), entryError);
        if (!entryError && written < cutoff) {
            std::filesystem::remove(it->path(), entryError);
        }
    }
}

FileUserDefaults::FileUserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    // Mended where an older version left them wider; nothing is created.
    keepOwnerOnly(file_.parent_path());
    keepOwnerOnly(file_);
    removeUnfinishedWrites(file_);
    // A file that cannot be opened, as on first launch, leaves stored_ as it was.
    std::ifstream in(file_, std::ios::binary);
    if (!in) {
        return;  // nothing stored yet
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // With exceptions off, bad JSON becomes a discarded value; an empty file is discarded too, and
    // valid JSON that is not an object, such as an array, is also moved aside.
    auto parsed = nlohmann::json::parse(buffer.str(), nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        stored_ = std::move(parsed);
        return;
    }
    auto aside = file_;
    // The suffix is seconds since the epoch from std::time; if the rename fails the file stays
    // where it is and the failure is only logged.
    aside += ".corrupt-" + std::to_string(std::time(nullptr));
    std::error_code ec;
    std::filesystem::rename(file_, aside, ec);
    debugLine("User defaults file " + file_.string() + " is not a JSON object; moved to " +
              aside.string() + (ec ? " (failed: " + ec.message() + ")" : ""));
}

bool FileUserDefaults::persist(const nlohmann::json& values) {
    // Indent of 2, non-ASCII kept as UTF-8, invalid UTF-8 replaced instead of throwing, and a
    // trailing newline.
    bool ok = writeFileAtomically(
        file_, values.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!ok) {
        debugLine("User defaults could not be written to " + file_.string() + ": " +
                  std::strerror(errno));
    }
    return ok;
}

}  // namespace platform::host
